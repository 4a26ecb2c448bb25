#include "engine/WorkerThreads.h"

#include <new>
#include <utility>

#include "runtime/Exceptions.h"

namespace vellomar {

WorkerThreads::WorkerThreads(int wanted, ThreadStart start) {
  if (wanted <= 0) {
    return;
  }
  try {
    // Reserved at full size first: a thread holds the address of its slot.
    slots_.reserve(static_cast<std::size_t>(wanted));
    threads_.reserve(static_cast<std::size_t>(wanted));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return;
  }
  // Below the system's minimum the call fails and the default stays, which serves as well.
  pthread_attr_setstacksize(&attributes, kStackSize);
  for (int k = 0; k < wanted; ++k) {
    slots_.push_back(Slot{this, k});
    pthread_t thread;
    if (start(&thread, &attributes, &Main, &slots_.back()) != 0) {
      slots_.pop_back();
      break;
    }
    threads_.push_back(thread);
  }
  pthread_attr_destroy(&attributes);
}

WorkerThreads::~WorkerThreads() {
  Join();
}

void WorkerThreads::Run(std::function<void(int)> work) {
  work_ = std::move(work);
  state_.store(kWorking, std::memory_order_release);
  state_.notify_all();
}

void WorkerThreads::Join() {
  if (joined_) {
    return;
  }
  joined_ = true;
  int waiting = kWaiting;
  if (state_.compare_exchange_strong(waiting, kEnding, std::memory_order_acq_rel)) {
    state_.notify_all();
  }
  for (const pthread_t thread : threads_) {
    pthread_join(thread, nullptr);
  }
}

void* WorkerThreads::Main(void* slot) {
  const Slot& self = *static_cast<const Slot*>(slot);
  WorkerThreads& owner = *self.owner;
  // Once per call and thread, so the plain wait serves.
  owner.state_.wait(kWaiting, std::memory_order_acquire);
  if (owner.state_.load(std::memory_order_acquire) == kWorking) {
    owner.work_(self.index);
  }
  return nullptr;
}

}  // namespace vellomar
