/*
 * Turns the single, possibly short reads and writes of a File into whole ones, and buffers
 * sequential output and input on top of them. OutFile and InFile keep their own offset into the
 * file. Every failure becomes input/output Failure 102 naming `name`.
 */
#include "platform/core/file_io.h"

#include <algorithm>
#include <cstring>

#include "platform/core/failure.h"

namespace platform {

size_t read_at(File& file, uint64_t offset, char* out, size_t size, const std::string& name) {
  size_t total = 0;
  while (total < size) {
    size_t done = 0;
    // One read may return fewer bytes than asked, so the loop asks again from where it stopped. A
    // read of 0 bytes means the end of the file, and the count so far is returned.
    if (file.read(offset + total, out + total, size - total, done) != 0) throw io_failure(kErrorReadWrite, name);
    if (done == 0) break;
    total += done;
  }
  return total;
}

void write_all(File& file, uint64_t offset, std::string_view data, const std::string& name) {
  while (!data.empty()) {
    size_t done = 0;
    // A write that takes no bytes would loop forever, so it fails like an error code does.
    if (file.write(offset, data.data(), data.size(), done) != 0 || done == 0) throw io_failure(kErrorReadWrite, name);
    data.remove_prefix(done);
    offset += done;
  }
}

OutFile::OutFile(File& file, const std::string& name, size_t buffer_size)
    : file_(file), name_(name), capacity_(buffer_size) {
  buffer_.reserve(capacity_);
}

void OutFile::write(std::string_view bytes) {
  // When the new bytes would pass the buffer's capacity, the buffer is flushed first. Bytes longer
  // than the whole buffer then go straight to the file. With capacity 4096 and 4000 buffered, 200
  // bytes flush the 4000 and are buffered; 5000 bytes flush and are written directly.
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
  write_all(file_, written_, buffer_, name_);
  written_ += buffer_.size();
  buffer_.clear();
}

void OutFile::write_at(uint64_t offset, std::string_view bytes) {
  flush();
  write_all(file_, offset, bytes, name_);
  // Writing back inside what was already written, such as a header, leaves the end where it was.
  written_ = std::max<uint64_t>(written_, offset + bytes.size());
}

InFile::InFile(File& file, const std::string& name, size_t buffer_size)
    : file_(file), name_(name), buffer_(std::max<size_t>(buffer_size, 1), '\0') {}

bool InFile::fill() {
  size_t done = 0;
  if (file_.read(offset_, buffer_.data(), buffer_.size(), done) != 0) throw io_failure(kErrorReadWrite, name_);
  offset_ += done;
  pos_ = 0;
  end_ = done;
  return done > 0;
}

void InFile::fail_short() const { throw io_failure(kErrorReadWrite, name_); }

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

}  // namespace platform
