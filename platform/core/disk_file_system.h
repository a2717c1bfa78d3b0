#pragma once
// The file system on disk: the only code that makes file system calls. It keeps the
// names of the files this process created for itself (new files, linked unnamed
// files) until they are renamed into place or removed, so that any way out of the
// process can remove what a run left unfinished.

#include "platform/core/file_system.h"

namespace platform {

class DiskFileSystem final : public FileSystem {
 public:
  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;
  int create_unnamed(const std::string& folder, std::unique_ptr<File>& file) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int list(const std::string& folder, std::vector<std::string>& names) override;
  int sync_folder(const std::string& folder) override;
  int status(const std::string& path, FileStatus& status) override;
  long process() override;
  bool process_running(long pid) override;
  bool unfinished(const std::string& path) override;

  // Removes every file this process created under a name and has neither renamed nor
  // removed. Async-signal-safe: it only calls unlink().
  static void remove_unfinished() noexcept;
};

// The one disk file system of the process.
FileSystem& disk_file_system();

}  // namespace platform
