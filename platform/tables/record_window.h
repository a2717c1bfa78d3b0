#pragma once
// The records of an open table held in memory: a window of consecutive records, read
// a whole window at a time while a walk goes on where it left off, with the changed
// and appended ones written back as one range before it moves.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/file_system.h"

namespace platform {

class RecordWindow {
 public:
  // Records of `record_length` bytes stored from `header_length` on in a file whose
  // failures name `name`.
  RecordWindow(std::string name, uint32_t header_length, uint32_t record_length);

  // The most records it holds at once.
  size_t capacity() const { return capacity_; }

  // Stored record `recno` of `count`, read from `file` first when it is not held.
  // Valid until the window moves.
  char* record(File& file, uint32_t recno, uint32_t count) {
    if (!holds(recno)) bring_in(file, recno, count);
    return slot(recno - first_);
  }
  // As record(), and the record is written back with the window.
  char* record_for_change(File& file, uint32_t recno, uint32_t count) {
    char* record = this->record(file, recno, count);
    mark_dirty(recno - first_);
    return record;
  }
  // Room for record `recno`, the one after the last stored, which the caller fills;
  // it reaches `file` with the window.
  char* append(File& file, uint32_t recno) {
    bool extends = first_ != 0 && first_ + size_ == recno && size_ < capacity_;
    if (!extends) start_at(file, recno);
    hold(size_ + 1);
    size_t index = size_++;
    mark_dirty(index);
    return slot(index);
  }
  // Writes the changed and appended records to `file`.
  void flush(File& file);
  // Forgets every record held, written or not: the file no longer holds them.
  void drop();
  // Reads `size` stored records from `first` on into `out`, past the window.
  void read_records(File& file, uint32_t first, size_t size, char* out) const;

 private:
  bool holds(uint32_t recno) const { return first_ != 0 && recno >= first_ && recno - first_ < size_; }
  char* slot(size_t index) { return records_.data() + index * record_length_; }
  void mark_dirty(size_t index) {
    dirty_from_ = std::min(dirty_from_, index);
    dirty_to_ = std::max(dirty_to_, index + 1);
  }
  // Room for `records` records; it grows by doubling up to the capacity, so that a
  // small table never pays for a whole window.
  void hold(size_t records) {
    if (records_.size() < records * record_length_) grow(records);
  }
  void grow(size_t records);
  void bring_in(File& file, uint32_t recno, uint32_t count);
  void load(File& file, uint32_t first, size_t wanted, uint32_t count);
  void start_at(File& file, uint32_t recno);

  std::string name_;
  uint32_t header_length_;
  uint32_t record_length_;
  size_t capacity_;
  // Records first_ .. first_ + size_ - 1, with the dirty ones in [dirty_from_, dirty_to_).
  std::vector<char> records_;
  uint32_t first_ = 0;  // 0: empty
  uint32_t size_ = 0;
  size_t dirty_from_ = SIZE_MAX;
  size_t dirty_to_ = 0;
  int streak_ = 0;  // single records read one after another
};

}  // namespace platform
