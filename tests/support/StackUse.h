#pragma once

#include <cstddef>
#include <functional>

namespace vellomar::testing {

// How far below the caller's frame the stack went while body ran, in bytes: the region below is filled
// with a pattern first, and afterwards the lowest word that changed marks the deepest frame. At most probe
// bytes (and never past the thread's stack) are watched.
std::size_t DeepestStackUse(const std::function<void()>& body, std::size_t probe = std::size_t{4} << 20);

}  // namespace vellomar::testing
