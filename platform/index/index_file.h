#pragma once
// Index files: an ordering of one table's records by a fixed-length key, kept in a
// file of the platform's own format (extension ".lxi"). Keys compare as unsigned
// bytes, equal keys by ascending record number. Builds run in bounded memory at any
// size; while open, the index follows appended records and changed keys.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/file_system.h"
#include "platform/index/index_key.h"

namespace platform {

constexpr const char* kIndexExtension = ".lxi";
constexpr size_t kDefaultIndexMemory = size_t{64} << 20;


class IndexFile {
 public:
  // Called for record numbers 1..record_count in ascending order; sets `key` to
  // exactly spec.key_length bytes.
  using KeySource = std::function<void(uint32_t recno, std::string& key)>;

  // Builds the index over every record and writes it to `path` (into a temporary file
  // that then replaces whatever `path` names). The new index is open.
  static std::unique_ptr<IndexFile> build(FileSystem& fs, const std::string& path, const IndexKey& spec,
                                          uint32_t record_count, const KeySource& key_of,
                                          size_t memory_budget = kDefaultIndexMemory);
  // Opens an index file that an earlier build wrote. The changes followed while it is
  // open stay in memory up to `memory_budget`; past it the file is rewritten.
  static std::unique_ptr<IndexFile> open(FileSystem& fs, const std::string& path,
                                         size_t memory_budget = kDefaultIndexMemory);

  IndexFile(const IndexFile&) = delete;
  IndexFile& operator=(const IndexFile&) = delete;
  ~IndexFile();  // closes; errors on the way are swallowed, so call close() first

  const IndexKey& index_key() const;
  uint64_t entry_count() const;

  // The cursor, in index order. Each returns the record number it lands on, or 0
  // when it passes the last entry (the end of the table).
  uint32_t first();
  uint32_t next();
  // The first entry whose key begins with `prefix`; 0 (at the end) when none does.
  uint32_t seek(std::string_view prefix);
  // The full key of the entry that first(), next() or seek() landed on; empty at
  // the end. Valid until the index moves or changes.
  std::string_view key() const;
  // Puts the cursor on the entry of (key, recno), so that next() goes on from it.
  void locate(std::string_view key, uint32_t recno);

  // Following the table.
  void insert(std::string_view key, uint32_t recno);
  void update(uint32_t recno, std::string_view old_key, std::string_view new_key);

  // Writes the changes, whole or not at all, and closes.
  void close();

 private:
  class Impl;
  explicit IndexFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
