#pragma once

namespace vellomar {

// Which of the standard descriptors the process was started without.
struct ClosedStandardDescriptors {
  bool in = false;
  bool out = false;
  bool err = false;
};

// Opens /dev/null on each of the standard descriptors 0, 1 and 2 that the process was started without
// (a caller's "2>&-"): otherwise the next file or socket opened takes that number, and what is meant for
// standard error lands in it. Standard input is opened for reading, the other two for writing. The first
// thing both programs do; it says which were closed, so that a program whose output matters can still
// treat a write there as the failure it would have been.
ClosedStandardDescriptors OpenClosedStandardDescriptors();

}  // namespace vellomar
