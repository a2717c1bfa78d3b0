#pragma once
// Buffered file access for the index unit through POSIX descriptors. Every failure
// becomes a Failure that names the index file the work is for, not the file at hand.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::index_io {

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

}  // namespace platform::index_io
