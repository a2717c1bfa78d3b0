/*
 * Gives each file, known by device and inode, one counter that lives for the whole process.
 */
#include "platform/tables/change_counts.h"

#include <sys/stat.h>

#include <map>

namespace platform::change_counts {

FileId id_of(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return {};
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

uint64_t& counter(FileId file) {
  static std::map<FileId, uint64_t> counts;  // nodes never move
  return counts[file];
}

}  // namespace platform::change_counts
