#pragma once

namespace vellomar {

// Keeps a little memory from the start for reporting a failed allocation: a process started under a tight
// address-space limit (ulimit -v) may have no heap left at all, and then even the exception for the
// failure cannot be made, which ends the process by abort(). The first allocation that fails gives the
// reserve back and fails as usual (std::bad_alloc), so that the exception, the error line and the
// figures can still be allocated. False when the reserve itself cannot be had: the caller reports
// "Out of memory." by a plain write and ends.
bool ReserveMemoryForReporting();

}  // namespace vellomar
