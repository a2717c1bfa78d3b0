// Preloaded into the program by the tests of interrupts (LD_PRELOAD). Once a system
// call has given a file a name that begins with LEXOMAT_SIGNAL_ON_NAME and carries the
// program's temporary mark (open with O_CREAT, or linkat), the process is sent SIGTERM:
// a kill that lands on the way out of the call that made the name. With
// LEXOMAT_NO_UNNAMED_FILES set, unnamed files (O_TMPFILE) are refused, so that the
// names are made by open.

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

bool aimed_at(const char* path) {
  const char* prefix = std::getenv("LEXOMAT_SIGNAL_ON_NAME");
  if (prefix == nullptr) return false;
  const char* name = std::strrchr(path, '/');
  name = name == nullptr ? path : name + 1;
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0 && std::strstr(name, ".lexomat-") != nullptr;
}

template <class Function>
Function next(const char* symbol) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("LEXOMAT_NO_UNNAMED_FILES") != nullptr) {
    errno = EOPNOTSUPP;
    return -1;
  }
  static auto real_open = next<int (*)(const char*, int, ...)>("open");
  int fd = real_open(path, flags, mode);
  if (fd >= 0 && (flags & O_CREAT) != 0 && aimed_at(path)) ::raise(SIGTERM);
  return fd;
}

extern "C" int linkat(int from_folder, const char* from, int to_folder, const char* to, int flags) {
  static auto real_linkat = next<int (*)(int, const char*, int, const char*, int)>("linkat");
  int result = real_linkat(from_folder, from, to_folder, to, flags);
  if (result == 0 && aimed_at(to)) ::raise(SIGTERM);
  return result;
}
