#pragma once

// The top-level window class the window is written against, on Qt Widgets. It and the control classes
// (TEdit, TMemo, TLabel, TButton) give their Qt bases the defaults and behaviour the program relies on; the
// layout data sets the rest through the properties they declare.
//
// Texts cross between these classes and the program's 8-bit core in Windows-1252 (platform/AnsiText.h):
// FromAnsi on the way in, ToAnsi on the way out.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>

#include "platform/Events.h"
#include "platform/X11Frame.h"

namespace vellomar {

class TApplication;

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

}  // namespace vellomar

Q_DECLARE_OPERATORS_FOR_FLAGS(vellomar::TForm::TBorderIcons)
