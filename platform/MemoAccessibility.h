#pragma once

namespace vellomar {

// Gives screen readers the result box as a multi-line editable text: its text, caret, selection, lines as
// they are shown, characters' places, and editing. Installed by the first result box; later calls do nothing.
void InstallMemoAccessibility();

}  // namespace vellomar
