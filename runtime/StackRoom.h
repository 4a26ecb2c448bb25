#pragma once

#include <cstddef>

namespace vellomar {

// How many bytes of the calling thread's stack lie below the caller's frame: the room that deeper calls
// still have before they overflow it. The bounds come from pthread_getattr_np, read once per thread; where
// they cannot be read the room counts as unlimited.
std::size_t StackRoom();

// The size of the calling thread's whole stack, from the same bounds; 0 where they cannot be read.
std::size_t StackSize();

// Raises EStackOverflow unless at least reserve bytes of the stack are left. Called where deep nesting can
// begin, so that it is refused while everything already running still has room to finish.
void CheckStackRoom(std::size_t reserve);

}  // namespace vellomar
