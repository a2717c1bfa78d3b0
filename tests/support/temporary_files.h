#pragma once
// The temporary files a run left in a folder: every file whose name ends in ".tmp",
// in any case. Whatever ends a run, it must leave none under a name.

#include <string>
#include <vector>

namespace testing_support {

// The names, sorted; empty when the folder holds no temporary file.
std::vector<std::string> temporary_files(const std::string& folder);

}  // namespace testing_support
