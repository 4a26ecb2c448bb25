/*
 * Lets a run that a signal ends still leave its JSON. The constructor makes one text per signal,
 * keeps it with the descriptor and the file names in process-wide variables, and only then
 * installs the handler. The handler writes the text that belongs to its signal, removes the
 * pending files and raises the signal again under the saved action. The destructor puts the saved
 * actions back.
 */
#include "cli/SignalReport.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>

#include "cli/ReplacedFile.h"

namespace vellomar {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kCount = std::size(kSignals);

// Made before the handlers are installed and not changed while they are.
int g_jsonFd = -1;
std::string g_jsonTemporary;
std::string g_jsonTarget;
std::string g_texts[kCount];
struct sigaction g_saved[kCount];
bool g_installed[kCount];
std::atomic<bool> g_reported{false};

void OnSignal(int signal) {
  const int savedErrno = errno;
  std::size_t index = 0;
  while (index < kCount && kSignals[index] != signal) {
    ++index;
  }
  // Once, whichever thread takes the first signal; a second one only ends the process.
  if (!g_reported.exchange(true)) {
    if (g_jsonFd >= 0 && index < kCount) {
      const std::string& text = g_texts[index];
      std::size_t done = 0;
      while (done < text.size()) {
        const ssize_t written = ::write(g_jsonFd, text.data() + done, text.size() - done);
        if (written <= 0) {
          break;
        }
        done += static_cast<std::size_t>(written);
      }
      // Renamed only after the last byte, so a half-written text never takes the target's name.
      if (done == text.size() && !g_jsonTemporary.empty()) {
        ::rename(g_jsonTemporary.c_str(), g_jsonTarget.c_str());
      }
    }
    RemovePendingFiles();
  }
  // Without this the raised signal would enter this handler again instead of reaching the action
  // saved for it.
  if (index < kCount) {
    ::sigaction(signal, &g_saved[index], nullptr);
  }
  // Blocked while this handler runs: it arrives after the return, with the caller's action.
  ::raise(signal);
  errno = savedErrno;
}

}  // namespace

bool SignalReport::IsItsHandler(void (*handler)(int)) {
  return handler == &OnSignal;
}

SignalReport::SignalReport(int jsonFd, const std::string& jsonTemporary, const std::string& jsonTarget,
                           std::string (*jsonFor)(int signal, const void* context), const void* context) {
  g_jsonFd = jsonFd;
  g_jsonTemporary = jsonTemporary;
  g_jsonTarget = jsonTarget;
  for (std::size_t i = 0; i < kCount; ++i) {
    g_texts[i] = jsonFd >= 0 ? jsonFor(kSignals[i], context) : std::string();
  }
  // Cleared before the handlers go in, so that a later object reports even after an earlier one
  // did.
  g_reported.store(false);
  struct sigaction action {};
  action.sa_handler = &OnSignal;
  sigemptyset(&action.sa_mask);
  // Another of these signals on the same thread waits until the handler returns, so it cannot
  // interrupt the write.
  for (const int signal : kSignals) {
    sigaddset(&action.sa_mask, signal);
  }
  for (std::size_t i = 0; i < kCount; ++i) {
    g_installed[i] = false;
    struct sigaction before {};
    // The null action only reads the current one; a signal the caller ignores, as SIGHUP under
    // nohup, stays ignored.
    if (::sigaction(kSignals[i], nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
      g_saved[i] = before;
      g_installed[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
    }
  }
}

SignalReport::~SignalReport() {
  for (std::size_t i = 0; i < kCount; ++i) {
    if (g_installed[i]) {
      ::sigaction(kSignals[i], &g_saved[i], nullptr);
      g_installed[i] = false;
    }
  }
}

}  // namespace vellomar
