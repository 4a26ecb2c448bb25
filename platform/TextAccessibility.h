#pragma once

#include <QAccessible>
#include <QStringView>

namespace vellomar {

// Where one segment of a text lies for a screen reader's question "the word (line, sentence, ...) at,
// before or after this offset": [start, end), or start = end = -1 when there is none.
struct TextSegment {
  int start = -1;
  int end = -1;
  bool operator==(const TextSegment&) const = default;
};

enum class SegmentPlace { At, Before, After };

// The segment of a one-line text, computed in a bounded number of steps for every offset and every boundary
// type: characters are graphemes, words and sentences are what QTextBoundaryFinder finds (the blanks
// between two words are a segment of their own), and a line, a paragraph or no boundary mean the whole
// text. The offset at the end of the text lies in the last segment, but for characters, where nothing lies
// there. An offset outside 0..length has no segment.
TextSegment OneLineTextSegment(QStringView text, QAccessible::TextBoundaryType boundary, int offset,
                               SegmentPlace place);

// Installs, once, the accessible interfaces of the one-line edit boxes, which answer the text segment
// questions themselves: Qt 6.4's own answer never returns for an offset at the end of the text, and would
// hang the program at a screen reader's question. Everything else is Qt's own interface's.
void InstallTextAccessibility();

}  // namespace vellomar
