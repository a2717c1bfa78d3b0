#pragma once
// The byte layout of an index file (".lxi") and of the temporary files of a build (sort
// runs, separators), in one place: header fields, entry coding, trimmed keys, and the
// codecs that write and read them. docs/index-format.md explains the design.

#include <cstddef>
#include <cstdint>
#include <compare>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/file_io.h"
#include "platform/index/index_key.h"

namespace platform::index_format {

// Block 0 is the header; all numbers are little-endian.
constexpr char kMagic[8] = {'L', 'X', 'I', 'N', 'D', 'E', 'X', '\x1a'};
constexpr uint32_t kVersion = 1;
constexpr size_t kMagicAt = 0;             // 8 bytes
constexpr size_t kVersionAt = 8;           // u32
constexpr size_t kBlockSizeAt = 12;        // u32, a power of two
constexpr size_t kKeyTypeAt = 16;          // u8: 0 character, 1 numeric; then 3 zero bytes
constexpr size_t kKeyLengthAt = 20;        // u32
constexpr size_t kEntryCountAt = 24;       // u64
constexpr size_t kLeafCountAt = 32;        // u64: the leaves are blocks 1..leaf_count, in key order
constexpr size_t kRootAt = 40;             // u64: block number of the root; 0 for an empty index
constexpr size_t kHeightAt = 48;           // u32: 1 when the root is a leaf; 0 for an empty index
constexpr size_t kExpressionLengthAt = 52; // u32
constexpr size_t kExpressionAt = 56;       // the key expression text

// Every other block: u32 entry count, then the entries, then zero bytes to the block end.
// An entry: varint shared (bytes in common with the previous key of the block, 0 for
// the first), varint suffix length, the suffix, varint recno, and in a branch block
// varint child (the block whose first entry this is). Keys are stored without their
// trailing blanks and read back padded with blanks to the key length.
constexpr size_t kBlockCountSize = 4;
constexpr uint32_t kMinBlockSize = 4096;
constexpr uint32_t kMaxBlockSize = uint32_t{1} << 24;
constexpr int kMaxKeyLength = 65535;   // the widest character field
constexpr size_t kMaxVarint = 10;

// A block holds at least eight entries of the longest key, so that every branch level
// shrinks the tree.
inline uint32_t block_size_for(int key_length) {
  size_t need = kBlockCountSize + 8 * (static_cast<size_t>(key_length) + 4 * kMaxVarint);
  uint32_t size = kMinBlockSize;
  while (size < need) size *= 2;
  return size;
}

inline void put_u32(char* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<char>(v >> (8 * i));
}
inline void put_u64(char* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>(v >> (8 * i));
}
inline uint32_t get_u32(const char* at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return v;
}
inline uint64_t get_u64(const char* at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(at[i]);
  return v;
}

inline void append_varint(std::string& out, uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads a varint from [p, end); false when it runs past `end` or is too long.
inline bool read_varint(const char*& p, const char* end, uint64_t& v) {
  v = 0;
  for (int shift = 0; shift < 64 && p < end; shift += 7) {
    auto byte = static_cast<unsigned char>(*p++);
    v |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if (byte < 0x80) return true;
  }
  return false;
}

// The key without its trailing blanks. Keys are mostly blanks, so eight at a time.
inline std::string_view trimmed(std::string_view key) {
  constexpr uint64_t kBlanks = 0x2020202020202020;
  size_t n = key.size();
  while (n >= 8) {
    uint64_t word;
    std::memcpy(&word, key.data() + n - 8, 8);
    if (word != kBlanks) break;
    n -= 8;
  }
  while (n > 0 && key[n - 1] == ' ') --n;
  return key.substr(0, n);
}

// The first 16 bytes of the blank-padded key as two big-endian numbers: comparing
// them orders most keys without touching the key bytes again.
struct KeyHead {
  uint64_t high = 0;
  uint64_t low = 0;
  auto operator<=>(const KeyHead&) const = default;
};
inline KeyHead key_head(std::string_view trimmed_key) {
  unsigned char bytes[16];
  std::memset(bytes, ' ', sizeof bytes);
  std::memcpy(bytes, trimmed_key.data(), trimmed_key.size() < 16 ? trimmed_key.size() : 16);
  KeyHead head;
  for (int i = 0; i < 8; ++i) head.high = (head.high << 8) | bytes[i];
  for (int i = 8; i < 16; ++i) head.low = (head.low << 8) | bytes[i];
  return head;
}

// Compares two trimmed keys as the blank-padded keys they stand for: <0, 0, >0.
inline int compare_trimmed(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  if (n > 0) {
    int c = std::memcmp(a.data(), b.data(), n);
    if (c != 0) return c;
  }
  if (a.size() == b.size()) return 0;
  std::string_view tail = a.size() > b.size() ? a.substr(n) : b.substr(n);
  int sign = a.size() > b.size() ? 1 : -1;
  for (char ch : tail) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte != ' ') return byte > ' ' ? sign : -sign;
  }
  return 0;
}

inline size_t shared_prefix(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// ---- entries: the blocks of an index file, and the sort runs ----
// A sort run is a file of leaf entries, every key in order after the one before it.

// Appends the entry of (`trimmed_key`, `recno`) to `out`; `previous` is the key before
// it in the same block or run, empty for the first. A branch entry has a `child`.
void append_entry(std::string& out, std::string_view previous, std::string_view trimmed_key, uint32_t recno,
                  std::optional<uint64_t> child = std::nullopt);

// Reads the next entry of a sort run: `trimmed_key`, the key before it, becomes its key.
void read_run_entry(InFile& in, std::string& trimmed_key, uint32_t& recno);

// Decodes the entry at `p` in a block that ends at `end`, and moves `p` past it.
// `padded_key` holds the key before it, blanks to the key length, of which the first
// `trimmed_length` bytes were stored; both become the entry's. A branch entry's child
// goes to `child`. False when the entry is damaged; then the outputs are unspecified.
bool read_block_entry(const char*& p, const char* end, std::string& padded_key, size_t& trimmed_length,
                      uint32_t& recno, uint64_t* child = nullptr);

// ---- separators: the first entry of every block of a level, the input of the next ----
// varint key length, the key, varint recno, varint child.
void append_separator(std::string& out, std::string_view trimmed_key, uint32_t recno, uint64_t child);
void read_separator(InFile& in, std::string& trimmed_key, uint32_t& recno, uint64_t& child);

// ---- the header, block 0 ----

struct Header {
  IndexKey spec;
  uint32_t block_size = 0;
  uint64_t entry_count = 0;
  uint64_t leaf_count = 0;
  uint64_t root = 0;
  uint32_t height = 0;
};

// Block 0 whole: the fields, the expression, zero bytes to the block end.
std::string encode_header(const Header& header);

// Reads the kExpressionAt bytes before the expression into `header` (all but the
// expression) and the expression's length; false when they are no header this program
// can read.
bool decode_header(std::string_view fixed, Header& header, uint32_t& expression_length);

// Whether the header's counts, root and height agree with a file of `file_size` bytes.
bool header_fits(const Header& header, uint64_t file_size);

}  // namespace platform::index_format
