#include "tests/support/StackUse.h"

#include <cstdint>

#include "runtime/StackRoom.h"

namespace vellomar::testing {

namespace {

constexpr std::uint64_t kPattern = 0x5AA5C33CA55A3CC3ull;
// Left alone below the caller: the frames of the functions here and the ABI's red zone.
constexpr std::size_t kUntouched = 16 * 1024;

// Uninstrumented: they read and write below the stack pointer, where AddressSanitizer keeps nothing.
__attribute__((noinline, no_sanitize("address"))) void Fill(volatile std::uint64_t* from,
                                                            volatile std::uint64_t* to) {
  for (volatile std::uint64_t* p = from; p < to; ++p) {
    *p = kPattern;
  }
}

__attribute__((noinline, no_sanitize("address"))) const volatile std::uint64_t* LowestChanged(
    const volatile std::uint64_t* from, const volatile std::uint64_t* to) {
  const volatile std::uint64_t* p = from;
  while (p < to && *p == kPattern) {
    ++p;
  }
  return p;
}

}  // namespace

__attribute__((noinline)) std::size_t DeepestStackUse(const std::function<void()>& body, std::size_t probe) {
  const auto top = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  const std::size_t room = StackRoom();
  if (probe > room - kUntouched - 4096) {
    probe = room - kUntouched - 4096;
  }
  auto* to = reinterpret_cast<volatile std::uint64_t*>((top - kUntouched) & ~std::uintptr_t{7});
  auto* from = reinterpret_cast<volatile std::uint64_t*>((top - probe) & ~std::uintptr_t{7});
  Fill(from, to);
  body();
  const auto lowest = reinterpret_cast<std::uintptr_t>(LowestChanged(from, to));
  return top - lowest;
}

}  // namespace vellomar::testing
