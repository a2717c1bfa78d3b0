#pragma once
// One run at a time in a folder. A file system that hands every operation to another
// and, before the first of them, takes the current folder for this run: a lock on the
// open folder itself, which leaves no file behind and ends with the process however it
// ends. A run that finds the folder taken says so on the console and waits; only once
// it holds the folder does it remove what killed runs left there.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console/console.h"
#include "platform/core/file_system.h"

namespace platform {

// What a run that waits for the folder shows.
inline constexpr std::string_view kFolderTakenMessage =
    "Another run of lexomat is at work in this folder; this run waits for it to end.";

class ExclusiveFolder final : public FileSystem {
 public:
  ExclusiveFolder(FileSystem& base, Console& console) : base_(base), console_(console) {}
  ~ExclusiveFolder() override = default;

  // Lets the folder go, for the next run; a later operation takes it again.
  void release();

  int open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) override;
  int create_unnamed(const std::string& folder, std::unique_ptr<File>& file) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int list(const std::string& folder, std::vector<std::string>& names) override;
  int sync_folder(const std::string& folder) override;
  int status(const std::string& path, FileStatus& status) override;
  long process() override { return base_.process(); }
  bool process_running(long pid) override { return base_.process_running(pid); }
  bool unfinished(const std::string& path) override { return base_.unfinished(path); }

 private:
  void take();

  FileSystem& base_;
  Console& console_;
  std::unique_ptr<File> folder_;
  bool taken_ = false;
};

}  // namespace platform
