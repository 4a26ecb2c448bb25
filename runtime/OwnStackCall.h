#pragma once

#include <cstddef>
#include <exception>
#include <type_traits>

namespace vellomar {

// Which thread runs the signal handlers while the call runs.
enum class SignalsTakenBy {
  kCaller,  // the new thread blocks every signal; the caller, waiting in the join, takes them
  kCall,    // the caller blocks every signal while it waits; the new thread takes them, as the caller would
};

// Runs call(context) on a new thread with a stack of stackBytes, joined before the return. Returns 0, or the
// error of pthread_create where the thread could not start (the call has not run then).
int RunOnOwnStack(std::size_t stackBytes, SignalsTakenBy signals, void (*call)(void*), void* context);

// The same for any callable; what it throws is thrown again on the calling thread.
template <class Call>
int RunOnOwnStack(std::size_t stackBytes, SignalsTakenBy signals, Call&& call) {
  struct Frame {
    std::remove_reference_t<Call>* call;
    std::exception_ptr failure;
  } frame{&call, nullptr};
  const int error = RunOnOwnStack(
      stackBytes, signals,
      [](void* context) {
        auto& running = *static_cast<Frame*>(context);
        try {
          (*running.call)();
        } catch (...) {
          running.failure = std::current_exception();
        }
      },
      &frame);
  if (frame.failure != nullptr) {
    std::rethrow_exception(frame.failure);
  }
  return error;
}

// Where the stack's resource limit (ulimit -s) is below stackBytes, makes stackBytes the stack size of the
// threads started later without a size of their own (glibc takes the limit for them). Returns whether the
// limit is below it, which also says that the main thread's stack is that small.
bool RaiseDefaultThreadStack(std::size_t stackBytes);

}  // namespace vellomar
