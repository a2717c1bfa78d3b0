/*
 * Checks a folder after a failed run, and fingerprints its files. folder_faults lists each
 * leftover temporary file not in skip. It then looks at each regular file directly in the folder:
 * a table carrying the program's version byte must have a record count that fits the file size and
 * must open, and an index must open. Each finding is one line naming the file. checksums hashes
 * every regular file in the whole tree, keyed by path. small_table builds table bytes straight
 * from the header encoder.
 */
#include "tests/support/fault_checks.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/core/disk_file_system.h"
#include "platform/core/failure.h"
#include "platform/index/index_file.h"
#include "platform/tables/dbf_layout.h"
#include "platform/tables/dbf_table.h"
#include "tests/support/pad.h"
#include "tests/support/temporary_files.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads `size` bytes at `at` as a little-endian unsigned number; for example, the bytes 0xA1 0x00
// give 161.
uint32_t le(const std::string& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool has_extension(const fs::path& path, const std::string& extension) {
  std::string e = path.extension().string();
  // The path's extension, with its leading dot, is lowercased before an exact comparison, so a
  // match ignores case only when `extension` is itself lowercase.
  std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return std::tolower(c); });
  return e == extension;
}

// A table the program wrote: its header's count must fit the file, and it must open.
void check_table(const fs::path& path, std::vector<std::string>& faults) {
  std::string bytes = file_bytes(path);
  using platform::kHeaderLengthAt, platform::kRecordCountAt, platform::kRecordLengthAt;
  // Not one of ours: another test's business.
  if (bytes.size() < kRecordLengthAt + 2 || static_cast<uint8_t>(bytes[platform::kVersionAt]) != platform::kDbfVersion)
    return;
  uint32_t count = le(bytes, kRecordCountAt, 4);
  // This is computed in 64 bits because a 32-bit count times a 16-bit record length can pass 2^32.
  // For example, a 161-byte header and 3 records of 19 bytes need 218 bytes.
  uint64_t needed = le(bytes, kHeaderLengthAt, 2) + static_cast<uint64_t>(count) * le(bytes, kRecordLengthAt, 2);
  if (needed > bytes.size())
    faults.push_back(path.filename().string() + ": header claims " + std::to_string(count) +
                     " records, the file holds " + std::to_string(bytes.size()) + " bytes");
  try {
    // Opening and then closing through the program's own table code catches faults that the size
    // check cannot see; the description of any Failure becomes a finding.
    platform::DbfTable::open(platform::disk_file_system(), path.string())->close();
  } catch (const platform::Failure& f) {
    faults.push_back(path.filename().string() + ": " + f.description());
  }
}

void check_index(const fs::path& path, std::vector<std::string>& faults) {
  try {
    platform::IndexFile::open(platform::disk_file_system(), path.string())->close();
  } catch (const std::exception& e) {
    faults.push_back(path.filename().string() + ": " + e.what());
  }
}

}  // namespace

std::vector<std::string> folder_faults(const std::string& folder, const std::vector<std::string>& skip) {
  std::vector<std::string> faults;
  for (const std::string& name : temporary_files(folder)) {
    if (std::find(skip.begin(), skip.end(), name) == skip.end()) faults.push_back(name + ": temporary file left");
  }
  // Files are read without descending into subfolders, and anything that is not a regular file is
  // passed over.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& path = entry.path();
    if (std::find(skip.begin(), skip.end(), path.filename().string()) != skip.end()) continue;
    if (has_extension(path, platform::kTableExtension)) check_table(path, faults);
    if (has_extension(path, platform::kIndexExtension)) check_index(path, faults);
  }
  return faults;
}

std::map<std::string, uint64_t> checksums(const std::string& folder, const std::vector<std::string>& skip) {
  std::map<std::string, uint64_t> sums;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // Names are paths relative to `folder`, so a file in a subfolder is skipped only when its
    // relative path, such as "sub/x", is listed.
    std::string name = fs::relative(entry.path(), folder).string();
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    uint64_t hash = 14695981039346656037ull;
    // This is 64-bit FNV-1a: each byte is xored into the hash, which is then multiplied by the FNV
    // prime, starting from the offset basis.
    for (unsigned char c : file_bytes(entry.path())) hash = (hash ^ c) * 1099511628211ull;
    sums[name] = hash;
  }
  return sums;
}

std::string small_table(const std::vector<std::string>& words) {
  std::string bytes = platform::encode_header({{"NR", 'N', 6, 0}, {"WORD", 'C', 10, 0}},
                                              static_cast<uint32_t>(words.size()), {2024, 2, 29});
  for (size_t i = 0; i < words.size(); ++i) {
    std::string nr = std::to_string(i + 1);
    // Each record starts with a space, then NR right-aligned in 6 characters ("     3" for the
    // third word), then the word passed through pad to 10.
    bytes += " " + std::string(6 - nr.size(), ' ') + nr + pad(words[i], 10);
  }
  // The records are followed by a single \x1A byte.
  return bytes + '\x1A';
}

}  // namespace testing_support
