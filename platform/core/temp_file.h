#pragma once
// Temporary files beside the file they are for. Where the file system allows, a
// temporary file has no name and vanishes with the process whatever ends it; else it
// is created under a fresh name that nothing else can have taken. publish() puts it
// under its final name in one step, so that a file comes into place whole or not at all.

#include <memory>
#include <string>

#include "platform/core/file_system.h"

namespace platform {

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
  // naming `name`, and leaves `path` as it was.
  std::unique_ptr<File> publish(const std::string& path);

 private:
  FileSystem& fs_;
  std::string name_;
  std::unique_ptr<File> file_;
  std::string path_;  // empty while the file has no name
};

// Removes the temporary files in `folder` whose process is gone: what a run that was
// killed left behind. `folder` is "" for the current folder.
void remove_stale_temp_files(FileSystem& fs, const std::string& folder);

}  // namespace platform
