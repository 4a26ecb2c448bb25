#include "platform/TForm.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUiLoader>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/Application.h"
#include "platform/FontHeight.h"
#include "platform/TButton.h"
#include "platform/TEdit.h"
#include "platform/TLabel.h"
#include "platform/TMemo.h"
#include "runtime/Exceptions.h"

namespace vellomar {

namespace {

// Creates our control classes for the layout, and the form being constructed for its root.
class FormLoader : public QUiLoader {
 public:
  // Every class comes from here, so no Qt Designer plugin is ever loaded.
  explicit FormLoader(TForm* form) : form_(form) { clearPluginPaths(); }

  QWidget* createWidget(const QString& className, QWidget* parent, const QString& name) override {
    QWidget* widget = nullptr;
    if (parent == nullptr) {
      if (className == QLatin1String("TForm") && !rootTaken_) {
        rootTaken_ = true;
        widget = form_;
      }
    } else if (className == QLatin1String("TEdit")) {
      widget = new TEdit(parent);
    } else if (className == QLatin1String("TMemo")) {
      widget = new TMemo(parent);
    } else if (className == QLatin1String("TLabel")) {
      widget = new TLabel(parent);
    } else if (className == QLatin1String("TButton")) {
      widget = new TButton(parent);
    }
    if (widget == nullptr) {
      // Qt would silently leave such a control out; the form reports it once loading is over.
      unknownClasses_ << className + QLatin1Char(' ') + name;
      return nullptr;
    }
    widget->setObjectName(name);
    return widget;
  }

  const QStringList& UnknownClasses() const { return unknownClasses_; }

 private:
  TForm* form_;
  bool rootTaken_ = false;
  QStringList unknownClasses_;
};

}  // namespace

QPoint CenteredPosition(const QRect& screen, const QSize& outerSize) {
  // C++ integer division truncates toward zero, as the placement wants.
  const int x = std::max(0, (screen.width() - outerSize.width()) / 2);
  const int y = std::max(0, (screen.height() - outerSize.height()) / 2);
  return screen.topLeft() + QPoint(x, y);
}

TForm::TForm(TApplication* owner) : QWidget(nullptr), owner_(owner) {}

TForm::~TForm() = default;

int TForm::FontHeight() const {
  return FontHeightOf(this);
}

void TForm::SetFontHeight(int height) {
  ApplyFontHeight(this, height);
}

void TForm::LoadLayout(const QString& resourcePath, const EventTable& events) {
  QFile file(resourcePath);
  if (!file.open(QIODevice::ReadOnly)) {
    throw EResNotFound("Resource " + ToAnsi(resourcePath) + " not found");
  }
  FormLoader loader(this);
  QWidget* root = loader.load(&file, nullptr);
  if (root != this) {
    delete root;
    const QString why =
        loader.errorString().isEmpty() ? QStringLiteral("the root is no TForm") : loader.errorString();
    throw EReadError("Error reading " + ToAnsi(resourcePath) + ": " + ToAnsi(why));
  }
  if (!loader.UnknownClasses().isEmpty()) {
    throw EReadError("Error reading " + ToAnsi(resourcePath) + ": class " +
                     ToAnsi(loader.UnknownClasses().front()) + " not found");
  }

  // A property name the classes do not declare lands as a dynamic property: a typing error in the data.
  QObjectList objects{this};
  for (QObject* child : findChildren<QObject*>()) {
    objects << child;
  }
  for (QObject* object : objects) {
    for (const QByteArray& name : object->dynamicPropertyNames()) {
      if (!name.startsWith("_q_")) {
        throw EReadError("Error reading " + ToAnsi(object->objectName()) + "." + name.toStdString() +
                         ": property does not exist");
      }
    }
  }

  for (TButton* button : findChildren<TButton*>()) {
    const QString handler = button->OnClickName();
    if (handler.isEmpty()) {
      continue;
    }
    const auto found = events.find(handler);
    if (found == events.end()) {
      throw EReadError("Error reading " + ToAnsi(button->objectName()) + ".OnClick: invalid property value " +
                       ToAnsi(handler));
    }
    button->SetOnClick(found->second);
  }
  ApplyStoredValues();
}

void TForm::ThrowMissingControl(const char* name, qsizetype found) const {
  throw EReadError("Error reading " + ToAnsi(objectName()) + ": control " + name +
                   (found == 0 ? " not found" : " found more than once"));
}

void TForm::ApplyStoredValues() {
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (borderIcons_.testFlag(biSystemMenu)) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  if (borderIcons_.testFlag(biMinimize)) {
    flags |= Qt::WindowMinimizeButtonHint;
  }
  if (borderIcons_.testFlag(biMaximize)) {
    flags |= Qt::WindowMaximizeButtonHint;
  }
  setWindowFlags(flags);
  if (borderStyle_ == bsSingle) {
    // Equal minimum and maximum: the window manager offers no resizing.
    setFixedSize(size());
  }
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(color_ == clWindow ? QPalette::Base : QPalette::Button));
  setPalette(colours);
  setAutoFillBackground(true);
  // Left and Top place the outer window. A window that Position centres is not moved before it is
  // placed: Qt then creates it with the client's corner as its reference point (static gravity), which the
  // placement before mapping relies on, and the stored place is never seen anyway.
  if (position_ != poScreenCenter) {
    move(left_, top_);
  }
}

void TForm::ShowWithCommand(int showCommand) {
  // The window manager takes the hints when the window is mapped, so they are exact before any show.
  const FrameForecast forecast =
      PrepareForMapping(windowHandle(),
                        MotifHintsFor(borderStyle_ == bsSizeable, borderIcons_.testFlag(biSystemMenu),
                                      borderIcons_.testFlag(biMinimize), borderIcons_.testFlag(biMaximize)),
                        kFrameAnswerTimeout);
  if (showCommand == 7) {
    showMinimized();
    return;
  }
  if (showCommand == 3) {
    setWindowState(windowState() | Qt::WindowMaximized);
  } else {
    PlaceOnScreen(forecast);
  }
  show();
  raise();
  activateWindow();
  if (focusWidget() == nullptr) {
    // The first control in tab order that can take the focus by Tab.
    for (QWidget* next = nextInFocusChain(); next != this; next = next->nextInFocusChain()) {
      if (next->isVisibleTo(this) && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus) != 0) {
        next->setFocus(Qt::TabFocusReason);
        break;
      }
    }
  }
}

void TForm::PlaceOnScreen(const FrameForecast& forecast) {
  if (position_ != poScreenCenter) {
    return;
  }
  using Source = FrameForecast::Source;
  // The outer size is known before mapping when the window manager has told its frame, or when there is
  // none; the window is then mapped in its place and never moves. Otherwise it is centred by what Qt
  // knows now and once more when the frame is there.
  const bool known = forecast.source == Source::kWindowManager || forecast.source == Source::kNoWindowManager;
  const QSize outer = known ? size().grownBy(forecast.extents) : frameGeometry().size();
  const QPoint target = CenteredPosition(QGuiApplication::primaryScreen()->geometry(), outer);
  // The client area's place: Qt's window is created with the client's corner as its reference point
  // (static gravity), so the window manager leaves the client where it is asked to be.
  move(target + QPoint(forecast.extents.left(), forecast.extents.top()));
  centreWhenFramed_ = !known;
}

bool TForm::event(QEvent* event) {
  const bool handled = QWidget::event(event);
  if (centreWhenFramed_) {
    switch (event->type()) {
      // The frame size may come with a move, or only be known by the time the window is activated or
      // first painted; whichever comes first after showing places the window.
      case QEvent::Move:
      case QEvent::WindowActivate:
      case QEvent::Paint:
        CentreOnceFramed();
        break;
      default:
        break;
    }
  }
  return handled;
}

void TForm::CentreOnceFramed() {
  // The window system's frame margins, not QWidget::frameGeometry(): the widget's copy is only renewed
  // on a move, and the window manager may frame the window without moving it.
  QWindow* window = windowHandle();
  if (window == nullptr || !isVisible()) {
    return;
  }
  const QMargins frame = window->frameMargins();
  if (frame.isNull()) {
    return;
  }
  centreWhenFramed_ = false;
  // Qt's idea of the frame position may be the one asked for rather than where the frame landed, so the
  // position is set even when the two agree.
  window->setFramePosition(
      CenteredPosition(QGuiApplication::primaryScreen()->geometry(), size().grownBy(frame)));
}

void TForm::closeEvent(QCloseEvent* event) {
  if (owner_ != nullptr && owner_->MainForm() == this) {
    // The main window stays until shut-down; closing it only asks the application to end.
    event->ignore();
    owner_->Terminate();
    return;
  }
  QWidget::closeEvent(event);
}

}  // namespace vellomar
