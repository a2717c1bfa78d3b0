#include "platform/core/disk_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

namespace platform {
namespace {

static_assert(sizeof(off_t) == 8, "tables beyond 4 GiB need 64-bit file offsets");

// The names of unfinished files, in a fixed table of plain char arrays that a signal
// handler can walk without allocating or locking.
constexpr int kMaxNames = 256;
constexpr int kMaxPath = 1024;
char g_names[kMaxNames][kMaxPath];
std::atomic<bool> g_used[kMaxNames];

void keep_name(const std::string& path) {
  if (path.size() >= kMaxPath) return;
  for (int i = 0; i < kMaxNames; ++i) {
    if (g_used[i].load()) continue;
    std::memcpy(g_names[i], path.c_str(), path.size() + 1);
    g_used[i].store(true);
    return;
  }
}

void drop_name(const std::string& path) {
  for (int i = 0; i < kMaxNames; ++i) {
    if (g_used[i].load() && path == g_names[i]) {
      g_used[i].store(false);
      return;
    }
  }
}

// Signals held back while a name is made and written down: a signal that ends the
// process finds every name of ours in the table, and none that is not there yet.
// Faults (SIGSEGV and its kin) are not held, as a fault while held would end the
// process without its handler.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigfillset(&held);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS}) sigdelset(&held, fault);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

int error_of(int result) { return result == 0 ? 0 : errno; }

FileStatus status_of(const struct stat& st) {
  FileStatus status;
  if (S_ISREG(st.st_mode)) {
    status.type = FileStatus::Type::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    status.type = FileStatus::Type::kDirectory;
  } else if (S_ISLNK(st.st_mode)) {
    status.type = FileStatus::Type::kLink;
  }
  status.size = static_cast<uint64_t>(st.st_size);
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  status.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  status.mode = static_cast<uint32_t>(st.st_mode & 07777);
  return status;
}

// EINVAL: the descriptor is of a kind that has nothing to sync (a device, a pipe, or
// a folder on a file system that does not sync folders).
int sync_descriptor(int fd) {
  while (::fdatasync(fd) != 0) {
    if (errno == EINTR) continue;
    return errno == EINVAL ? 0 : errno;
  }
  return 0;
}

class DiskFile final : public File {
 public:
  explicit DiskFile(int fd) : fd_(fd) {}
  ~DiskFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int read(uint64_t offset, char* out, size_t size, size_t& done) override {
    done = 0;
    for (;;) {
      ssize_t n = ::pread(fd_, out, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      done = static_cast<size_t>(n);
      return 0;
    }
  }

  int write(uint64_t offset, const char* data, size_t size, size_t& done) override {
    done = 0;
    for (;;) {
      ssize_t n = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno;
      done = static_cast<size_t>(n);
      return 0;
    }
  }

  int truncate(uint64_t size) override { return error_of(::ftruncate(fd_, static_cast<off_t>(size))); }

  int sync() override { return sync_descriptor(fd_); }

  int lock() override { return take_lock(LOCK_EX | LOCK_NB); }
  int wait_for_lock() override { return take_lock(LOCK_EX); }

  int status(FileStatus& status) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return errno;
    status = status_of(st);
    return 0;
  }

  int close() override {
    int fd = std::exchange(fd_, -1);
    if (fd < 0) return 0;
    return ::close(fd) == 0 || errno == EINTR ? 0 : errno;
  }

  int link(const std::string& path) override {
    std::string by_proc = "/proc/self/fd/" + std::to_string(fd_);
    SignalsHeld held;
    if (::linkat(AT_FDCWD, by_proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
    keep_name(path);
    return 0;
  }

 private:
  int take_lock(int operation) {
    while (::flock(fd_, operation) != 0) {
      if (errno == EINTR) continue;
      // Only EWOULDBLOCK means another holds the file. What else flock can answer on
      // a descriptor that is open (ENOLCK: no lock can be had; EINVAL, EOPNOTSUPP: a
      // file system without locks, as some network ones are) says that no lock is to
      // be had at all, and a lock is advice between runs, not a guard of the data:
      // the file is used unlocked, as it would be where locks do not exist.
      return errno == EWOULDBLOCK ? EWOULDBLOCK : 0;
    }
    return 0;
  }

  int fd_;
};

}  // namespace

int DiskFileSystem::open(const std::string& path, OpenMode mode, std::unique_ptr<File>& file) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::kRead:
      flags |= O_RDONLY;
      break;
    case OpenMode::kReadWrite:
      flags |= O_RDWR | O_NOFOLLOW;
      break;
    case OpenMode::kCreateNew:
      flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
      break;
    case OpenMode::kFolder:
      flags |= O_RDONLY | O_DIRECTORY;
      break;
  }
  std::optional<SignalsHeld> held;
  if (mode == OpenMode::kCreateNew) held.emplace();
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return errno;
  if (mode == OpenMode::kCreateNew) keep_name(path);
  file = std::make_unique<DiskFile>(fd);
  return 0;
}

int DiskFileSystem::create_unnamed(const std::string& folder, std::unique_ptr<File>& file) {
  // Linking needs /proc unless the process may link any descriptor.
  static const bool can_link = ::access("/proc/self/fd", X_OK) == 0;
  if (!can_link) return EOPNOTSUPP;
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  file = std::make_unique<DiskFile>(fd);
  return 0;
}

int DiskFileSystem::rename(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  drop_name(from);
  return 0;
}

int DiskFileSystem::remove(const std::string& path) {
  if (::unlink(path.c_str()) != 0) return errno;
  drop_name(path);
  return 0;
}

int DiskFileSystem::list(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return errno;
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
    errno = 0;
  }
  int error = errno;
  ::closedir(dir);
  return error;
}

int DiskFileSystem::sync_folder(const std::string& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = sync_descriptor(fd);
  ::close(fd);
  return error;
}

int DiskFileSystem::status(const std::string& path, FileStatus& status) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return errno;
  status = status_of(st);
  return 0;
}

void DiskFileSystem::remove_unfinished() noexcept {
  for (int i = 0; i < kMaxNames; ++i) {
    if (!g_used[i].load()) continue;
    ::unlink(g_names[i]);
    g_used[i].store(false);
  }
}

bool DiskFileSystem::unfinished(const std::string& path) {
  for (int i = 0; i < kMaxNames; ++i) {
    if (g_used[i].load() && path == g_names[i]) return true;
  }
  return false;
}

FileSystem& disk_file_system() {
  static DiskFileSystem disk;
  return disk;
}

bool DiskFileSystem::process_running(long pid) {
  return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

long DiskFileSystem::process() { return static_cast<long>(::getpid()); }

}  // namespace platform
