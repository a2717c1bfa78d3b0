/*
 * Lists the regular files in a folder whose extension is .tmp in any letter case, sorted by name.
 */
#include "tests/support/temporary_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace testing_support {

std::vector<std::string> temporary_files(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string extension = entry.path().extension().string();
    // Lowercasing first lets FOO.TMP and a.Tmp both match.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // A bare .tmp name counts as having no extension and is left out.
    if (extension == ".tmp") names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace testing_support
