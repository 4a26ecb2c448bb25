#include "runtime/StackRoom.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

#include "runtime/Exceptions.h"

namespace vellomar {

namespace {

// The lowest address of the calling thread's stack, or 0 when it cannot be read. For the main thread
// glibc derives it from the stack's resource limit and the mappings below it.
std::uintptr_t ReadStackLimit() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
    return 0;
  }
  void* lowest = nullptr;
  std::size_t size = 0;
  const int read = pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  return read == 0 ? reinterpret_cast<std::uintptr_t>(lowest) : 0;
}

}  // namespace

// The frame address, not the address of a local: under AddressSanitizer locals may live on its fake stack.
__attribute__((noinline)) std::size_t StackRoom() {
  // For the main thread pthread_getattr_np reads /proc/self/maps; the bounds never change, so once will do.
  thread_local const std::uintptr_t limit = ReadStackLimit();
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (limit == 0) {
    return std::numeric_limits<std::size_t>::max();
  }
  return frame > limit ? frame - limit : 0;
}

void CheckStackRoom(std::size_t reserve) {
  if (StackRoom() < reserve) {
    throw EStackOverflow();
  }
}

}  // namespace vellomar
