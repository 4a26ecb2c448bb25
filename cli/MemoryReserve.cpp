#include "cli/MemoryReserve.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace vellomar {

namespace {

// Well above what an exception, an error line and the JSON take; below malloc's mmap threshold (128 KB),
// so that once freed it serves the heap's small allocations.
constexpr std::size_t kReserveBytes = std::size_t{64} << 10;

void* g_reserve = nullptr;

void SpendReserve() {
  std::free(g_reserve);
  g_reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool ReserveMemoryForReporting() {
  g_reserve = std::malloc(kReserveBytes);
  if (g_reserve == nullptr) {
    return false;
  }
  // Touched, so that it is memory the process has and not only address space.
  static_cast<volatile char*>(g_reserve)[0] = 0;
  std::set_new_handler(&SpendReserve);
  return true;
}

}  // namespace vellomar
