#pragma once
// Sorting index entries in bounded memory: runs that fit the budget are sorted in
// memory and spilled to temporary files beside the index, then merged.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <cstddef>

#include "platform/core/file_system.h"
#include "platform/core/temp_file.h"

namespace platform::external_sort {

// Entries in index order: keys without their trailing blanks, then record numbers.
class SortedEntries {
 public:
  virtual ~SortedEntries() = default;
  // The next entry; the key stays valid until the next call. False at the end.
  virtual bool next(std::string_view& trimmed_key, uint32_t& recno) = 0;
};

class KeySorter {
 public:
  // Temporary files go beside `path`; failures name it. `expected` sizes the buffer.
  // Where memory or threads are short, the sort makes do with less.
  KeySorter(FileSystem& fs, const std::string& path, size_t memory_budget, uint64_t expected, int key_length);
  KeySorter(const KeySorter&) = delete;
  KeySorter& operator=(const KeySorter&) = delete;
  ~KeySorter();

  void add(std::string_view trimmed_key, uint32_t recno);
  // All entries added, in order. Call once, after the last add().
  SortedEntries& finish();

  struct Entry;

 private:
  using Chunk = std::pair<size_t, size_t>;  // [first, second) of the buffer's entries
  class MemoryEntries;
  class RunMerge;
  void allocate();
  void sort_buffer();
  void spill();
  std::unique_ptr<TempFile> merge(std::vector<std::unique_ptr<TempFile>> runs);
  // Writes the entries of `source`, in order, to a new run file.
  std::unique_ptr<TempFile> write_run(SortedEntries& source, size_t buffer_size);

  FileSystem& fs_;
  std::string path_;
  size_t budget_;
  // Entries from the front, the bytes of long keys from the back.
  std::unique_ptr<std::byte[]> buffer_;
  // The entries, in storage that a byte array provides.
  Entry* entries();
  size_t capacity_ = 0;   // bytes
  size_t min_capacity_ = 0;
  size_t entries_ = 0;    // from the front
  size_t tail_bytes_ = 0; // from the back: the key bytes past the first sixteen (the head)
  std::vector<Chunk> chunks_;  // sorted each
  std::vector<std::unique_ptr<TempFile>> runs_;
  std::unique_ptr<SortedEntries> result_;
};

}  // namespace platform::external_sort
