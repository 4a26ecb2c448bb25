#pragma once

// The form and control classes the window is written against, on Qt Widgets. Each class gives its Qt base
// the defaults and behaviour the program relies on; the layout data sets the rest through the properties
// declared here.
//
// Texts cross between these classes and the program's 8-bit core in Windows-1252 (platform/AnsiText.h):
// FromAnsi on the way in, ToAnsi on the way out.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPoint>
#include <QPushButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include "platform/AnsiText.h"
#include "platform/X11Frame.h"
#include "runtime/Exceptions.h"

namespace vellomar {

class TApplication;

// The sender of an event: the control it happened on.
using TObject = QObject;

// A handler bound to a control's OnClick, called with the control as the sender.
using TNotifyEvent = std::function<void(TObject* sender)>;

// Handlers a form offers to its layout, by the names the layout binds them with.
using EventTable = std::map<QString, TNotifyEvent>;

// The top-left corner that centres a window of outerSize on screen: the integer halves of the differences,
// each at least 0, so a window larger than the screen starts at its top-left corner.
QPoint CenteredPosition(const QRect& screen, const QSize& outerSize);

// The top-level window. Its stored values (client size, frame, border icons, placement, colour and font)
// come from the layout and are applied once loading has finished.
class TForm : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
  Q_PROPERTY(int ClientWidth READ ClientWidth WRITE SetClientWidth)
  Q_PROPERTY(int ClientHeight READ ClientHeight WRITE SetClientHeight)
  Q_PROPERTY(int Left MEMBER left_)
  Q_PROPERTY(int Top MEMBER top_)
  Q_PROPERTY(TBorderStyle BorderStyle MEMBER borderStyle_)
  Q_PROPERTY(TBorderIcons BorderIcons READ BorderIcons WRITE SetBorderIcons)
  Q_PROPERTY(TPosition Position MEMBER position_)
  Q_PROPERTY(TColor Color MEMBER color_)
  Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)
  Q_PROPERTY(bool Scaled MEMBER scaled_)
  Q_PROPERTY(int PixelsPerInch MEMBER pixelsPerInch_)
  Q_PROPERTY(int TextHeight MEMBER textHeight_)
  Q_PROPERTY(bool OldCreateOrder MEMBER oldCreateOrder_)

 public:
  enum TBorderStyle { bsSingle, bsSizeable };
  Q_ENUM(TBorderStyle)
  enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4 };
  Q_DECLARE_FLAGS(TBorderIcons, TBorderIcon)
  Q_FLAG(TBorderIcons)
  enum TPosition { poDesigned, poScreenCenter };
  Q_ENUM(TPosition)
  enum TColor { clBtnFace, clWindow };
  Q_ENUM(TColor)

  explicit TForm(TApplication* owner);
  ~TForm() override;

  QString Caption() const { return windowTitle(); }
  void SetCaption(const QString& caption) { setWindowTitle(caption); }
  int ClientWidth() const { return width(); }
  void SetClientWidth(int w) { resize(w, height()); }
  int ClientHeight() const { return height(); }
  void SetClientHeight(int h) { resize(width(), h); }
  // The layout's font height: negative is the character height in pixels.
  int FontHeight() const;
  void SetFontHeight(int height);

  TBorderStyle BorderStyle() const { return borderStyle_; }
  TBorderIcons BorderIcons() const { return borderIcons_; }
  void SetBorderIcons(TBorderIcons icons) { borderIcons_ = icons; }
  TPosition Position() const { return position_; }
  TColor Color() const { return color_; }
  bool Scaled() const { return scaled_; }
  int PixelsPerInch() const { return pixelsPerInch_; }
  int TextHeight() const { return textHeight_; }
  bool OldCreateOrder() const { return oldCreateOrder_; }
  int StoredLeft() const { return left_; }
  int StoredTop() const { return top_; }

  TApplication* Owner() const { return owner_; }

  // How long showing waits for the window manager to tell the frame it will give the window.
  static constexpr std::chrono::milliseconds kFrameAnswerTimeout{300};

  // Shows the window the way the start-up show command asks: 3 maximised, 7 minimised, else normal,
  // centred when Position asks for it, active, with the focus in the first control of the tab order.
  void ShowWithCommand(int showCommand);

 protected:
  // Builds this form and its controls from the Qt Designer file at resourcePath (a Qt resource). Every
  // control class is one of ours; OnClick names are looked up in events. Throws EResNotFound when the data
  // is missing and EReadError when it cannot be read or names something that does not exist.
  void LoadLayout(const QString& resourcePath, const EventTable& events);

  // The one control of class T named name, or EReadError.
  template <class T>
  T* FindControl(const char* name) {
    const auto found = findChildren<T*>(QString::fromLatin1(name));
    if (found.size() != 1) {
      ThrowMissingControl(name, found.size());
    }
    return found.front();
  }

  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  [[noreturn]] void ThrowMissingControl(const char* name, qsizetype found) const;
  void ApplyStoredValues();
  void PlaceOnScreen(const FrameForecast& forecast);
  void CentreOnceFramed();

  TApplication* owner_;
  int left_ = 0;
  int top_ = 0;
  TBorderStyle borderStyle_ = bsSizeable;
  TBorderIcons borderIcons_ = TBorderIcons(biSystemMenu | biMinimize | biMaximize);
  TPosition position_ = poDesigned;
  TColor color_ = clBtnFace;
  bool scaled_ = true;
  int pixelsPerInch_ = 96;
  int textHeight_ = 0;
  bool oldCreateOrder_ = false;
  // Set while the window waits for its frame size to be centred by its outer size.
  bool centreWhenFramed_ = false;
};

// One-line edit box. AutoSelect: every focus gain other than by a mouse click selects the whole text.
// HideSelection: the selection shows only while the box has the focus.
class TEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QString Text READ text WRITE setText)

 public:
  // The longest text the box takes; typing stops there and a longer paste is cut to it. Qt shapes and
  // draws the whole line on every repaint, the blinking caret's included, at about 0.13 us a character:
  // 4 ms at this length, 0.13 s at a million characters and seconds for a pasted 50 MB, which would
  // keep a core busy and the window unusable. Every valid count is far shorter.
  static constexpr int kLongestText = 32767;

  explicit TEdit(QWidget* parent);

  std::string Text() const { return ToAnsi(text()); }

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
};

// Multi-line text box with its own font, wrapping at its right edge, a vertical scroll bar always, Tab
// moving the focus on. HideSelection: the selection shows only while the box has the focus. Whenever its
// content changes it wraps anywhere if the text holds a blank-free run longer than kLongestWordWrappedRun,
// and at word boundaries otherwise.
class TMemo : public QPlainTextEdit {
  Q_OBJECT
  Q_PROPERTY(TScrollStyle ScrollBars READ ScrollBars WRITE SetScrollBars)
  Q_PROPERTY(int FontHeight READ FontHeight WRITE SetFontHeight)

 public:
  enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
  Q_ENUM(TScrollStyle)

  // A blank-free run longer than this can never wrap at a word boundary in a box of any usable width, so
  // a text holding one is wrapped anywhere: it looks the same, and Qt's word-boundary wrapping of such a
  // run costs time quadratic in its length.
  static constexpr qsizetype kLongestWordWrappedRun = 1024;

  explicit TMemo(QWidget* parent);

  TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(TScrollStyle style);
  int FontHeight() const;
  void SetFontHeight(int height);

  void Clear();
  // Replaces the whole content in one piece.
  void SetText(const std::string& text);
  std::string Text() const { return ToAnsi(toPlainText()); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void UseUnshapedFont();
  void ChooseWrapping(int position, int charsRemoved, int charsAdded);

  TScrollStyle scrollBars_ = ssNone;
  // Set while SetText replaces the content, for which it has chosen the wrapping already.
  bool settingText_ = false;
};

// One-line label that sizes itself to its text, keeping its left edge. With a stored accessible name, its
// text is its accessible description.
class TLabel : public QLabel {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE SetCaption NOTIFY CaptionChanged)

 public:
  explicit TLabel(QWidget* parent);

  void SetCaption(const QString& caption);
  void SetCaption(const std::string& caption) { SetCaption(FromAnsi(caption)); }

 signals:
  void CaptionChanged(const QString& caption);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void AdjustBounds();
};

// Push button. A click, Space, or Enter while it has the focus runs OnClick inside the dispatch boundary:
// an exception leaving the handler is shown by the application's error display and goes no further.
class TButton : public QPushButton {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ text WRITE setText)
  Q_PROPERTY(QString OnClick READ OnClickName WRITE SetOnClickName)

 public:
  // Clicks handled while a handler pumps messages nest, and nothing else bounds how deep. A click runs
  // OnClick only while this much of the stack is left, and is refused with EStackOverflow below it: the
  // room that a run already started needs to finish (its message handling, repainting and relaying out
  // the window, the error box of a refused click with everything repainted inside its loop). The deepest
  // such path measured (StackReserveTest) is kept within a quarter of it, with AddressSanitizer too.
  static constexpr std::size_t kStackReserve = std::size_t{512} * 1024;

  explicit TButton(QWidget* parent);

  QString OnClickName() const { return onClickName_; }
  void SetOnClickName(const QString& name) { onClickName_ = name; }
  void SetOnClick(TNotifyEvent handler) { onClick_ = std::move(handler); }

  void Click();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString onClickName_;
  TNotifyEvent onClick_;
};

}  // namespace vellomar

Q_DECLARE_OPERATORS_FOR_FLAGS(vellomar::TForm::TBorderIcons)
