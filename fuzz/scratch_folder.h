#pragma once
// A folder of the fuzzer process's own under the system's temporary folder, made on
// first use and removed at exit, where a target writes the input it hands on as a file.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace fuzzing {

inline const std::string& scratch_folder() {
  // Never destroyed: the clean-up at exit still needs it.
  static const std::string* path = [] {
    auto made = new std::string((std::filesystem::temp_directory_path() / "lexomat-fuzz-XXXXXX").string());
    if (::mkdtemp(made->data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(*path, ignored);
    });
    return made;
  }();
  return *path;
}

// Writes `bytes` as the file `name` in the scratch folder and returns its path.
inline std::string write_scratch(const std::string& name, std::string_view bytes) {
  std::string path = scratch_folder() + "/" + name;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  if (std::fclose(file) != 0) std::abort();
  return path;
}

}  // namespace fuzzing
