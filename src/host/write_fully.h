// Writing all of a buffer to a descriptor that may take it in parts (a pty,
// a pipe) or be interrupted by a signal.
#pragma once

#include <cstddef>
#include <string_view>

namespace host {

// Writes `n` bytes from `p` to `fd`, again after each part and each EINTR;
// false once a write fails or writes nothing. Only write(2): safe in a
// signal handler and between fork and exec.
bool WriteFully(int fd, const char* p, size_t n);
inline bool WriteFully(int fd, std::string_view s) { return WriteFully(fd, s.data(), s.size()); }

}  // namespace host
