#include "cli/WriteAll.h"

#include <poll.h>
#include <sys/uio.h>

#include <cerrno>
#include <vector>

namespace vellomar {

int WriteAll(int fd, std::initializer_list<std::string_view> parts) {
  std::vector<iovec> pending;
  for (const std::string_view part : parts) {
    if (!part.empty()) {
      pending.push_back({const_cast<char*>(part.data()), part.size()});
    }
  }
  std::size_t first = 0;
  while (first < pending.size()) {
    const ssize_t written = ::writev(fd, &pending[first], static_cast<int>(pending.size() - first));
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd waitFor{fd, POLLOUT, 0};
        if (::poll(&waitFor, 1, -1) < 0 && errno != EINTR) {
          return errno;
        }
        continue;
      }
      return errno;
    }
    if (written == 0) {
      // No progress on a non-empty request would loop forever.
      return EIO;
    }
    // Drop what was written: whole parts first, then the front of a partly written one.
    auto left = static_cast<std::size_t>(written);
    while (left > 0 && left >= pending[first].iov_len) {
      left -= pending[first].iov_len;
      ++first;
    }
    if (left > 0) {
      pending[first].iov_base = static_cast<char*>(pending[first].iov_base) + left;
      pending[first].iov_len -= left;
    }
  }
  return 0;
}

}  // namespace vellomar
