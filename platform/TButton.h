#pragma once

#include <QPushButton>
#include <QString>

#include <cstddef>
#include <utility>

#include "platform/Events.h"

namespace vellomar {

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
