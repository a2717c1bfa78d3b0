#pragma once
// Bytes to and from the descriptors a console works on: standard input and output,
// or the process's terminal.

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace platform {

// Reads what is there, up to `size` bytes, again after a signal that returns: the
// count, 0 at the end of the input, -1 with errno set on an error.
ssize_t read_from(int fd, char* out, size_t size) noexcept;

// Writes all of `bytes`. A reader that has gone (a terminal hung up, a closed pipe)
// ends the writing silently: nothing more can be shown. Async-signal-safe.
void write_to(int fd, std::string_view bytes) noexcept;

// The process's controlling terminal, opened for reading and writing; -1 when it has
// none.
int open_controlling_terminal();

// Opens each of standard input, output and error that is closed on /dev/null. Call
// it before any other file is opened: else the first file opened takes the number of
// a closed one, and what is printed or read there lands in that file.
void open_missing_standard_descriptors() noexcept;
void close_descriptor(int fd);

}  // namespace platform
