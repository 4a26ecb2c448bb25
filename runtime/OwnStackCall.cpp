#include "runtime/OwnStackCall.h"

#include <pthread.h>
#include <sys/resource.h>

#include <csignal>

namespace vellomar {

namespace {

struct Start {
  void (*call)(void*);
  void* context;
};

void* RunStart(void* argument) {
  const auto& start = *static_cast<const Start*>(argument);
  start.call(start.context);
  return nullptr;
}

}  // namespace

int RunOnOwnStack(std::size_t stackBytes, SignalsTakenBy signals, void (*call)(void*), void* context) {
  Start start{call, context};
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error != 0) {
    return error;
  }
  error = pthread_attr_setstacksize(&attributes, stackBytes);
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_t thread;
  // The new thread starts with the mask of its creator, so the mask is set before or after the start.
  if (signals == SignalsTakenBy::kCaller) {
    pthread_sigmask(SIG_BLOCK, &all, &before);
    if (error == 0) {
      error = pthread_create(&thread, &attributes, &RunStart, &start);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  } else {
    if (error == 0) {
      error = pthread_create(&thread, &attributes, &RunStart, &start);
    }
    pthread_sigmask(SIG_BLOCK, &all, &before);
  }
  pthread_attr_destroy(&attributes);
  if (error == 0) {
    pthread_join(thread, nullptr);
  }
  if (signals == SignalsTakenBy::kCall) {
    // A signal that came while the call ended waits until now, and is taken here.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  return error;
}

bool RaiseDefaultThreadStack(std::size_t stackBytes) {
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
      limit.rlim_cur >= stackBytes) {
    return false;
  }
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) == 0) {
    // Where either fails, such threads keep glibc's size, as they would without this.
    if (pthread_attr_setstacksize(&attributes, stackBytes) == 0) {
      pthread_setattr_default_np(&attributes);
    }
    pthread_attr_destroy(&attributes);
  }
  return true;
}

}  // namespace vellomar
