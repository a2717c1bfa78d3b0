#include "platform/runtime/exclusive_folder.h"

#include <cerrno>

#include "platform/core/temp_file.h"

namespace platform {

void ExclusiveFolder::take() {
  if (taken_) return;
  taken_ = true;
  // A folder that cannot be opened or locked (a file system without locks) is used
  // unlocked, as tables are there.
  if (base_.open(".", OpenMode::kFolder, folder_) == 0 && folder_->lock() == EWOULDBLOCK) {
    console_.print_line(kFolderTakenMessage);
    folder_->wait_for_lock();
  }
  remove_stale_temp_files(base_, "");
}

void ExclusiveFolder::release() {
  folder_.reset();  // closing the folder ends the lock
  taken_ = false;
}

int ExclusiveFolder::open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) {
  take();
  return base_.open(path, mode, file);
}

int ExclusiveFolder::create_unnamed(const std::string& folder, std::unique_ptr<File>& file) {
  take();
  return base_.create_unnamed(folder, file);
}

int ExclusiveFolder::rename(const std::string& from, const std::string& to) {
  take();
  return base_.rename(from, to);
}

int ExclusiveFolder::remove(const std::string& path) {
  take();
  return base_.remove(path);
}

int ExclusiveFolder::list(const std::string& folder, std::vector<std::string>& names) {
  take();
  return base_.list(folder, names);
}

int ExclusiveFolder::sync_folder(const std::string& folder) {
  take();
  return base_.sync_folder(folder);
}

int ExclusiveFolder::status(const std::string& path, FileStatus& status) {
  take();
  return base_.status(path, status);
}

}  // namespace platform
