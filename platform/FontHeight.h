#pragma once

#include <QFont>
#include <QWidget>

namespace vellomar {

// The layout font heights: a negative height is the character height in pixels; Qt's pixel size is the
// same measure.
inline void ApplyFontHeight(QWidget* widget, int height) {
  QFont font = widget->font();
  font.setPixelSize(height < 0 ? -height : height);
  widget->setFont(font);
}

inline int FontHeightOf(const QWidget* widget) {
  return -widget->font().pixelSize();
}

}  // namespace vellomar
