/*
 * Keeps a fixed table of temporary-file paths that remove_all can unlink from a signal handler.
 * make_name registers each name it gives out. A TempFile's destructor unlinks its file unless it
 * was released, then unregisters the path.
 */
#include "platform/core/temp_files.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace platform::temp_files {
namespace {

// A fixed table of plain char arrays, so that a signal handler can walk it without
// allocating or locking.
constexpr int kMaxFiles = 256;
constexpr int kMaxPath = 1024;
char g_paths[kMaxFiles][kMaxPath];
std::atomic<bool> g_used[kMaxFiles];
std::atomic<unsigned> g_counter{0};

}  // namespace

void add(const std::string& path) {
  // A path of kMaxPath bytes or more, or one arriving when every slot is taken, is not registered,
  // so remove_all will not unlink it.
  if (path.size() >= kMaxPath) return;
  for (int i = 0; i < kMaxFiles; ++i) {
    bool expected = false;
    if (g_used[i].load() || g_paths[i][0] != '\0') continue;
    std::memcpy(g_paths[i], path.c_str(), path.size() + 1);
    if (g_used[i].compare_exchange_strong(expected, true)) return;
  }
}

void forget(const std::string& path) {
  for (int i = 0; i < kMaxFiles; ++i) {
    // Only the first slot holding the path is cleared.
    if (g_used[i].load() && path == g_paths[i]) {
      g_used[i].store(false);
      g_paths[i][0] = '\0';
      return;
    }
  }
}

void remove_all() noexcept {
  for (int i = 0; i < kMaxFiles; ++i) {
    if (g_used[i].load()) ::unlink(g_paths[i]);
  }
}

std::string make_name(const std::string& near) {
  std::string path = near + "." + std::to_string(::getpid()) + "." + std::to_string(g_counter++) + ".tmp";
  add(path);
  return path;
}

TempFile::~TempFile() {
  if (!released_) ::unlink(path_.c_str());
  forget(path_);
}

void TempFile::release() { released_ = true; }

}  // namespace platform::temp_files
