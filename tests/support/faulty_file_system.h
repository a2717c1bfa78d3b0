#pragma once
// A file system that hands every operation to another one and makes the operations a
// test chooses fail: the n-th of the run, every one on a named file, or every one of
// a kind. It counts and logs what it was asked, so a test can aim at each operation.

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/file_system.h"

namespace testing_support {

// The kinds of operation, so that a test can fail one of them.
enum class FileOp { kOpen, kCreate, kRead, kWrite, kTruncate, kLock, kClose, kLink, kRename, kRemove, kList, kStatus, kSync };
const char* file_op_name(FileOp op);

class FaultyFileSystem final : public platform::FileSystem {
 public:
  explicit FaultyFileSystem(platform::FileSystem& base) : base_(base) {}

  // What fails: every condition given must hold. `name` is matched against the last
  // component of the file's name ("" for any; an unnamed file is "(unnamed)").
  struct Fault {
    int error = 0;
    std::optional<uint64_t> nth;            // the n-th operation counted from 1
    std::optional<FileOp> op;
    std::string name;
    bool once = false;                      // only the first operation that matches
    uint64_t after = 0;                     // only operations counted after this many
  };
  void add(Fault fault) { faults_.push_back(std::move(fault)); }
  void fail_nth(uint64_t nth, int error) { add({error, nth, std::nullopt, "", true}); }
  void fail_op(FileOp op, int error, const std::string& name = "") { add({error, std::nullopt, op, name, false}); }
  void fail_name(const std::string& name, int error) { add({error, std::nullopt, std::nullopt, name, false}); }
  // A disk that fills up: every write after the first `n` operations finds no room.
  void fill_up_after(uint64_t n) { add({ENOSPC, std::nullopt, FileOp::kWrite, "", false, n}); }
  // Unnamed files are refused, as on a file system without them.
  void without_unnamed_files() { without_unnamed_ = true; }
  // Syncs are counted and may be made to fail, but put nothing on the disk itself: for
  // tests that cut no power, where forcing the data out would only cost time.
  void without_real_syncs() { without_real_syncs_ = true; }
  void clear() { faults_.clear(); }
  // Called at each operation as it is counted, before it is done, with its kind and the last component of
  // its file's name: a test acts at a chosen moment of a run.
  void before_each(std::function<void(FileOp, const std::string& name)> hook) { before_ = std::move(hook); }

  uint64_t count() const { return count_; }
  uint64_t failures() const { return failures_; }
  // One line per operation: "<n> <op> <name>", and " FAILED" where it was made to fail.
  const std::vector<std::string>& log() const { return log_; }

  int open(const std::string& path, platform::OpenMode mode, std::unique_ptr<platform::File>& file) override;
  int create_unnamed(const std::string& folder, std::unique_ptr<platform::File>& file) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int list(const std::string& folder, std::vector<std::string>& names) override;
  int sync_folder(const std::string& folder) override;
  int status(const std::string& path, platform::FileStatus& status) override;
  // Who the process is, and which files are unfinished, is the base's to say.
  long process() override { return base_.process(); }
  bool process_running(long pid) override { return base_.process_running(pid); }
  bool unfinished(const std::string& path) override { return base_.unfinished(path); }

  // Counts one operation; the error it is to fail with, or 0.
  int check(FileOp op, const std::string& path);

 private:
  class FaultyFile;

  platform::FileSystem& base_;
  std::vector<Fault> faults_;
  std::function<void(FileOp, const std::string&)> before_;
  bool without_unnamed_ = false;
  bool without_real_syncs_ = false;
  uint64_t count_ = 0;
  uint64_t failures_ = 0;
  std::vector<std::string> log_;
};

}  // namespace testing_support
