#include "platform/console/descriptor_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void write_to(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

int open_controlling_terminal() { return ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); }

void close_descriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

}  // namespace platform
