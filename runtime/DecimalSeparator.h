#pragma once

namespace vellomar {

// The decimal separator of the runtime's number-to-text conversion: one 8-bit character from the user's
// locale, "." when it cannot be read or does not fit one byte. Only the time text uses it.
char LocaleDecimalSeparator();

// Reads the separator from the user's locale again, as at start-up; the window program calls this when the
// desktop reports changed regional settings.
void RereadLocaleDecimalSeparator();

}  // namespace vellomar
