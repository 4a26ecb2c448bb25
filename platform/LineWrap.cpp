#include "platform/LineWrap.h"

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
  while (i < size) {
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
      const qsizetype next = breakAt > start ? breakAt : i;
      starts.push_back(next);
      if (stop(next)) {
        return starts;
      }
      start = next;
      breakAt = -1;
      filled = 0;
      for (qsizetype k = next; k < i; ++k) {
        filled += advances.At(text, k);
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
      const qsizetype next = breakAt > start ? breakAt : i;
      starts.push_back(next);
      if (stop(next)) {
        return starts;
      }
      start = next;
      breakAt = -1;
      filled = 0;
      // The word carried over to the new line is measured again.
      for (qsizetype k = next; k < i; ++k) {
        filled += advances.At(text, k);
      }
      continue;
    }
    filled += advance;
    i += units;
  }
  return starts;
}

}  // namespace vellomar
