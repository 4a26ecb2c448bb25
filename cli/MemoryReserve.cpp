#include "cli/MemoryReserve.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace vellomar {

namespace {

// Well above what an exception, an error line and the JSON take; below malloc's mmap threshold (128 KB),
// so that once freed it serves the heap's small allocations.
constexpr std::size_t kReserveBytes = std::size_t{64} << 10;

// Taken by exchange: the engine's threads may fail to allocate at the same moment.
std::atomic<void*> g_reserve{nullptr};

void SpendReserve() {
  std::free(g_reserve.exchange(nullptr));
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool ReserveMemoryForReporting() {
  void* reserve = std::malloc(kReserveBytes);
  if (reserve == nullptr) {
    return false;
  }
  // Touched, so that it is memory the process has and not only address space.
  static_cast<volatile char*>(reserve)[0] = 0;
  g_reserve = reserve;
  std::set_new_handler(&SpendReserve);
  return true;
}

}  // namespace vellomar
