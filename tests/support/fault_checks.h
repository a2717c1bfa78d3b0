#pragma once
// What the fault tests check after a run that failed: the folder holds no temporary
// file, no table whose header claims records the file lacks, no index that does not
// open; the user's files keep their bytes. And a way to make a file undeletable.

#include <string>
#include <vector>
#include <map>

namespace testing_support {

// Every finding in `folder`, one line each; empty when the folder is sound.
// Files named in `skip` are the test's own and are not checked.
std::vector<std::string> folder_faults(const std::string& folder, const std::vector<std::string>& skip = {});

// FNV-1a over every regular file of `folder` whose name is not in `skip`.
std::map<std::string, uint64_t> checksums(const std::string& folder, const std::vector<std::string>& skip = {});

// The bytes of a table with the fields NR (numeric 6) and WORD (character 10) holding
// `words`, as the program would write it.
std::string small_table(const std::vector<std::string>& words);

// Sets the immutable attribute on a file or folder while it lives (even root cannot
// then change, erase or create anything there); ok() is false where the file system
// refuses it.
class Immutable {
 public:
  explicit Immutable(std::string path);
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  ~Immutable();
  bool ok() const { return ok_; }

 private:
  bool set(bool on);
  std::string path_;
  bool ok_ = false;
};

}  // namespace testing_support
