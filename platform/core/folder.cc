#include "platform/core/folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/xstring.h"

namespace platform::folder {
namespace {

struct Split {
  std::string dir;   // "" for the current folder, else up to and including the last '/'
  std::string base;
};

Split split(const std::string& name) {
  auto slash = name.rfind('/');
  if (slash == std::string::npos) return {"", name};
  return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace

std::optional<std::string> find(const std::string& name) {
  if (name.empty()) return std::nullopt;
  if (is_file(name)) return name;
  Split parts = split(name);
  if (parts.base.empty()) return std::nullopt;
  DIR* dir = ::opendir(parts.dir.empty() ? "." : parts.dir.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* entry = ::readdir(dir)) {
    std::string candidate = entry->d_name;
    if (!equal_ignoring_case(candidate, parts.base)) continue;
    if (!is_file(parts.dir + candidate)) continue;
    if (!best || candidate < *best) best = candidate;
  }
  ::closedir(dir);
  if (!best) return std::nullopt;
  return parts.dir + *best;
}

bool exists(const std::string& name) { return find(name).has_value(); }

bool erase(const std::string& name) {
  auto path = find(name);
  return path && ::unlink(path->c_str()) == 0;
}

std::string create_path(const std::string& name) { return find(name).value_or(name); }

std::string with_default_extension(const std::string& name, std::string_view extension) {
  if (split(name).base.find('.') != std::string::npos) return name;
  return name + std::string(extension);
}

std::string stem(const std::string& name) {
  std::string base = split(name).base;
  auto dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

}  // namespace platform::folder
