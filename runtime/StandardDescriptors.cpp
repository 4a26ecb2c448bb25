#include "runtime/StandardDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vellomar {

ClosedStandardDescriptors OpenClosedStandardDescriptors() {
  ClosedStandardDescriptors closed;
  bool* const flags[] = {&closed.in, &closed.out, &closed.err};
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
      continue;
    }
    *flags[fd] = true;
    // The lowest free number is fd itself, the ones below it being open by now.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
  return closed;
}

}  // namespace vellomar
