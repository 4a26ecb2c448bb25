#pragma once

namespace vellomar {

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that the process was started without
// (a caller's "2>&-"): otherwise the next file or socket opened takes that number, and what is meant for
// standard error lands in it. Standard input is opened for reading, the other two for writing. The first
// thing both programs do.
void OpenClosedStandardDescriptors();

}  // namespace vellomar
