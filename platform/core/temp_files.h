#pragma once
// The platform's temporary files, registered while they exist so that every way
// out of the process (normal end, abort, a signal) can remove them.

#include <string>

namespace platform::temp_files {

// Registers `path`; call before the file is created.
void add(const std::string& path);
// Unregisters `path` after it was removed or renamed into place.
void forget(const std::string& path);
// Removes every registered file. Async-signal-safe: only unlink() is called.
void remove_all() noexcept;

// A name for a new temporary file beside `near` (a path in the folder where it
// belongs), unique within this process, e.g. "words.lxi.1234.5.tmp". It is registered.
std::string make_name(const std::string& near);

// Owns one temporary file: removes and unregisters it when destroyed.
class TempFile {
 public:
  explicit TempFile(const std::string& near) : path_(make_name(near)) {}
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile();
  const std::string& path() const { return path_; }
  // The file was renamed into place: nothing to remove.
  void release();

 private:
  std::string path_;
  bool released_ = false;
};

}  // namespace platform::temp_files
