#include "platform/core/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/failure.h"

namespace platform {

void write_all(int fd, const char* data, size_t size, uint64_t offset, const std::string& name) {
  while (size > 0) {
    ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw io_failure(kErrorWrite, name);  // 0 without an error: no room left
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
}

size_t read_some(int fd, char* data, size_t size, uint64_t offset, const std::string& name) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw io_failure(kErrorWrite, name);
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

void read_all(int fd, char* data, size_t size, uint64_t offset, const std::string& name) {
  if (read_some(fd, data, size, offset, name) != size) throw io_failure(kErrorWrite, name);
}


OutFile::OutFile(const std::string& path, const std::string& name, size_t buffer_size)
    : name_(name), capacity_(buffer_size) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) throw io_failure(kErrorOpen, name_);
  buffer_.reserve(capacity_);
}

OutFile::~OutFile() {
  if (fd_ >= 0) ::close(fd_);
}

void OutFile::fail() const { throw io_failure(kErrorWrite, name_); }

void OutFile::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > capacity_) {
    flush();
    if (bytes.size() > capacity_) {
      write_at(written_, bytes);
      return;
    }
  }
  buffer_.append(bytes);
}

void OutFile::flush() {
  write_all(fd_, buffer_.data(), buffer_.size(), written_, name_);
  written_ += buffer_.size();
  buffer_.clear();
}

void OutFile::write_at(uint64_t offset, std::string_view bytes) {
  flush();
  write_all(fd_, bytes.data(), bytes.size(), offset, name_);
  if (offset + bytes.size() > written_) written_ = offset + bytes.size();
}

void OutFile::finish() {
  flush();
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) fail();
}

InFile::InFile(const std::string& path, const std::string& name, size_t buffer_size)
    : name_(name), buffer_(buffer_size, '\0') {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) throw io_failure(kErrorOpen, name_);
}

InFile::~InFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool InFile::fill() {
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw io_failure(kErrorWrite, name_);
    pos_ = 0;
    end_ = static_cast<size_t>(n);
    return n > 0;
  }
}

void InFile::fail_short() const { throw io_failure(kErrorWrite, name_); }

void InFile::read(char* out, size_t n) {
  while (n > 0) {
    if (pos_ == end_ && !fill()) fail_short();
    size_t take = std::min(n, end_ - pos_);
    std::memcpy(out, buffer_.data() + pos_, take);
    pos_ += take;
    out += take;
    n -= take;
  }
}

bool read_at(int fd, uint64_t offset, char* out, size_t size, const std::string& name) {
  return read_some(fd, out, size, offset, name) == size;
}

}  // namespace platform
