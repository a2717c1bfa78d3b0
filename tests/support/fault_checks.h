#pragma once
// What the fault tests check after a run that failed: the folder holds no temporary
// file, no table whose header claims records the file lacks, no index that does not
// open; the user's files keep their bytes.

#include <string>
#include <vector>
#include <map>

namespace testing_support {

// Every finding in `folder`, one line each; empty when the folder is sound.
// Files named in `skip` are the test's own and are not checked.
std::vector<std::string> folder_faults(const std::string& folder, const std::vector<std::string>& skip = {});

// FNV-1a over every regular file of `folder` whose name is not in `skip`.
std::map<std::string, uint64_t> checksums(const std::string& folder, const std::vector<std::string>& skip = {});

// The bytes of a table with the fields NR (numeric 6) and WORD (character 10) holding
// `words`, as the program would write it.
std::string small_table(const std::vector<std::string>& words);


}  // namespace testing_support
