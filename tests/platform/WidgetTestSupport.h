#pragma once

#include <QMessageBox>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

namespace vellomar::testing {

inline constexpr int kScreenWidth = 1920;
inline constexpr int kScreenHeight = 1080;

// A control's text as the 8-bit text the program keeps, for comparing with string literals.
inline std::string Latin1(const QString& text) {
  return text.toLatin1().toStdString();
}

// What a message box showed before the closer pressed its OK button.
struct SeenBox {
  QString title;
  QString text;
  QMessageBox::Icon icon;
  int buttonCount;
  bool applicationModal;
  QSize size;
  // The text label shows its whole text: nothing runs past its right edge or below its bottom.
  bool textFits;
};

// Every Qt application made in this process gets a timer that presses OK on each message box that comes
// up modally and records what the box showed.
void InstallMessageBoxCloser();
std::vector<SeenBox>& SeenBoxes();

}  // namespace vellomar::testing
