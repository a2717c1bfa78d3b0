#pragma once
// The one way the runtime reaches the file system. Every file operation goes through
// a FileSystem: the disk implementation is the only code that makes the system calls,
// and tests wrap it to make any operation fail. Each operation returns 0 or an errno
// value; turning that into a report belongs to the callers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

struct FileStatus {
  enum class Type { kRegular, kDirectory, kLink, kOther };
  Type type = Type::kOther;
  uint64_t size = 0;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modified_ns = 0;
  uint32_t mode = 0;  // permission bits
  bool operator==(const FileStatus&) const = default;
  // The same file, under whatever name: device and inode.
  bool same_file(const FileStatus& other) const { return device == other.device && inode == other.inode; }
};

// An open file. Closing it (or destroying it) releases its lock; an unnamed file that
// was never linked vanishes then.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  virtual ~File() = default;

  // One read at `offset`: `done` may come short of `size`, and is 0 at the end.
  virtual int read(uint64_t offset, char* out, size_t size, size_t& done) = 0;
  // One write at `offset`: `done` may come short of `size`.
  virtual int write(uint64_t offset, const char* data, size_t size, size_t& done) = 0;
  virtual int truncate(uint64_t size) = 0;
  // Puts the file's data on the disk itself, so that it survives a power loss. A file
  // that cannot be synced (a device) gives 0: there is nothing to keep.
  virtual int sync() = 0;
  // Exclusive use, also against other processes, without waiting: EWOULDBLOCK when
  // another holds the file. A file system without locks gives 0.
  virtual int lock() = 0;
  // The same, waiting for as long as another holds the file.
  virtual int wait_for_lock() = 0;
  // What the file is, its size among it.
  virtual int status(FileStatus& status) = 0;
  // Gives a file made by create_unnamed() the name `path`; EEXIST when the name is taken.
  virtual int link(const std::string& path) = 0;
  virtual int close() = 0;
};

enum class OpenMode {
  kRead,         // an existing file, read only; a link is followed (the user's own text)
  kReadWrite,    // an existing file, never through a link
  kCreateNew,    // a new file that must not exist yet, never through a link
  kFolder,       // a folder itself, read only: to be locked, never read or written
};

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  virtual int open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) = 0;
  // A file without a name in `folder`, to be given one by link(); EOPNOTSUPP (or
  // another error) where the file system has no such files.
  virtual int create_unnamed(const std::string& folder, std::unique_ptr<File>& file) = 0;
  // Replaces whatever `to` names (a file, or a link itself) in one step.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  // Removes a name; a link is removed, not its target.
  virtual int remove(const std::string& path) = 0;
  // The names in `folder`, "." and ".." left out, in no particular order.
  virtual int list(const std::string& folder, std::vector<std::string>& names) = 0;
  // Puts the names in `folder` ("" for the current one) on the disk itself, so that a
  // rename survives a power loss. A file system that cannot sync a folder gives 0.
  virtual int sync_folder(const std::string& folder) = 0;
  // The name itself: a link is reported as a link.
  virtual int status(const std::string& path, FileStatus& status) = 0;

  // The process whose files these are, and whether another is running (one of another
  // user's counts): a temporary name carries its process's number.
  virtual long process() = 0;
  virtual bool process_running(long pid) = 0;
  // Whether `path` is a file this process made under a name of its own (a new file, a
  // linked unnamed one) and has neither renamed nor removed: its work not yet done.
  virtual bool unfinished(const std::string& path) = 0;
};

}  // namespace platform
