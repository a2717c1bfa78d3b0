#include "platform/core/temp_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <vector>

#include "platform/core/failure.h"
#include "platform/core/folder.h"

namespace platform {
namespace {

// The mark between the final name and the process number, and the end of the name.
constexpr std::string_view kMark = ".lexomat-";
constexpr std::string_view kSuffix = ".tmp";
constexpr size_t kRandomDigits = 16;
// The longest name a folder takes (NAME_MAX on every file system the program meets).
constexpr size_t kMaxNameBytes = 255;

// A temporary name: the final name, the mark, the process number and a random part,
// so that a later run can tell whose it was. "words.dbf.lexomat-1234-5f3a9c01d2e4b6a8.tmp"
// Where the whole would pass the folder's name limit, the final name is cut to fit:
// a final name of any length the folder takes has temporary names too.
std::string fresh_name(FileSystem& fs, const std::string& near) {
  const long process = fs.process();
  static uint64_t state = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<uint64_t>(process) << 32);
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  char random[17];
  std::snprintf(random, sizeof random, "%016llx", static_cast<unsigned long long>(state));
  std::string tail = std::string(kMark) + std::to_string(process) + "-" + random + std::string(kSuffix);
  size_t final_start = folder::parent(near).size();
  size_t final_bytes = std::min(near.size() - final_start, kMaxNameBytes - tail.size());
  return near.substr(0, final_start + final_bytes) + tail;
}

// Gives `take` fresh names beside `near` until one is not taken (EEXIST): a name
// taken by a file or a planted link is never opened. The name used is left in `path`.
int with_fresh_name(FileSystem& fs, const std::string& near, std::string& path,
                    const std::function<int(const std::string&)>& take) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 16 && error == EEXIST; ++attempt) {
    path = fresh_name(fs, near);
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
  if (with_fresh_name(fs_, near, named, create) != 0) throw io_failure(kErrorOpen, name_);
  path_ = named;
}

TempFile::~TempFile() {
  file_.reset();
  if (!path_.empty()) fs_.remove(path_);
}

std::unique_ptr<File> TempFile::publish(const std::string& path, Durability durability) {
  bool power_loss = durability == Durability::kPowerLoss;
  if (power_loss && file_->sync() != 0) throw io_failure(kErrorReadWrite, name_);
  if (path_.empty()) {
    // An unnamed file gets a fresh name first: a link cannot replace a name.
    std::string named;
    auto link = [&](const std::string& name) { return file_->link(name); };
    if (with_fresh_name(fs_, path, named, link) != 0) throw io_failure(kErrorReadWrite, name_);
    path_ = named;
  }
  if (fs_.rename(path_, path) != 0) throw io_failure(kErrorReadWrite, name_);  // the destructor removes path_
  path_.clear();
  // Until the folder is synced, a power loss may bring back the old name.
  if (power_loss && fs_.sync_folder(folder::parent(path)) != 0) throw io_failure(kErrorReadWrite, name_);
  return std::move(file_);
}

std::optional<long> temp_name_process(std::string_view name) {
  // <final name>.lexomat-<process number>-<16 hexadecimal digits>.tmp, nothing looser.
  if (name.size() <= kSuffix.size() || name.substr(name.size() - kSuffix.size()) != kSuffix) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  if (name.size() < kRandomDigits + 1) return std::nullopt;
  std::string_view random = name.substr(name.size() - kRandomDigits);
  for (char c : random) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
  }
  name.remove_suffix(kRandomDigits);
  if (name.back() != '-') return std::nullopt;
  name.remove_suffix(1);
  size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark == 0) return std::nullopt;  // a final name comes first
  std::string_view number = name.substr(mark + kMark.size());
  // Decimal digits only, the first of them 1 to 9: no sign, blank or leading zero.
  if (number.empty() || number[0] < '1' || number[0] > '9') return std::nullopt;
  if (number.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  long pid = 0;
  auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
  if (error != std::errc() || end != number.data() + number.size()) return std::nullopt;
  if (pid > std::numeric_limits<int32_t>::max()) return std::nullopt;  // no process has such a number
  return pid;
}

void remove_stale_temp_files(FileSystem& fs, const std::string& folder) {
  std::vector<std::string> names;
  if (fs.list(folder, names) != 0) return;
  const long self = fs.process();
  for (const std::string& name : names) {
    std::optional<long> pid = temp_name_process(name);
    if (!pid) continue;
    std::string path = folder.empty() ? name : folder + "/" + name;
    // A process number comes round again (in a container, every run may have the
    // same one): a name of this process's own number is stale unless it is ours.
    bool ours = *pid == self && fs.unfinished(path);
    if (ours || (*pid != self && fs.process_running(*pid))) continue;
    fs.remove(path);
  }
}

}  // namespace platform
