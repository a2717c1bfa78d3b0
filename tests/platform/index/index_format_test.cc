// The index codecs on their own: entries as blocks, runs and separators hold them, and
// block 0, byte for byte and back, and the damaged bytes each reader refuses.

#include "platform/index/index_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/disk_file_system.h"
#include "tests/support/pad.h"
#include "tests/support/temp_folder.h"

namespace platform::index_format {
namespace {

using testing_support::TempFolder;

// One entry as the codecs take it; child is written only for branch entries and separators.
struct Entry {
  std::string key;  // trimmed
  uint32_t recno;
  uint64_t child;
};

// Keys that share starts, grow, shrink to nothing and come back: every way the key
// before can be reused.
const std::vector<Entry> kEntries = {
    {"", 1, 1},
    {"A", 7, 2},
    {"AND", 2, 3},
    {"ANDERE", 300, 4},
    {"ANT", 0xFFFFFFFF, 1ull << 40},
    {"B", 5, 6},
    {std::string(40, 'Z'), 128, 127},
    {"Z", 3, 200},
};

// Each entry is written against the key before it, starting from the empty key, so shared starts
// are counted from the previous entry; leaves get no child.
std::string encode_block(const std::vector<Entry>& entries, bool branch) {
  std::string bytes;
  std::string previous;
  for (const Entry& e : entries) {
    append_entry(bytes, previous, e.key, e.recno, branch ? std::optional<uint64_t>(e.child) : std::nullopt);
    previous = e.key;
  }
  return bytes;
}

// The bytes of one entry pin the layout the index files on disk have.
TEST(IndexFormat, EncodesAnEntryAsSharedSuffixRecnoAndChild) {
  std::string leaf;
  // "WORD" to "WORLD": 3 bytes shared, suffix "LD" of 2; 300 as LEB128 is 0x2C with the high bit
  // set, 0xAC, then 300 >> 7 = 2.
  append_entry(leaf, "WORD", "WORLD", 300);
  EXPECT_EQ(leaf, std::string("\x03\x02" "LD" "\xAC\x02", 6));  // 3 shared, 2 more, "LD", 300 as LEB128
  std::string branch;
  append_entry(branch, "", "AB", 1, 129);
  // Against the empty key nothing is shared; child 129 gives 0x81 0x01 (1 with the high bit set,
  // then 1).
  EXPECT_EQ(branch, std::string("\x00\x02" "AB" "\x01" "\x81\x01", 7));
  std::string separator;
  append_separator(separator, "AB", 1, 129);
  // A separator has no shared count: the key's length, the whole key, then the record number and
  // child.
  EXPECT_EQ(separator, std::string("\x02" "AB" "\x01" "\x81\x01", 6));
}

TEST(IndexFormat, ABlockGivesBackItsEntriesPaddedToTheKeyLength) {
  constexpr int kKeyLength = 50;
  for (bool branch : {false, true}) {
    // The same entries are read back as leaf and as branch entries.
    std::string bytes = encode_block(kEntries, branch);
    const char* p = bytes.data();
    const char* end = bytes.data() + bytes.size();
    // The key buffer carries over between calls, because each entry reuses the start of the key
    // before; after "Z" follows 40 Z's, the reader must blank the bytes past the shorter key.
    std::string key(kKeyLength, ' ');
    size_t trimmed_length = 0;
    for (const Entry& e : kEntries) {
      uint32_t recno = 0;
      uint64_t child = 0;
      ASSERT_TRUE(read_block_entry(p, end, key, trimmed_length, recno, branch ? &child : nullptr)) << e.key;
      EXPECT_EQ(key, testing_support::pad(e.key, kKeyLength));
      // trimmed_length gives the key's length without the padding.
      EXPECT_EQ(trimmed_length, e.key.size());
      EXPECT_EQ(recno, e.recno);
      if (branch) {
        EXPECT_EQ(child, e.child);
      }
    }
    // After the last entry the read position must stand exactly at the block end.
    EXPECT_EQ(p, end) << branch;
  }
}

// Each entry follows a first entry "ABC" (recno 1) in a block of keys of 5 bytes.
TEST(IndexFormat, ADamagedBlockEntryIsRefused) {
  struct Case {
    const char* what;
    std::string bytes;
    bool branch;
  } cases[] = {
      {"more shared than the key before has", std::string("\x04\x01" "D" "\x01", 4), false},
      {"longer than the key length", std::string("\x03\x03" "DEF" "\x01", 6), false},
      {"suffix past the block end", std::string("\x00\x04" "AB", 4), false},
      {"record number 0", std::string("\x00\x01" "B" "\x00", 4), false},
      {"record number above 32 bits", std::string("\x00\x01" "B" "\x80\x80\x80\x80\x10", 8), false},
      {"varint past the block end", std::string("\x00\x01" "B" "\x80", 4), false},
      {"varint of more than 64 bits", std::string("\x00\x01" "B" + std::string(10, '\x81') + "\x01"), false},
      {"no child", std::string("\x00\x01" "B" "\x02", 4), true},
      {"nothing", std::string(), false},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // The sound first entry "ABC" gives the next entry a key to share from; for branch cases it
    // has child 9.
    append_entry(bytes, "", "ABC", 1, c.branch ? std::optional<uint64_t>(9) : std::nullopt);
    bytes += c.bytes;
    const char* p = bytes.data();
    const char* end = bytes.data() + bytes.size();
    std::string key(5, ' ');
    size_t trimmed_length = 0;
    uint32_t recno = 0;
    uint64_t child = 0;
    uint64_t* child_out = c.branch ? &child : nullptr;
    // The first read must succeed, so a refusal comes from the damaged entry alone.
    ASSERT_TRUE(read_block_entry(p, end, key, trimmed_length, recno, child_out)) << c.what;
    EXPECT_FALSE(read_block_entry(p, end, key, trimmed_length, recno, child_out)) << c.what;
  }
}

// Sort runs and separators are files of the build; both come back as written.
TEST(IndexFormat, RunsAndSeparatorsReadBackAsWritten) {
  TempFolder folder;
  // A run is written in the leaf form of encode_block, so its keys share starts as blocks do.
  std::string runs = encode_block(kEntries, false);
  std::string separators;
  for (const Entry& e : kEntries) append_separator(separators, e.key, e.recno, e.child);
  for (bool run : {true, false}) {
    folder.write("entries", run ? runs : separators);
    std::unique_ptr<File> file;
    ASSERT_EQ(disk_file_system().open(folder / "entries", OpenMode::kRead, file), 0);
    InFile in(*file, "entries", 16);
    // The key starts with foreign text, so each read must replace it fully and give the trimmed
    // key.
    std::string key = "left over from before";
    for (const Entry& e : kEntries) {
      uint32_t recno = 0;
      uint64_t child = 0;
      if (run) {
        read_run_entry(in, key, recno);
      } else {
        read_separator(in, key, recno, child);
        EXPECT_EQ(child, e.child);
      }
      EXPECT_EQ(key, e.key);
      EXPECT_EQ(recno, e.recno);
    }
    // After the last entry the file must be used up.
    EXPECT_TRUE(in.at_end());
  }
}

// Block size 4096, 3000 entries, 7 leaves, root 8, height 2: blocks 1 to 7 are leaves and the root
// is block 8, so the file is 9 blocks.
const Header kHeader = {IndexKey{"word", KeyType::kCharacter, 250}, 4096, 3000, 7, 8, 2};

TEST(IndexFormat, EncodesTheHeaderBlockAndReadsItBack) {
  std::string block = encode_header(kHeader);
  ASSERT_EQ(block.size(), 4096u);
  // Little-endian: 8-byte magic, version 1, block size 0x1000, key type 0, key length 250 (0xFA),
  // entry count 3000 (0x0BB8), leaf count 7, root 8 as 8 bytes each, height 2, expression length
  // 4, then "word"; 56 bytes come before the expression.
  EXPECT_EQ(block.substr(0, 60), std::string("LXINDEX\x1a" "\x01\0\0\0" "\0\x10\0\0" "\0\0\0\0" "\xFA\0\0\0"
                                             "\xB8\x0B\0\0\0\0\0\0" "\x07\0\0\0\0\0\0\0" "\x08\0\0\0\0\0\0\0"
                                             "\x02\0\0\0" "\x04\0\0\0" "word",
                                             60));
  EXPECT_EQ(block.substr(60), std::string(4096 - 60, '\0'));

  Header read;
  uint32_t expression_length = 0;
  // decode_header reads only the bytes before the expression and gives its length; the caller
  // takes the expression from the block.
  ASSERT_TRUE(decode_header(block.substr(0, kExpressionAt), read, expression_length));
  EXPECT_EQ(expression_length, 4u);
  read.spec.expression = block.substr(kExpressionAt, expression_length);
  EXPECT_EQ(read.spec, kHeader.spec);
  EXPECT_EQ(read.block_size, kHeader.block_size);
  EXPECT_EQ(read.entry_count, kHeader.entry_count);
  EXPECT_EQ(read.leaf_count, kHeader.leaf_count);
  EXPECT_EQ(read.root, kHeader.root);
  EXPECT_EQ(read.height, kHeader.height);
  // header_fits checks the header against the file size, here 9 blocks.
  EXPECT_TRUE(header_fits(read, 9 * 4096));
}

TEST(IndexFormat, RefusesAHeaderThatIsNoneOrDisagreesWithTheFile) {
  struct Case {
    const char* what;
    std::function<void(Header&)> change;  // made before encoding
    std::function<void(std::string&)> spoil;  // made after
    uint64_t file_size;
    bool sound = false;
  } cases[] = {
      {"sound", {}, {}, 9 * 4096, true},
      {"magic", {}, [](std::string& b) { b[0] = 'l'; }, 9 * 4096},
      {"version", {}, [](std::string& b) { b[8] = 2; }, 9 * 4096},
      {"block size below 4096", [](Header& h) { h.block_size = 2048; }, {}, 9 * 2048},
      {"block size no power of two", [](Header& h) { h.block_size = 6144; }, {}, 9 * 6144},
      {"block size too small for the key", [](Header& h) { h.spec.key_length = 1000; }, {}, 9 * 4096},
      {"key type 2", {}, [](std::string& b) { b[16] = 2; }, 9 * 4096},
      {"key length 0", [](Header& h) { h.spec.key_length = 0; }, {}, 9 * 4096},
      {"numeric key of 250", [](Header& h) { h.spec.type = KeyType::kNumeric; }, {}, 9 * 4096},
      {"expression past block 0", {}, [](std::string& b) { b[53] = 0x10; }, 9 * 4096},
      {"size no whole number of blocks", {}, {}, 9 * 4096 + 1},
      {"root not the last block", {}, {}, 10 * 4096},
      {"root below the leaves", [](Header& h) { h.root = 6; }, {}, 7 * 4096},
      {"fewer entries than leaves", [](Header& h) { h.entry_count = 6; }, {}, 9 * 4096},
      {"height 1 over branches", [](Header& h) { h.height = 1; }, {}, 9 * 4096},
      {"height 65", [](Header& h) { h.height = 65; }, {}, 9 * 4096},
      {"empty with entries", [](Header& h) { h.root = 0; h.leaf_count = 0; h.height = 0; }, {}, 4096},
      {"empty of sound shape", [](Header& h) { h = Header{h.spec, 4096, 0, 0, 0, 0}; }, {}, 4096, true},
      {"empty of two blocks", [](Header& h) { h = Header{h.spec, 4096, 0, 0, 0, 0}; }, {}, 2 * 4096},
  };
  // change edits the header before encoding; spoil edits the encoded bytes, for values no Header
  // can hold.
  for (const Case& c : cases) {
    Header header = kHeader;
    if (c.change) c.change(header);
    std::string block = encode_header(header);
    if (c.spoil) c.spoil(block);
    Header read;
    uint32_t expression_length = 0;
    // A header is sound only if it decodes and fits the file's size.
    bool sound = decode_header(block.substr(0, kExpressionAt), read, expression_length) &&
                 header_fits(read, c.file_size);
    EXPECT_EQ(sound, c.sound) << c.what;
  }
  Header read;
  uint32_t expression_length = 0;
  // One byte short of the expression's offset is refused.
  EXPECT_FALSE(decode_header(encode_header(kHeader).substr(0, kExpressionAt - 1), read, expression_length));
}

}  // namespace
}  // namespace platform::index_format
