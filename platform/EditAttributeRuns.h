#pragma once

namespace vellomar {

// Installs (once per application) the edit boxes' accessible interfaces that report their text attributes as
// one run over the whole text. Qt 6.4's one-line box reports the run at every offset as empty (start = end =
// offset), and Orca 43, which joins the runs to split a line by language, then reads its text one character
// short ("1000" for "10000"). The box has no formats, so the whole text is one run with no attributes.
// Everything else is the interface the box had before.
void InstallEditAttributeRuns();

}  // namespace vellomar
