#include "cli/ReplacedFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vellomar {

namespace {

// The temporary files not yet committed, where a signal handler can reach them without allocating: the
// digits' file and the JSON's.
constexpr int kSlots = 4;
char g_pending[kSlots][PATH_MAX];
std::atomic<bool> g_pendingUsed[kSlots];

int Claim(const std::string& path) {
  if (path.size() >= PATH_MAX) {
    return -1;
  }
  for (int i = 0; i < kSlots; ++i) {
    if (!g_pendingUsed[i].load()) {
      std::memcpy(g_pending[i], path.c_str(), path.size() + 1);
      g_pendingUsed[i].store(true);
      return i;
    }
  }
  return -1;
}

void Release(int slot) {
  if (slot >= 0) {
    g_pendingUsed[slot].store(false);
  }
}

// The mode a new file gets here: 0666 less the umask, which is read by setting it back at once.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

ReplacedFile::~ReplacedFile() {
  Discard();
}

int ReplacedFile::Open(const std::string& path) {
  // The target of a link, so that the link stays; a path that does not exist yet stays as it is.
  char resolved[PATH_MAX];
  target_ = ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
  struct stat existing {};
  const bool exists = ::stat(target_.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    return fd_ < 0 ? errno : 0;
  }
  const std::size_t slash = target_.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target_ : target_.substr(slash + 1);
  temporary_ = folder + "." + name + ".XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int error = errno;
    temporary_.clear();
    return error;
  }
  slot_ = Claim(temporary_);
  if (::fchmod(fd_, exists ? existing.st_mode & 07777 : NewFileMode()) != 0) {
    const int error = errno;
    Discard();
    return error;
  }
  return 0;
}

int ReplacedFile::Commit() {
  if (temporary_.empty()) {
    // Written in place: a device or a pipe.
    const int error = ::close(fd_) != 0 && errno != EINTR ? errno : 0;
    fd_ = -1;
    return error;
  }
  int error = 0;
  if (::fsync(fd_) != 0) {
    error = errno;
  }
  if (::close(fd_) != 0 && error == 0 && errno != EINTR) {
    error = errno;
  }
  fd_ = -1;
  if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    Discard();
    return error;
  }
  Release(slot_);
  slot_ = -1;
  temporary_.clear();
  return 0;
}

void ReplacedFile::Discard() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  Release(slot_);
  slot_ = -1;
}

void RemovePendingFiles() {
  for (int i = 0; i < kSlots; ++i) {
    if (g_pendingUsed[i].load()) {
      ::unlink(g_pending[i]);
    }
  }
}

}  // namespace vellomar
