#pragma once
// Temporary files beside the file they are for. Where the file system allows, a
// temporary file has no name and vanishes with the process whatever ends it; else it
// is created under a fresh name that nothing else can have taken. publish() puts it
// under its final name in one step, so that a file comes into place whole or not at all.
// A temporary name is the final name with the program's mark, the process number and
// 16 lower-case hexadecimal digits: "words.dbf.lexomat-1234-5f3a9c01d2e4b6a8.tmp"; the
// final name is cut where the whole would pass the folder's limit of 255 bytes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/file_system.h"

namespace platform {

// How far a published file is kept: against any end of the process, or also against
// a power loss (its data synced before the rename, the folder's names after it).
enum class Durability { kProcessEnd, kPowerLoss };

class TempFile {
 public:
  // A new empty file in the folder of `near`; a failure is input/output Failure 101
  // naming `name`.
  TempFile(FileSystem& fs, const std::string& near, const std::string& name);
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();  // an unpublished file is removed

  File& file() { return *file_; }
  // Replaces whatever `path` names (a file, or a link itself: never its target) with
  // this file and hands the open file over. A failure is input/output Failure 102
  // naming `name`, and leaves `path` as it was; except that when the folder cannot be
  // synced after the rename, the file is in place but reported as not kept.
  std::unique_ptr<File> publish(const std::string& path, Durability durability = Durability::kProcessEnd);

 private:
  FileSystem& fs_;
  std::string name_;
  std::unique_ptr<File> file_;
  std::string path_;  // empty while the file has no name
};

// The process number in a name of exactly the temporary-name format; nullopt for any
// other name, which is never the program's to remove.
std::optional<long> temp_name_process(std::string_view name);

// Removes the temporary files in `folder` whose process is gone: what a run that was
// killed left behind. `folder` is "" for the current folder.
void remove_stale_temp_files(FileSystem& fs, const std::string& folder);

}  // namespace platform
