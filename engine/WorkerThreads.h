#pragma once

// The threads of one parallel call: started before any work is handed out, so that a system that refuses a
// thread (a process or thread limit, a pids cgroup, no address space for a stack) leaves the caller with
// fewer threads to divide the work among instead of a failure halfway through it.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

namespace vellomar {

// Starts one thread as pthread_create does (0, or the error number). The engine's tests pass one that
// refuses some threads.
using ThreadStart = int (*)(pthread_t* thread, const pthread_attr_t* attributes, void* (*run)(void*),
                            void* argument);

class WorkerThreads {
 public:
  // The stack each thread gets. The digit kernels and the pipeline's loop need a few kilobytes; a fixed size
  // keeps a large stack limit (ulimit -s, which glibc would give every thread) from costing the threads
  // themselves.
  static constexpr std::size_t kStackSize = std::size_t{1} << 20;

  // Starts up to `wanted` threads, fewer when start refuses one; each waits for Run or for the end.
  // Throws EOutOfMemory when its own bookkeeping cannot be allocated (no thread is running then).
  explicit WorkerThreads(int wanted, ThreadStart start = &pthread_create);
  WorkerThreads(const WorkerThreads&) = delete;
  WorkerThreads& operator=(const WorkerThreads&) = delete;
  // Tells threads that never got work to end, and joins every thread.
  ~WorkerThreads();

  // The threads that did start.
  int Count() const { return static_cast<int>(threads_.size()); }

  // Runs work(k) on thread k for every k < Count() and returns at once; at most once per object. work must
  // not throw: a thread has no one to hand an exception to.
  void Run(std::function<void(int)> work);

  // Waits until every thread has ended (Run's work included). Also done by the destructor.
  void Join();

 private:
  struct Slot {
    WorkerThreads* owner;
    int index;
  };
  enum State : int { kWaiting, kWorking, kEnding };

  static void* Main(void* slot);

  std::vector<Slot> slots_;
  std::vector<pthread_t> threads_;
  std::function<void(int)> work_;
  std::atomic<int> state_{kWaiting};
  bool joined_ = false;
};

}  // namespace vellomar
