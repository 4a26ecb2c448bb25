#pragma once

#include <initializer_list>
#include <string_view>

namespace vellomar {

// Writes the parts to fd one after the other as one stream of writev calls, going on after partial writes,
// interruptions (EINTR) and a full non-blocking descriptor (EAGAIN, waited out with poll). Returns 0 when
// every byte is written, otherwise the errno of the failure.
int WriteAll(int fd, std::initializer_list<std::string_view> parts);

}  // namespace vellomar
