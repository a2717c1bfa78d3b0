#pragma once
// How often this process has changed each table file, counted by device and inode, so
// that what was derived from a table can tell later whether the table is as it was.

#include <compare>
#include <cstdint>

namespace platform::change_counts {

struct FileId {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};

// The file behind an open descriptor; all zero when it cannot be told.
FileId id_of(int fd);
// The count of a file: it starts at 0 and its address stays the same for the whole run.
uint64_t& counter(FileId file);

}  // namespace platform::change_counts
