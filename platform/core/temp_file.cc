#include "platform/core/temp_file.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <regex>
#include <vector>

#include "platform/core/disk_file_system.h"
#include "platform/core/failure.h"
#include "platform/core/folder.h"

namespace platform {
namespace {

// A temporary name: the final name, the process number and a random part, so that a
// later run can tell whose it was. "words.dbf.1234.5f3a9c01d2e4b6a8.tmp"
std::string fresh_name(const std::string& near) {
  static uint64_t state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<uint64_t>(this_process()) << 32);
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  char random[17];
  std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(state));
  return near + "." + std::to_string(this_process()) + "." + random + ".tmp";
}

// Gives `take` fresh names beside `near` until one is not taken (EEXIST): a name
// taken by a file or a planted link is never opened. The name used is left in `path`.
int with_fresh_name(const std::string& near, std::string& path, const std::function<int(const std::string&)>& take) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
    path = fresh_name(near);
    error = take(path);
  }
  return error;
}

}  // namespace

TempFile::TempFile(FileSystem& fs, const std::string& near, const std::string& name)
    : fs_(fs), name_(name) {
  if (fs_.create_unnamed(folder::parent(near), file_) == 0) return;
  std::string named;
  auto create = [&](const std::string& path) { return fs_.open(path, OpenMode::kCreateNew, file_); };
  if (with_fresh_name(near, named, create) != 0) throw io_failure(kErrorOpen, name_);
  path_ = named;
}

TempFile::~TempFile() {
  file_.reset();
  if (!path_.empty()) fs_.remove(path_);
}

std::unique_ptr<File> TempFile::publish(const std::string& path) {
  if (path_.empty()) {
    // An unnamed file gets a fresh name first: a link cannot replace a name.
    std::string named;
    auto link = [&](const std::string& name) { return fs_.link(*file_, name); };
    if (with_fresh_name(path, named, link) != 0) throw io_failure(kErrorReadWrite, name_);
    path_ = named;
  }
  if (fs_.rename(path_, path) != 0) throw io_failure(kErrorReadWrite, name_);  // the destructor removes path_
  path_.clear();
  return std::move(file_);
}

void remove_stale_temp_files(FileSystem& fs, const std::string& folder) {
  static const std::regex temp_name(R"(.+\.(dbf|lxi|txt)\.([0-9]+)\.[0-9a-f]+\.tmp)", std::regex::icase);
  std::vector<std::string> names;
  if (fs.list(folder, names) != 0) return;
  for (const std::string& name : names) {
    std::smatch match;
    if (!std::regex_match(name, match, temp_name)) continue;
    std::string path = folder.empty() ? name : folder + "/" + name;
    long pid = std::stol(match[2].str().substr(0, 9));
    // A process number comes round again (in a container, every run may have the
    // same one): a name of this process's own number is stale unless it is ours.
    bool ours = pid == this_process() && DiskFileSystem::unfinished(path);
    if (ours || (pid != this_process() && process_running(pid))) continue;
    fs.remove(path);
  }
}

}  // namespace platform
