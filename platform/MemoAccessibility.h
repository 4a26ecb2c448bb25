#pragma once

namespace vellomar {

class TMemo;

// Gives screen readers the result box as a multi-line editable text: its text, caret, selection, lines as
// they are shown, characters' places, and editing. Installed by every result box; Qt keeps it once.
void InstallMemoAccessibility();

// Makes sure screen readers get the box's own interface; called when the box has been made.
void UseMemoAccessibility(TMemo* memo);

}  // namespace vellomar
