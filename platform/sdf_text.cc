/*
 * Reads and writes SDF text files line by line through a raw descriptor and a buffer of 1 MiB
 * each. The reader splits on '\n', cuts a line longer than its limit into pieces of that size, and
 * strips trailing '\r', '\n' and '\x1A' bytes and everything from the first NUL. The writer adds
 * each line with CR LF to its buffer and writes the buffer out when the next line would not fit,
 * or on close(); the destructor closes too but drops any failure.
 */
#include "platform/sdf_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace platform {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\x1A'; }

}  // namespace

class SdfReader::Impl {
 public:
  Impl(int fd, std::string name, size_t limit)
      : fd_(fd), name_(std::move(name)), limit_(std::max<size_t>(limit, 1)), buffer_(kBufferBytes) {}
  ~Impl() { ::close(fd_); }

  bool next(std::string& text) {
    text.clear();
    bool line_fed = false;
    // Stops at the first '\n', at limit bytes or at the end of the file; with limit 4, "abcdef\n"
    // comes back as "abcd" and then "ef".
    while (!line_fed && text.size() < limit_) {
      if (pos_ == end_ && !refill()) break;
      // The search is bounded by the room left under the limit, so a '\n' beyond it belongs to the
      // next piece.
      size_t span = std::min(end_ - pos_, limit_ - text.size());
      const char* from = buffer_.data() + pos_;
      const void* feed = std::memchr(from, '\n', span);
      if (feed != nullptr) {
        span = static_cast<size_t>(static_cast<const char*>(feed) - from) + 1;
        line_fed = true;
      }
      text.append(from, span);
      pos_ += span;
    }
    if (text.empty()) return false;  // only the end of the file yields an empty read
    size_t end = text.size();
    while (end > 0 && is_line_end(text[end - 1])) --end;
    text.resize(end);
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return true;
  }

 private:
  bool refill() {
    for (;;) {
      ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      // Interrupted reads are tried again; a read of 0 bytes is the end of the file and makes
      // refill return false.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw io_failure(kErrorWrite, name_);
      pos_ = 0;
      end_ = static_cast<size_t>(n);
      return n > 0;
    }
  }

  int fd_;
  std::string name_;
  size_t limit_;
  std::vector<char> buffer_;
  size_t pos_ = 0, end_ = 0;
};

SdfReader::SdfReader(const std::string& path, const std::string& name, size_t limit) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw io_failure(kErrorOpen, name);
  impl_ = std::make_unique<Impl>(fd, name, limit);
}

SdfReader::~SdfReader() = default;

bool SdfReader::next(std::string& text) { return impl_->next(text); }

// The record, two bytes more per field and 1023 beyond: 100 bytes and 5 fields give 1133.
size_t sdf_read_limit(size_t record_length, size_t field_count) { return record_length + 2 * field_count + 1023; }

class SdfWriter::Impl {
 public:
  Impl(int fd, std::string name) : fd_(fd), name_(std::move(name)) { buffer_.reserve(kBufferBytes); }
  ~Impl() {
    if (fd_ >= 0) ::close(fd_);
  }

  void write_line(std::string_view line) {
    need_open();
    // A line that would not fit with its CR LF sends the buffer out first, so lines keep their
    // order.
    if (buffer_.size() + line.size() + 2 > kBufferBytes) drain();
    // A line too long even for an empty buffer is written directly instead of being copied.
    if (line.size() + 2 > kBufferBytes) {
      write_out(line);
      write_out("\r\n");
      return;
    }
    buffer_.append(line);
    buffer_.append("\r\n");
  }

  void close() {
    if (fd_ < 0) return;
    drain();
    // fd_ becomes -1 before the close, so a second close or the destructor does nothing; an EINTR
    // from close is not counted as failure.
    int fd = std::exchange(fd_, -1);
    if (::close(fd) != 0 && errno != EINTR) throw io_failure(kErrorWrite, name_);
  }

 private:
  void need_open() const {
    // Writing after close() fails with the file's name.
    if (fd_ < 0) throw io_failure(kErrorWrite, name_);
  }

  void drain() {
    // The buffer is emptied before the write, so bytes of a failed write are not written again
    // later.
    std::string pending = std::exchange(buffer_, std::string());
    buffer_.reserve(kBufferBytes);
    write_out(pending);
  }

  void write_out(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      // A write of 0 bytes counts as failure, so the loop cannot spin.
      if (n <= 0) throw io_failure(kErrorWrite, name_);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }

  int fd_;
  std::string name_;
  std::string buffer_;
};

SdfWriter::SdfWriter(const std::string& path, const std::string& name) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw io_failure(kErrorOpen, name);
  impl_ = std::make_unique<Impl>(fd, name);
}

SdfWriter::~SdfWriter() {
  try {
    impl_->close();
  } catch (...) {
    // Swallowed: callers that care call close() first.
  }
}

void SdfWriter::write_line(std::string_view line) { impl_->write_line(line); }

void SdfWriter::close() { impl_->close(); }

}  // namespace platform
