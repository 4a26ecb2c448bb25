#include "platform/LineWrap.h"

#include <algorithm>
#include <cmath>

namespace vellomar {

namespace {

// A blank after which a line may break; the no-break spaces hold their neighbours together.
bool IsBreakingBlank(QChar c) {
  return c == u' ' || c == u'\t' ||
         (c.isSpace() && c != u'\n' && c != QChar::Nbsp && c != QChar(0x2007) && c != QChar(0x202F));
}

}  // namespace

CharAdvances::CharAdvances(const QFont& font) : metrics_(font), basic_(0x10000, -1.0F) {}

qreal CharAdvances::At(QStringView text, qsizetype i) {
  const QChar c = text[i];
  if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
    const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
    const auto found = supplementary_.constFind(code);
    if (found != supplementary_.constEnd()) {
      return *found;
    }
    const qreal width = metrics_.horizontalAdvance(text.sliced(i, 2).toString());
    supplementary_.insert(code, width);
    return width;
  }
  if (c.isLowSurrogate() && i > 0 && text[i - 1].isHighSurrogate()) {
    return 0;
  }
  float& width = basic_[c.unicode()];
  if (width < 0) {
    width = static_cast<float>(metrics_.horizontalAdvance(c));
  }
  return width;
}

qreal CharAdvances::DigitAdvance() {
  if (digitAdvance_ == 0) {
    const QString digits = QStringLiteral("0123456789");
    digitAdvance_ = At(digits, 0);
    for (qsizetype i = 1; i < digits.size(); ++i) {
      if (At(digits, i) != digitAdvance_) {
        digitAdvance_ = -1;
      }
    }
    if (digitAdvance_ == 0) {
      digitAdvance_ = -1;
    }
  }
  return digitAdvance_;
}

namespace {

// How many digits a line holds, added up as the general loop below adds them; 0 when digits are not all
// equally wide or a line of them would be longer than kLongestLine.
qsizetype DigitsPerLine(qreal width, CharAdvances& advances) {
  const qreal advance = advances.DigitAdvance();
  if (advance <= 0) {
    return 0;
  }
  qsizetype count = 0;
  qreal filled = 0;
  while (filled + advance <= width && count <= kLongestLine) {
    filled += advance;
    ++count;
  }
  return count > kLongestLine ? 0 : std::max<qsizetype>(count, 1);
}

bool AllDigits(QStringView text, qsizetype from, qsizetype to) {
  bool digits = true;
  // Without an early exit, so that the compiler can compare many at once.
  for (qsizetype i = from; i < to; ++i) {
    digits &= static_cast<char16_t>(text[i].unicode() - u'0') <= 9;
  }
  return digits;
}

}  // namespace

std::vector<qsizetype> WrapLines(QStringView text, qreal width, CharAdvances& advances) {
  std::vector<qsizetype> starts = WrapLinesFrom(text, 0, width, advances, [](qsizetype) { return false; });
  starts.insert(starts.begin(), 0);
  return starts;
}

std::vector<qsizetype> WrapLinesFrom(QStringView text, qsizetype from, qreal width, CharAdvances& advances,
                                     const std::function<bool(qsizetype)>& stop) {
  std::vector<qsizetype> starts;
  qsizetype start = from;  // of the line being filled
  qsizetype breakAt = -1;  // the last word boundary in it, after a blank
  qreal filled = 0;        // width of text[start, i)
  qsizetype i = from;
  const qsizetype size = text.size();
  const qsizetype digitsPerLine = DigitsPerLine(width, advances);
  // Ends the line being filled at its last word boundary, or at i where it has none; the word carried over
  // to the new line is measured again. True where the caller has the lines it asked for.
  const auto breakLine = [&] {
    const qsizetype next = breakAt > start ? breakAt : i;
    starts.push_back(next);
    if (stop(next)) {
      return true;
    }
    start = next;
    breakAt = -1;
    filled = 0;
    for (qsizetype k = next; k < i; ++k) {
      filled += advances.At(text, k);
    }
    return false;
  };
  while (i < size) {
    // A line that begins a run of digits longer than a line: the general loop below would take exactly
    // digitsPerLine of them and break before the next, having met no blank.
    if (i == start && digitsPerLine > 0 && i + digitsPerLine < size &&
        AllDigits(text, i, i + digitsPerLine + 1)) {
      i += digitsPerLine;
      starts.push_back(i);
      if (stop(i)) {
        return starts;
      }
      start = i;
      continue;
    }
    const QChar c = text[i];
    if (c == u'\n') {
      ++i;
      starts.push_back(i);
      if (stop(i)) {
        return starts;
      }
      start = i;
      breakAt = -1;
      filled = 0;
      continue;
    }
    const qsizetype units = c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate() ? 2 : 1;
    if (i - start >= kLongestLine) {
      // However narrow its characters (blanks that hang, marks of no width), a line stays short enough to
      // lay out at once.
      if (breakLine()) {
        return starts;
      }
      continue;
    }
    // A tab reaches the next tab stop of the line's layout.
    const qreal advance =
        c == u'\t' ? kTabStopDistance - std::fmod(filled, kTabStopDistance) : advances.At(text, i);
    // Blanks hang past the edge, as in Qt's layouts; a tab only while it starts within the line.
    if (IsBreakingBlank(c) && (c != u'\t' || filled <= width || i == start)) {
      filled += advance;
      i += units;
      breakAt = i;
      continue;
    }
    if (filled + advance > width && i > start) {
      if (breakLine()) {
        return starts;
      }
      continue;
    }
    filled += advance;
    i += units;
  }
  return starts;
}

}  // namespace vellomar
