#pragma once
// File access through POSIX descriptors: whole reads and writes at an offset, and
// buffered sequential files. Every failure becomes a Failure that names the file the
// work is for (`name`), which need not be the file at hand (a temporary one, say).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Writes all of `data` at `offset`; a short write (no room left) is a failure.
void write_all(int fd, const char* data, size_t size, uint64_t offset, const std::string& name);
// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
size_t read_some(int fd, char* data, size_t size, uint64_t offset, const std::string& name);
// Reads exactly `size` bytes: a file shorter than that is a failure.
void read_all(int fd, char* data, size_t size, uint64_t offset, const std::string& name);

// Writes a new file from the start; create() truncates.
class OutFile {
 public:
  OutFile(const std::string& path, const std::string& name, size_t buffer_size);
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  void write(std::string_view bytes);
  void write_at(uint64_t offset, std::string_view bytes);  // flushes first
  uint64_t offset() const { return written_ + buffer_.size(); }
  void finish();  // flushes and closes; a failure here is a failed write

 private:
  void flush();
  [[noreturn]] void fail() const;
  std::string name_;
  int fd_ = -1;
  size_t capacity_;
  std::string buffer_;
  uint64_t written_ = 0;
};

// Reads a file sequentially through a buffer.
class InFile {
 public:
  InFile(const std::string& path, const std::string& name, size_t buffer_size);
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;
  ~InFile();

  bool at_end() { return pos_ == end_ && !fill(); }
  char byte() {
    if (pos_ == end_ && !fill()) fail_short();
    return buffer_[pos_++];
  }
  void read(char* out, size_t n);
  // The bytes buffered and not yet taken, read ahead when there are none; empty at
  // the end of the file. skip() takes `n` of them.
  std::string_view chunk() {
    if (pos_ == end_ && !fill()) return {};
    return std::string_view(buffer_).substr(pos_, end_ - pos_);
  }
  void skip(size_t n) { pos_ += n; }
  uint64_t varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      auto b = static_cast<unsigned char>(byte());
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (b < 0x80) break;
    }
    return v;
  }

 private:
  bool fill();
  [[noreturn]] void fail_short() const;
  std::string name_;
  int fd_ = -1;
  std::string buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
};

// Reads exactly `size` bytes at `offset`; false when the file is shorter. Throws on
// an I/O error.
bool read_at(int fd, uint64_t offset, char* out, size_t size, const std::string& name);

}  // namespace platform
