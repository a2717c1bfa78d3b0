/*
 * Tests the sorted index file end to end on real disk files in a temporary folder. Each test
 * builds an index through IndexFile::build, which pulls one key per record number from a callback,
 * and then checks what first() and next() return against a stable sort of the same keys as
 * unsigned bytes. seek, locate, insert and update share the index's single cursor, so the tests
 * call them in a set order and check where the next next() goes on. Other tests cover what close
 * writes, builds under small memory budgets, failures that leave no stray files, and damaged
 * files.
 */
#include "platform/core/disk_file_system.h"
#include "platform/index/index_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>
#include <random>
#include <stdexcept>
#include <vector>

#include "platform/core/failure.h"
#include "tests/support/pad.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using testing_support::pad;
using testing_support::TempFolder;

// Character keys are compared over all `width` bytes, so every key the tests pass is first
// blank-filled to that width with pad.
IndexKey character_spec(int width) { return IndexKey{"word", KeyType::kCharacter, width}; }

// Record numbers start at 1, so the callback reads keys[recno - 1]; an empty vector builds an
// index with no entries.
std::unique_ptr<IndexFile> build_over(const std::string& path, const IndexKey& spec,
                                      const std::vector<std::string>& keys,
                                      size_t budget = kDefaultIndexMemory) {
  return IndexFile::build(platform::disk_file_system(), 
      path, spec, static_cast<uint32_t>(keys.size()),
      [&](uint32_t recno, std::string& key) { key = keys[recno - 1]; }, budget);
}

// Collects the whole order from the start; first() and next() return 0 past the last entry, so no
// entry may have record number 0.
std::vector<uint32_t> walk(IndexFile& index) {
  std::vector<uint32_t> order;
  for (uint32_t recno = index.first(); recno != 0; recno = index.next()) order.push_back(recno);
  return order;
}

// The order the index must give: keys as unsigned bytes, equal keys by record number.
std::vector<uint32_t> expected_order(const std::vector<std::string>& keys) {
  // iota gives ascending record numbers, and stable_sort keeps that order among equal keys; for
  // keys "b", "a", "b" the order is 2, 1, 3.
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 1);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    return std::string_view(keys[a - 1]).compare(keys[b - 1]) < 0;  // char_traits<char> compares as unsigned
  });
  return order;
}

// Whole file as raw bytes, so two index files can be compared byte for byte.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// st starts zeroed, so a failed stat gives inode 0; the tests take a new inode after close as the
// sign the file was written anew.
ino_t inode_of(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_ino;
}

// "the" comes at records 1, 4 and 15 and must come out in that order; "the\tx" (record 8) comes
// before all three, because the tab (9) is below the blank (32) that pads "the".
TEST(IndexFileTest, OrdersByUnsignedBytesWithEqualKeysByRecordNumber) {
  TempFolder dir;
  std::vector<std::string> keys;
  for (const char* word : {"the", "The", "and", "the", "\xe9t\xe9", "zebra", "", "the\tx", "a b", "ab", "a", "THE",
                           "", "\x7f", "the"})
    keys.push_back(pad(word, 12));
  auto index = build_over(dir / "word.lxi", character_spec(12), keys);
  EXPECT_EQ(walk(*index), expected_order(keys));
  EXPECT_EQ(index->entry_count(), keys.size());
  index->close();

  // The reopened index must give the same order and key spec, and the folder must hold only the
  // index file.
  auto reopened = IndexFile::open(platform::disk_file_system(), dir / "word.lxi");
  EXPECT_EQ(walk(*reopened), expected_order(keys));
  EXPECT_EQ(reopened->index_key().expression, "word");
  EXPECT_EQ(reopened->index_key().key_length, 12);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"word.lxi"});
}

TEST(IndexFileTest, NumericKeysOrderAsNumbers) {
  // The values ascend, so each pair of neighbouring encodings must compare as bytes in the same
  // order, across signs, tiny and huge magnitudes and both infinities.
  const double values[] = {-std::numeric_limits<double>::infinity(), -1e300, -999999, -2.5, -1, -0.5, -1e-300,
                           0, 1e-300, 0.25, 1, 2, 10, 999999, 1e300, std::numeric_limits<double>::infinity()};
  for (size_t i = 0; i + 1 < std::size(values); ++i) {
    std::string low = encode_numeric_key(values[i]);
    std::string high = encode_numeric_key(values[i + 1]);
    ASSERT_EQ(low.size(), size_t{kNumericKeyLength});
    EXPECT_LT(low, high) << values[i] << " against " << values[i + 1];
  }
  // Both zeros give one key, and NaN still gives a key of the full length; the test does not say
  // where NaN sorts.
  EXPECT_EQ(encode_numeric_key(-0.0), encode_numeric_key(0.0));
  EXPECT_EQ(encode_numeric_key(std::nan("")).size(), size_t{kNumericKeyLength});
}

TEST(IndexFileTest, NegatedCountsGiveDescendingOrderWithBlankAsZero) {
  TempFolder dir;
  // The counts of `wrdfrq`; a blank count reaches the index as 0.
  const double counts[] = {3, 0, 12, 3, 1, 12, 0.5};
  std::vector<std::string> keys;
  // An ascending index of negated counts walks the counts from largest to smallest.
  for (double count : counts) keys.push_back(encode_numeric_key(-count));
  auto index = build_over(dir / "freq.lxi", IndexKey{" -nr", KeyType::kNumeric, kNumericKeyLength}, keys);
  // Negated keys -3, 0, -12, -3, -1, -12, -0.5 ascend as -12 (3), -12 (6), -3 (1), -3 (4), -1 (5),
  // -0.5 (7), 0 (2); equal counts keep record order.
  EXPECT_EQ(walk(*index), (std::vector<uint32_t>{3, 6, 1, 4, 5, 7, 2}));
}

TEST(IndexFileTest, SeekFindsTheFirstKeyThatBeginsWithTheValue) {
  struct Case {
    std::vector<const char*> words;
    std::string value;
    uint32_t found;  // 0: not found
  };
  const Case cases[] = {
      {{"then", "there", "the"}, "the", 3},    // the word itself comes before its longer neighbours
      {{"there", "then"}, "the", 2},           // without it the first word beginning with it
      {{"these", "theory"}, "the", 2},
      {{"the", "the\tend"}, "the", 2},         // a tab sorts below the blank that pads "the"
      {{"then", "the"}, "then", 1},
      {{"the", "then"}, "thex", 0},
      {{"zoo", "and"}, "", 2},                 // the empty value finds the first entry
      {{"a", "b"}, "a b", 0},                  // no key has a blank followed by more
      {{"\xe9t\xe9", "ete"}, "\xe9", 1},
      {{"The"}, "the", 0},
      {{"abcdefghij"}, "abcdefghij", 1},       // the whole key
      {{"abcdefghij"}, "abcdefghijk", 0},      // longer than the key
      {{}, "", 0},                             // an empty index finds nothing
      {{}, "the", 0},
  };
  // Each case gets its own folder, so no index file is left over from the case before.
  for (const Case& c : cases) {
    TempFolder dir;
    std::vector<std::string> keys;
    for (const char* word : c.words) keys.push_back(pad(word, 10));
    auto index = build_over(dir / "word.lxi", character_spec(10), keys);
    EXPECT_EQ(index->seek(c.value), c.found) << "seek '" << c.value << "' among " << keys.size() << " keys";
    // After a seek that finds nothing, the cursor is past the end, so next() also gives 0.
    if (c.found == 0) {
      EXPECT_EQ(index->next(), 0u);
    }
  }
}

TEST(IndexFileTest, SeekLeavesTheCursorForTheWalkOn) {
  TempFolder dir;
  // Ordered as "an" (2), "the" (1), "the" (4), "there" (3), "zoo" (5).
  std::vector<std::string> keys = {pad("the", 10), pad("an", 10), pad("there", 10), pad("the", 10), pad("zoo", 10)};
  auto index = build_over(dir / "word.lxi", character_spec(10), keys);
  EXPECT_EQ(index->seek("the"), 1u);
  EXPECT_EQ(index->next(), 4u);
  EXPECT_EQ(index->next(), 3u);
  EXPECT_EQ(index->next(), 5u);
  EXPECT_EQ(index->next(), 0u);
  // Once past the end, further calls to next() keep giving 0.
  EXPECT_EQ(index->next(), 0u);
}

TEST(IndexFileTest, LocatePutsTheCursorOnAnEntryOrBeforeTheNextOne) {
  TempFolder dir;
  // Ordered as a (2), b (1), b (4), c (3); locate takes a key and a record number, and next() then
  // gives the entry after that pair.
  std::vector<std::string> keys = {pad("b", 4), pad("a", 4), pad("c", 4), pad("b", 4)};
  auto index = build_over(dir / "word.lxi", character_spec(4), keys);
  index->locate(pad("b", 4), 1);
  EXPECT_EQ(index->next(), 4u);
  index->locate(pad("b", 4), 2);  // no such entry: the walk goes on with the entry after it
  EXPECT_EQ(index->next(), 4u);
  // (c, 3) is the last entry, so nothing follows it.
  index->locate(pad("c", 4), 3);
  EXPECT_EQ(index->next(), 0u);
}

// Builds as the counting does: an index created on an empty table that follows every
// appended record, with key changes of the records just appended.
TEST(IndexFileTest, FollowsAppendsAndChangedKeysAndWritesThemOnClose) {
  // The same appends run under the default budget and under 16 KiB.
  for (size_t budget : {kDefaultIndexMemory, size_t{16} << 10}) {
    TempFolder dir;
    IndexKey spec{"nr", KeyType::kNumeric, kNumericKeyLength};
    // Built over no records and reopened, the index starts empty.
    auto index = build_over(dir / "wrdfrq.lxi", spec, {}, budget);
    index->close();
    index = IndexFile::open(platform::disk_file_system(), dir / "wrdfrq.lxi", budget);
    // A fixed seed makes the counts 1 to 50 the same on every run.
    std::mt19937 random(7);
    std::vector<std::string> keys;
    for (uint32_t recno = 1; recno <= 3000; ++recno) {
      keys.push_back(encode_numeric_key(0));  // appended blank
      index->insert(keys.back(), recno);
      std::string counted = encode_numeric_key(static_cast<double>(random() % 50 + 1));
      // update takes the key the index holds for the record, so keys.back() is changed only after
      // the call.
      index->update(recno, keys.back(), counted);
      keys.back() = counted;
      if (recno % 500 == 0) {
        // The order is checked every 500 appends, not only at the end.
        ASSERT_EQ(walk(*index), expected_order(keys)) << "after " << recno << " appends";
      }
    }
    EXPECT_EQ(index->entry_count(), keys.size());
    index->close();
    EXPECT_EQ(dir.files(), std::vector<std::string>{"wrdfrq.lxi"});
    EXPECT_EQ(walk(*IndexFile::open(platform::disk_file_system(), dir / "wrdfrq.lxi")), expected_order(keys));
  }
}

TEST(IndexFileTest, AWalkGoesOnAfterChangesOnTheWay) {
  TempFolder dir;
  std::vector<std::string> keys = {pad("b", 4), pad("d", 4), pad("f", 4)};
  // first() puts the cursor on record 1 ("b"); the changes below come while the cursor is there.
  auto index = build_over(dir / "word.lxi", character_spec(4), keys);
  EXPECT_EQ(index->first(), 1u);
  index->insert(pad("c", 4), 4);      // after the current entry: the walk meets it
  index->insert(pad("a", 4), 5);      // before it: the walk does not
  // Record 2 moves from "d" to "g", so the walk meets it last.
  index->update(2, pad("d", 4), pad("g", 4));
  EXPECT_EQ(index->next(), 4u);
  EXPECT_EQ(index->next(), 3u);
  EXPECT_EQ(index->next(), 2u);
  EXPECT_EQ(index->next(), 0u);
  // Changing the key of the current record moves it; the walk goes on from its new place.
  EXPECT_EQ(index->seek("c"), 4u);
  index->update(4, pad("c", 4), pad("e", 4));
  EXPECT_EQ(index->next(), 3u);
  // Full order: a (5), b (1), e (4), f (3), g (2).
  EXPECT_EQ(walk(*index), (std::vector<uint32_t>{5, 1, 4, 3, 2}));
}

TEST(IndexFileTest, CloseRewritesTheFileOnlyWhenSomethingChanged) {
  TempFolder dir;
  std::string path = dir / "word.lxi";
  // The built index is closed at once; the inode recorded after that is compared later.
  build_over(path, character_spec(4), {pad("x", 4)})->close();
  ino_t built = inode_of(path);
  auto index = IndexFile::open(platform::disk_file_system(), path);
  // Only reading (a walk and a seek) must not make close write the file.
  walk(*index);
  index->seek("x");
  index->close();
  EXPECT_EQ(inode_of(path), built);
  index = IndexFile::open(platform::disk_file_system(), path);
  index->insert(pad("a", 4), 2);
  index->close();
  EXPECT_NE(inode_of(path), built);
  // The new "a" (2) comes before the original "x" (1).
  EXPECT_EQ(walk(*IndexFile::open(platform::disk_file_system(), path)), (std::vector<uint32_t>{2, 1}));
}

// Words of a Zipf-like distribution, blank-filled to 250 bytes as `word` holds them.
std::vector<std::string> word_keys(size_t count, unsigned seed) {
  // The seed fixes the vocabulary and the draw, so each seed gives the same keys on every run.
  std::mt19937 random(seed);
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 3000; ++i) {
    std::string word;
    size_t length = random() % 15 + 1;
    // Each character is one of the 14 characters of the literal; words are 1 to 15 characters long
    // and may repeat in the vocabulary.
    for (size_t j = 0; j < length; ++j) word.push_back(static_cast<char>("aeinorstTh\xe9\t-1"[random() % 14]));
    vocabulary.push_back(word);
  }
  std::vector<std::string> keys;
  for (size_t i = 0; i < count; ++i) {
    // pow(3000, u) lies in [1, 3000), so the index lies in 0 to 2999 and low indices are drawn far
    // more often; index 0 needs u < log 2 / log 3000, about 0.087, so about 8.7% of keys are the
    // first word.
    double u = std::uniform_real_distribution<double>(0, 1)(random);
    keys.push_back(pad(vocabulary[static_cast<size_t>(std::pow(3000.0, u)) - 1], 250));
  }
  return keys;
}

TEST(IndexFileTest, ABuildInSmallMemoryEqualsTheBuildInMemory) {
  TempFolder dir;
  std::vector<std::string> keys = word_keys(20000, 11);
  // 20000 keys of 250 bytes are about 5 MB, far more than the 64 KiB budget.
  auto small = build_over(dir / "small.lxi", character_spec(250), keys, size_t{64} << 10);
  auto large = build_over(dir / "large.lxi", character_spec(250), keys);
  std::vector<uint32_t> order = walk(*small);
  EXPECT_EQ(order, walk(*large));
  EXPECT_EQ(order, expected_order(keys));
  small->close();
  large->close();
  // A small budget must give the same bytes as the default budget.
  EXPECT_EQ(read_file(dir / "small.lxi"), read_file(dir / "large.lxi"));
  // Only the two index files remain, so no file of the build is left behind.
  EXPECT_EQ(dir.files(), (std::vector<std::string>{"large.lxi", "small.lxi"}));

  // Every word is found at its first entry of the order.
  auto index = IndexFile::open(platform::disk_file_system(), dir / "small.lxi");
  // Every 97th key is tried; the trailing blanks come off, and the characters a word is made of
  // include no blank.
  for (size_t i = 0; i < keys.size(); i += 97) {
    std::string word(keys[i].substr(0, keys[i].find_last_not_of(' ') + 1));
    // A padded key beginning with the word also matches longer words, and seek must give the first
    // of all of them in the order; the key itself always matches, so first is never end.
    auto first = std::find_if(order.begin(), order.end(), [&](uint32_t r) { return keys[r - 1].starts_with(word); });
    EXPECT_EQ(index->seek(word), *first) << word;
  }
}

TEST(IndexFileTest, AFailedBuildKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempFolder dir;
  std::string path = dir / "word.lxi";
  // The earlier index holds a single key, so its bytes are easy to tell from the new build's.
  build_over(path, character_spec(250), {pad("old", 250)})->close();
  std::string old_bytes = read_file(path);
  std::vector<std::string> keys = word_keys(20000, 3);
  auto failing = [&](uint32_t recno, std::string& key) {
    if (recno == 15000) throw std::runtime_error("read failed");  // after several runs were spilled
    key = keys[recno - 1];
  };
  // With the 64 KiB budget, the throw at record 15000 comes in the middle of the build; the test
  // expects the exception to pass out of build as it was thrown.
  EXPECT_THROW(IndexFile::build(platform::disk_file_system(), path, character_spec(250), 20000, failing, size_t{64} << 10), std::runtime_error);
  EXPECT_EQ(read_file(path), old_bytes);
  EXPECT_EQ(dir.files(), std::vector<std::string>{"word.lxi"});
}

TEST(IndexFileTest, AnIndexThatCannotBeWrittenIsAnInputOutputFailure) {
  TempFolder dir;
  // The folder "missing" does not exist, so the index cannot be created.
  std::string path = dir / "missing/word.lxi";
  try {
    build_over(path, character_spec(4), {pad("a", 4)});
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.kind(), ErrorKind::kInputOutput);
    EXPECT_EQ(failure.description(), "file '" + path + "'");
  }
  // A failed build leaves the folder empty.
  EXPECT_TRUE(dir.files().empty());
}

TEST(IndexFileTest, AForeignOrDamagedFileIsAFailureNamingIt) {
  TempFolder dir;
  std::string path = dir / "word.lxi";
  build_over(path, character_spec(250), word_keys(3000, 5))->close();
  std::string good = read_file(path);
  // The cases are: nothing, the magic alone, zeros, foreign bytes, a sound file short by one byte,
  // and only its first block.
  const std::string foreign[] = {"", "LXINDEX", std::string(4096, '\0'), "\x03 not an index" + std::string(5000, 'x'),
                                 good.substr(0, good.size() - 1), good.substr(0, 4096)};
  for (const std::string& bytes : foreign) {
    dir.write("word.lxi", bytes);
    try {
      IndexFile::open(platform::disk_file_system(), path);
      ADD_FAILURE() << "opened a file of " << bytes.size() << " bytes";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), kErrorDatabase);
      EXPECT_EQ(failure.description(), "Index file corrupt;file '" + path + "'");
    }
  }
  // A damaged byte anywhere gives a wrong order at worst, or a failure; never a crash.
  std::mt19937 random(1);
  for (int trial = 0; trial < 400; ++trial) {
    std::string bytes = good;
    // The first 100 trials flip a bit in bytes 0 to 99 in turn, which lie in block 0; the rest
    // flip one at a random place.
    size_t at = trial < 100 ? static_cast<size_t>(trial) : random() % bytes.size();
    bytes[at] = static_cast<char>(bytes[at] ^ (1 << (random() % 8)));
    dir.write("word.lxi", bytes);
    try {
      auto index = IndexFile::open(platform::disk_file_system(), path);
      walk(*index);
      index->seek("ae");
      index->seek("");
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.number(), kErrorDatabase);
    }
  }
}

TEST(IndexFileTest, WideKeysAndManyEntriesMakeATreeOfSeveralLevels) {
  TempFolder dir;
  std::vector<std::string> keys;
  std::mt19937 random(2);
  for (int i = 0; i < 3000; ++i) {
    // Keys are 3839 blanks with up to 40 of them replaced by a, b or c, so keys share long
    // stretches of blanks.
    std::string key(3839, ' ');
    for (int j = 0; j < 40; ++j) key[static_cast<size_t>(random() % 3839)] = static_cast<char>('a' + random() % 3);
    keys.push_back(key);
  }
  auto index = build_over(dir / "line.lxi", character_spec(3839), keys, size_t{256} << 10);
  std::vector<uint32_t> order = expected_order(keys);
  EXPECT_EQ(walk(*index), order);
  // Every 101st entry of the order is tried with its full key, by seek and by locate, and next()
  // must give the entry after it, or 0 after the last.
  for (size_t i = 0; i < order.size(); i += 101) {
    const std::string& key = keys[order[i] - 1];
    EXPECT_EQ(index->seek(key), order[i]);
    index->locate(key, order[i]);
    EXPECT_EQ(index->next(), i + 1 < order.size() ? order[i + 1] : 0u);
  }
}

}  // namespace
}  // namespace platform
