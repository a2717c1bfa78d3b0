/*
 * Wraps a real file system so that tests can make chosen operations fail with chosen errno values.
 * Every operation, whether on the file system or on a file it opened, first calls check. check
 * numbers the operation with one counter shared by all of them, runs the before hook, applies the
 * first matching fault rule, counts failures and logs a line. Only when check passes is the call
 * handed on to the wrapped file system or file. FaultyFile keeps a reference to its
 * FaultyFileSystem, so the file system must outlive every file it opened.
 */
#include "tests/support/faulty_file_system.h"

#include <cerrno>

namespace testing_support {

using platform::File;
using platform::FileStatus;

const char* file_op_name(FileOp op) {
  switch (op) {
    case FileOp::kOpen: return "open";
    case FileOp::kCreate: return "create";
    case FileOp::kRead: return "read";
    case FileOp::kWrite: return "write";
    case FileOp::kTruncate: return "truncate";
    case FileOp::kLock: return "lock";
    case FileOp::kClose: return "close";
    case FileOp::kLink: return "link";
    case FileOp::kRename: return "rename";
    case FileOp::kRemove: return "remove";
    case FileOp::kList: return "list";
    case FileOp::kStatus: return "status";
    case FileOp::kSync: return "sync";
  }
  // Reached only for a value outside the listed operations.
  return "?";
}

namespace {

// Fault rules and log lines match on this last component, so "/tmp/x/wrdfrq.txt" is seen as
// "wrdfrq.txt".
std::string last_component(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// A file that asks the file system before each operation; the base file does the work.
class FaultyFileSystem::FaultyFile final : public File {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<File> base, std::string path)
      : fs_(fs), base_(std::move(base)), path_(std::move(path)) {}

  int read(uint64_t offset, char* out, size_t size, size_t& done) override {
    // done is zeroed first so that an injected failure reports no bytes moved.
    done = 0;
    if (int error = fs_.check(FileOp::kRead, path_)) return error;
    return base_->read(offset, out, size, done);
  }
  int write(uint64_t offset, const char* data, size_t size, size_t& done) override {
    done = 0;
    if (int error = fs_.check(FileOp::kWrite, path_)) return error;
    return base_->write(offset, data, size, done);
  }
  int truncate(uint64_t size) override {
    if (int error = fs_.check(FileOp::kTruncate, path_)) return error;
    return base_->truncate(size);
  }
  int sync() override {
    if (int error = fs_.check(FileOp::kSync, path_)) return error;
    // With without_real_syncs_ set, the fault check still happens, but the real sync is skipped
    // and success is returned.
    return fs_.without_real_syncs_ ? 0 : base_->sync();
  }
  int lock() override {
    if (int error = fs_.check(FileOp::kLock, path_)) return error;
    return base_->lock();
  }
  int wait_for_lock() override {
    // Waiting for a lock is also checked as kLock, so a lock rule fails both calls.
    if (int error = fs_.check(FileOp::kLock, path_)) return error;
    return base_->wait_for_lock();
  }
  int status(FileStatus& status) override {
    if (int error = fs_.check(FileOp::kStatus, path_)) return error;
    return base_->status(status);
  }
  int link(const std::string& path) override {
    // The check uses the new name. On success path_ becomes that name, so later operations are
    // logged and matched under it; for example, an "(unnamed)" file linked as wrdfrq.txt is seen
    // as wrdfrq.txt from then on.
    if (int error = fs_.check(FileOp::kLink, path)) return error;
    int error = base_->link(path);
    if (error == 0) path_ = path;
    return error;
  }
  int close() override {
    if (int error = fs_.check(FileOp::kClose, path_)) {
      base_->close();  // the descriptor is gone all the same, as close(2) has it
      return error;
    }
    return base_->close();
  }

 private:
  FaultyFileSystem& fs_;
  std::unique_ptr<File> base_;
  std::string path_;
};

int FaultyFileSystem::check(FileOp op, const std::string& path) {
  ++count_;
  std::string name = last_component(path);
  if (before_) before_(op, name);
  int error = 0;
  // Rules are tried in order and the first match wins. count_ must be past `after`, must equal
  // `nth` when that is set, and op and name must agree when they are set. With after 3 and op
  // kWrite, the first write numbered 4 or later fails. A once rule is erased on use, so the next
  // matching call passes.
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    bool matches = count_ > it->after && (!it->nth || *it->nth == count_) && (!it->op || *it->op == op) &&
                   (it->name.empty() || it->name == name);
    if (!matches) continue;
    error = it->error;
    if (it->once) faults_.erase(it);
    break;
  }
  if (error != 0) ++failures_;
  // Each call is logged as its number, the operation and the name, for example "5 write wrdfrq.txt
  // FAILED" when an error was injected.
  log_.push_back(std::to_string(count_) + " " + file_op_name(op) + " " + name + (error ? " FAILED" : ""));
  return error;
}

int FaultyFileSystem::open(const std::string& path, platform::OpenMode mode, std::unique_ptr<File>& file) {
  // Only kCreateNew counts as kCreate; every other mode is checked as kOpen.
  FileOp op = mode == platform::OpenMode::kCreateNew ? FileOp::kCreate : FileOp::kOpen;
  if (int error = check(op, path)) return error;
  std::unique_ptr<File> base;
  // An error from the real open is returned without a wrapped file and is not counted in
  // failures_.
  if (int error = base_.open(path, mode, base)) return error;
  file = std::make_unique<FaultyFile>(*this, std::move(base), path);
  return 0;
}

int FaultyFileSystem::create_unnamed(const std::string& folder, std::unique_ptr<File>& file) {
  // This returns before check, so a refused unnamed create is neither numbered nor logged.
  if (without_unnamed_) return EOPNOTSUPP;
  // Unnamed files are checked and logged under the name "(unnamed)" until a link gives them one.
  if (int error = check(FileOp::kCreate, "(unnamed)")) return error;
  std::unique_ptr<File> base;
  if (int error = base_.create_unnamed(folder, base)) return error;
  file = std::make_unique<FaultyFile>(*this, std::move(base), "(unnamed)");
  return 0;
}

int FaultyFileSystem::rename(const std::string& from, const std::string& to) {
  // A rename is checked and logged by its destination name.
  if (int error = check(FileOp::kRename, to)) return error;
  return base_.rename(from, to);
}

int FaultyFileSystem::remove(const std::string& path) {
  if (int error = check(FileOp::kRemove, path)) return error;
  return base_.remove(path);
}

int FaultyFileSystem::list(const std::string& folder, std::vector<std::string>& names) {
  if (int error = check(FileOp::kList, folder)) return error;
  return base_.list(folder, names);
}

int FaultyFileSystem::sync_folder(const std::string& folder) {
  // For example, "/tmp/x/" becomes "/tmp/x" and is logged as "x"; an empty folder is logged as
  // ".".
  std::string name = folder.empty() ? "." : folder;
  if (name.size() > 1 && name.back() == '/') name.pop_back();  // logged by its last component
  if (int error = check(FileOp::kSync, name)) return error;
  return without_real_syncs_ ? 0 : base_.sync_folder(folder);
}

int FaultyFileSystem::status(const std::string& path, FileStatus& status) {
  if (int error = check(FileOp::kStatus, path)) return error;
  return base_.status(path, status);
}

}  // namespace testing_support
