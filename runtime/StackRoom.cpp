#include "runtime/StackRoom.h"

#include <pthread.h>

#include <cstdint>
#include <limits>

#include "runtime/Exceptions.h"

namespace vellomar {

namespace {

struct StackBounds {
  std::uintptr_t lowest = 0;  // 0 when they cannot be read
  std::size_t size = 0;
};

// For the main thread glibc derives the bounds from the stack's resource limit and the mappings below it.
StackBounds ReadStackBounds() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) {
    return {};
  }
  void* lowest = nullptr;
  std::size_t size = 0;
  const int read = pthread_attr_getstack(&attributes, &lowest, &size);
  pthread_attr_destroy(&attributes);
  return read == 0 ? StackBounds{reinterpret_cast<std::uintptr_t>(lowest), size} : StackBounds{};
}

// For the main thread pthread_getattr_np reads /proc/self/maps; the bounds never change, so once will do.
const StackBounds& ThisThreadsStack() {
  thread_local const StackBounds bounds = ReadStackBounds();
  return bounds;
}

}  // namespace

// The frame address, not the address of a local: under AddressSanitizer locals may live on its fake stack.
__attribute__((noinline)) std::size_t StackRoom() {
  const std::uintptr_t limit = ThisThreadsStack().lowest;
  const auto frame = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (limit == 0) {
    return std::numeric_limits<std::size_t>::max();
  }
  return frame > limit ? frame - limit : 0;
}

std::size_t StackSize() {
  return ThisThreadsStack().size;
}

void CheckStackRoom(std::size_t reserve) {
  if (StackRoom() < reserve) {
    throw EStackOverflow();
  }
}

}  // namespace vellomar
