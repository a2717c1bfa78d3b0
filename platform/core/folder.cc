/*
 * Finds the existing file that a name means, matching its last component regardless of case, and
 * splits names into folder, base and extension. find tries the exact spelling first and lists the
 * folder only when that is not a file.
 */
#include "platform/core/folder.h"

#include <vector>

#include "platform/core/xstring.h"

namespace platform::folder {
namespace {

struct Split {
  std::string dir;   // "" for the current folder, else up to and including the last '/'
  std::string base;
};

// "sub/Words.DBF" splits into "sub/" and "Words.DBF". A name ending in '/' has an empty base,
// which find rejects.
Split split(const std::string& name) {
  auto slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

bool is_file(FileSystem& fs, const std::string& path) {
  FileStatus status;
  return fs.status(path, status) == 0 && status.type != FileStatus::Type::kDirectory;
}

}  // namespace

std::optional<std::string> find(FileSystem& fs, const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (is_file(fs, name)) return name;
  Split parts = split(name);
  if (parts.base.empty()) return std::nullopt;
  std::vector<std::string> names;
  if (fs.list(parts.dir, names) != 0) return std::nullopt;
  std::optional<std::string> best;
  for (const std::string& candidate : names) {
    if (!equal_ignoring_case(candidate, parts.base)) continue;
    // A candidate that does not come before the current best in byte order is skipped before its
    // status call. So the smallest matching name that is a file wins, whatever order the listing
    // has.
    if (best && *best <= candidate) continue;
    if (is_file(fs, parts.dir + candidate)) best = candidate;
  }
  if (!best) return std::nullopt;
  return parts.dir + *best;
}

bool exists(FileSystem& fs, const std::string& name) { return find(fs, name).has_value(); }

std::string create_path(FileSystem& fs, const std::string& name) { return find(fs, name).value_or(name); }

std::string with_default_extension(const std::string& name, std::string_view extension) {
  // Only the last component is searched for a dot, so "a.b/c" still gets the extension.
  if (split(name).base.find('.') != std::string::npos) return name;
  return name + std::string(extension);
}

std::string parent(const std::string& name) { return split(name).dir; }

std::string stem(const std::string& name) {
  std::string base = split(name).base;
  auto dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

}  // namespace platform::folder
