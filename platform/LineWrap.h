#pragma once

#include <QFontMetricsF>
#include <QHash>
#include <QStringView>

#include <functional>
#include <vector>

namespace vellomar {

// The advance width of each character in one font, measured once per character and kept: wrapping a text
// of ten million characters asks for every one of them.
class CharAdvances {
 public:
  explicit CharAdvances(const QFont& font);

  // The width of the character at text[i], a whole surrogate pair when one starts there (its low half then
  // has no width of its own).
  qreal At(QStringView text, qsizetype i);
  // The width of every ASCII digit when all ten are equally wide (tabular figures, as in most fonts), else
  // a negative number.
  qreal DigitAdvance();

 private:
  QFontMetricsF metrics_;
  std::vector<float> basic_;  // by UTF-16 code unit; negative until measured
  QHash<char32_t, qreal> supplementary_;
  qreal digitAdvance_ = 0;  // 0 until measured
};

// Qt's default distance of tab stops, which the box's line layouts keep.
inline constexpr qreal kTabStopDistance = 80;
// The most UTF-16 units a display line holds, whatever their widths.
inline constexpr qsizetype kLongestLine = 4096;

// Where the display lines of text start when it wraps at width: at a word boundary (after a blank) where the
// line holds one, anywhere otherwise, never inside a surrogate pair; a line break ends a line, and a line
// always holds at least one character and at most kLongestLine. Blanks at the end of a line hang past the
// width, as in Qt's own layouts. The first line starts at 0; an empty text, or one ending in a line break,
// ends with an empty line. One pass over the text, every character measured at most twice.
std::vector<qsizetype> WrapLines(QStringView text, qreal width, CharAdvances& advances);

// The same wrapping begun at start, a line start: the starts of the lines after it, in order, up to the
// first one for which stop returns true (that one included) or to the end of the text. The wrapping of a
// line depends only on where it starts, so once a line starts where it started before a change, every
// later line does too, and the caller can stop there.
std::vector<qsizetype> WrapLinesFrom(QStringView text, qsizetype start, qreal width, CharAdvances& advances,
                                     const std::function<bool(qsizetype)>& stop);

}  // namespace vellomar
