#include "platform/Forms.h"

#include <QCloseEvent>
#include <QFile>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QUiLoader>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <utility>

#include "platform/Application.h"
#include "platform/X11Frame.h"
#include "runtime/ExceptionReport.h"
#include "runtime/StackRoom.h"

namespace vellomar {

namespace {

// The layout font heights: a negative height is the character height in pixels; Qt's pixel size is the
// same measure.
void ApplyFontHeight(QWidget* widget, int height) {
  QFont font = widget->font();
  font.setPixelSize(height < 0 ? -height : height);
  widget->setFont(font);
}

int FontHeightOf(const QWidget* widget) {
  return -widget->font().pixelSize();
}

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

// ---- TForm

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

// ---- TEdit

TEdit::TEdit(QWidget* parent) : QLineEdit(parent) {
  setMaxLength(kLongestText);
}

void TEdit::focusInEvent(QFocusEvent* event) {
  QLineEdit::focusInEvent(event);
  // Back from a context menu the selection is the one the menu worked on.
  if (event->reason() != Qt::MouseFocusReason && event->reason() != Qt::PopupFocusReason) {
    selectAll();
  }
}

void TEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Qt keeps painting the selection when the window merely turns inactive. The next focus gain other
  // than by the mouse selects everything again, and a click places the caret, so nothing is lost.
  if (event->reason() != Qt::PopupFocusReason) {
    deselect();
  }
}

// ---- TMemo

namespace {

bool HasLongUnbrokenRun(QStringView text, qsizetype limit) {
  qsizetype run = 0;
  for (const QChar c : text) {
    run = c.isSpace() ? 0 : run + 1;
    if (run > limit) {
      return true;
    }
  }
  return false;
}

// Calls visit with the text of each paragraph that document positions [from, to) touch, cut to that range.
// Paragraph ends are white space, so no blank-free run goes from one paragraph into the next.
template <class Visit>
bool AnyParagraphPart(const QTextDocument& document, int from, int to, Visit&& visit) {
  for (QTextBlock block = document.findBlock(std::max(0, from)); block.isValid() && block.position() < to;
       block = block.next()) {
    const QString text = block.text();
    const int start = std::max(from - block.position(), 0);
    const qsizetype end = std::min<qsizetype>(to - block.position(), text.size());
    if (start < end && visit(QStringView(text).sliced(start, end - start))) {
      return true;
    }
  }
  return false;
}

}  // namespace

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Left to right, as the box is left-aligned. Qt would otherwise look for the direction of every
  // paragraph in its text each time it lays the paragraph out, the whole of a result of digits included.
  QTextOption option = document()->defaultTextOption();
  option.setTextDirection(Qt::LeftToRight);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document()->setDefaultTextOption(option);
  UseUnshapedFont();
  // Typed, pasted, dropped or undone: every change of the content may call for the other wrapping.
  connect(document(), &QTextDocument::contentsChange, this, &TMemo::ChooseWrapping);
  // Tab moves the focus on; Enter inserts a line break.
  setTabChangesFocus(true);
  SetScrollBars(ssNone);
  // HideSelection: Qt paints the selection of an unfocused box in the inactive colours, so these make it
  // invisible there; the selection itself stays and shows again with the focus.
  QPalette colours = palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight,
                   colours.color(QPalette::Inactive, QPalette::Base));
  colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   colours.color(QPalette::Inactive, QPalette::Text));
  setPalette(colours);
}

void TMemo::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    UseUnshapedFont();
  }
}

void TMemo::UseUnshapedFont() {
  // Text that needs no shaping (Latin, digits) skips HarfBuzz, which otherwise takes a good part of every
  // keystroke in a long result; scripts that need shaping are shaped as before.
  QFont current = font();
  if ((current.styleStrategy() & QFont::PreferNoShaping) == 0) {
    current.setStyleStrategy(QFont::StyleStrategy(current.styleStrategy() | QFont::PreferNoShaping));
    setFont(current);
  }
}

void TMemo::ChooseWrapping(int position, int charsRemoved, int charsAdded) {
  if (settingText_) {
    return;
  }
  const QTextDocument& content = *document();
  const qsizetype limit = kLongestWordWrappedRun;
  const auto longRun = [limit](QStringView part) { return HasLongUnbrokenRun(part, limit); };
  bool wrapAnywhere = false;
  if (wordWrapMode() != QTextOption::WrapAnywhere) {
    // No run was too long before, and a run that touches no changed character has not changed: a long run
    // now reaches into the changed part, so it has more than limit characters within limit + 1 of it.
    wrapAnywhere = AnyParagraphPart(content, position - 1 - static_cast<int>(limit),
                                    position + charsAdded + 1 + static_cast<int>(limit), longRun);
  } else {
    const bool paragraphAdded = content.findBlock(position) != content.findBlock(position + charsAdded);
    const bool blankAdded =
        paragraphAdded || AnyParagraphPart(content, position, position + charsAdded, [](QStringView part) {
          return std::any_of(part.begin(), part.end(), [](QChar c) { return c.isSpace(); });
        });
    if (charsRemoved == 0 && !blankAdded) {
      // Runs only grew; the long one is still there.
      return;
    }
    wrapAnywhere = AnyParagraphPart(content, 0, content.characterCount(), longRun);
  }
  const QTextOption::WrapMode mode =
      wrapAnywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
  if (mode != wordWrapMode()) {
    // Applied before Qt lays out the changed text, which it does right after this signal.
    setWordWrapMode(mode);
  }
}

void TMemo::SetScrollBars(TScrollStyle style) {
  scrollBars_ = style;
  const bool vertical = style == ssVertical || style == ssBoth;
  // Lines wrap at the right edge, so there is never anything to scroll sideways.
  const bool horizontal = (style == ssHorizontal || style == ssBoth) && lineWrapMode() == NoWrap;
  setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

int TMemo::FontHeight() const {
  return FontHeightOf(this);
}

void TMemo::SetFontHeight(int height) {
  ApplyFontHeight(this, height);
}

void TMemo::Clear() {
  clear();
}

void TMemo::SetText(const std::string& text) {
  const QString content = FromAnsi(text);
  setWordWrapMode(HasLongUnbrokenRun(content, kLongestWordWrappedRun)
                      ? QTextOption::WrapAnywhere
                      : QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The choice is made for the whole new text; Qt's emptying the box on the way must not undo it.
  const QScopedValueRollback<bool> settingText(settingText_, true);
  setPlainText(content);
}

// ---- TLabel

TLabel::TLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setMargin(0);
  setIndent(0);
  // Opaque, in the window's colour.
  setAutoFillBackground(true);
  setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const QString& caption) {
  setText(caption);
  if (!accessibleName().isEmpty()) {
    // A screen reader announces a stored name instead of the text; the text then follows as description.
    setAccessibleDescription(caption);
  }
  AdjustBounds();
  emit CaptionChanged(caption);
}

void TLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    AdjustBounds();
  }
}

void TLabel::AdjustBounds() {
  // An empty label measures as one blank.
  const QFontMetrics metrics(font());
  const QString measured = text().isEmpty() ? QStringLiteral(" ") : text();
  resize(metrics.horizontalAdvance(measured), metrics.height());
  update();
}

// ---- TButton

TButton::TButton(QWidget* parent) : QPushButton(parent) {
  setAutoDefault(false);
  setDefault(false);
  setFocusPolicy(Qt::StrongFocus);
  connect(this, &QAbstractButton::clicked, this, &TButton::Click);
}

void TButton::Click() {
  if (!onClick_) {
    return;
  }
  const auto* form = qobject_cast<const TForm*>(window());
  TApplication* application = form != nullptr && form->Owner() != nullptr ? form->Owner() : Application;
  // The dispatch boundary: Qt is built without exception support, so nothing may unwind into it.
  CatchEveryException(
      [this] {
        CheckStackRoom(kStackReserve);
        onClick_(this);
      },
      [application](const std::exception_ptr& error) { application->HandleException(error); });
}

void TButton::keyPressEvent(QKeyEvent* event) {
  // Outside a dialog Qt's push button ignores Enter; a focused button is pressed by it.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

}  // namespace vellomar
