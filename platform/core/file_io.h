#pragma once
// Whole reads and writes on a File, and buffered sequential files on top of them.
// Every failure becomes a Failure that names the file the work is for (`name`),
// which need not be the file at hand (a temporary one, say).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/file_system.h"

namespace platform {

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
size_t read_at(File& file, uint64_t offset, char* out, size_t size, const std::string& name);
// Writes all of `data` at `offset`; a write that makes no progress (no room left) is
// a failure.
void write_all(File& file, uint64_t offset, std::string_view data, const std::string& name);

// Writes a file from its start through a buffer.
class OutFile {
 public:
  OutFile(File& file, const std::string& name, size_t buffer_size);
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  void write(std::string_view bytes);
  void write_at(uint64_t offset, std::string_view bytes);  // flushes first
  uint64_t offset() const { return written_ + buffer_.size(); }
  void flush();

 private:
  File& file_;
  std::string name_;
  size_t capacity_;
  std::string buffer_;
  uint64_t written_ = 0;
};

// Reads a file from its start through a buffer.
class InFile {
 public:
  InFile(File& file, const std::string& name, size_t buffer_size);
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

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
  File& file_;
  std::string name_;
  std::string buffer_;
  uint64_t offset_ = 0;  // of the end of the buffered bytes
  size_t pos_ = 0;
  size_t end_ = 0;
};

}  // namespace platform
