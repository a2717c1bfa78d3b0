// The DBF header byte for byte, and the strict reading of headers from untrusted files.

#include "platform/tables/dbf_layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/core/failure.h"

namespace platform {
namespace {

// LINE is wider than one byte can hold, so its width needs two bytes of its descriptor; together
// with NR and COUNT a record is 3852 bytes, the deletion flag included.
const std::vector<FieldDef> kAnswerFields = {{"LINE", 'C', 3839, 0}, {"NR", 'C', 6, 0}, {"COUNT", 'N', 6, 2}};

// Reads byte i as unsigned, so bytes above 127 compare as 128 to 255 and not as negative chars; i
// must lie within bytes.
uint8_t at(const std::string& bytes, size_t i) { return static_cast<uint8_t>(bytes[i]); }

TEST(DbfLayout, EncodesTheClassicHeader) {
  // A count whose four bytes all differ shows any wrong byte order; the date is a leap day.
  std::string h = encode_header(kAnswerFields, 0x01020304, {2024, 2, 29});
  ASSERT_EQ(h.size(), 129u);  // 32 + 3 * 32 + 1
  EXPECT_EQ(at(h, 0), 0x03);
  EXPECT_EQ(h.substr(1, 3), "\x7C\x02\x1D");  // years since 1900, month, day
  EXPECT_EQ(h.substr(4, 4), std::string("\x04\x03\x02\x01", 4));  // count, little endian
  EXPECT_EQ(h.substr(8, 2), std::string("\x81\x00", 2));          // header length 129
  EXPECT_EQ(h.substr(10, 2), std::string("\x0C\x0F", 2));         // 1 + 3839 + 6 + 6 = 3852
  EXPECT_EQ(h.substr(12, 20), std::string(20, '\0'));

  // Descriptors follow from byte 32, 32 bytes each: the name padded with zero bytes to 11, the
  // type at 11, four zero bytes, the width at 16 and, for a character field, the width's high byte
  // at 17, where a numeric field keeps its decimals.
  std::string line = h.substr(32, 32);
  EXPECT_EQ(line, std::string("LINE\0\0\0\0\0\0\0C\0\0\0\0\xFF\x0E", 18) + std::string(14, '\0'));  // 3839 = 14*256+255
  std::string nr = h.substr(64, 32);
  EXPECT_EQ(nr, std::string("NR\0\0\0\0\0\0\0\0\0C\0\0\0\0\x06\x00", 18) + std::string(14, '\0'));
  std::string count = h.substr(96, 32);
  EXPECT_EQ(count, std::string("COUNT\0\0\0\0\0\0N\0\0\0\0\x06\x02", 18) + std::string(14, '\0'));
  // The terminator sits right after the last descriptor, at 32 + 3 * 32.
  EXPECT_EQ(at(h, 128), 0x0D);
}

TEST(DbfLayout, DecodesWhatItEncodes) {
  // Two blank records of 3852 bytes and the end mark 0x1A follow the header; 2155 is 1900 + 255.
  std::string file = encode_header(kAnswerFields, 2, {2155, 12, 31}) + std::string(2 * 3852, ' ') + "\x1A";
  // The second argument is the file size the header is checked against, the third the name quoted
  // in any error.
  DbfHeader header = decode_header(file, file.size(), "ANSWER.DBF");
  EXPECT_EQ((Date{header.year, header.month, header.day}), (Date{2155, 12, 31}));  // the last day a byte holds
  EXPECT_EQ(header.fields, kAnswerFields);
  EXPECT_EQ(header.record_count, 2u);
  EXPECT_EQ(header.header_length, 129u);
  EXPECT_EQ(header.record_length, 3852u);
  // A missing end mark is fine; so are bytes beyond the records.
  EXPECT_NO_THROW(decode_header(file, file.size() - 1, "ANSWER.DBF"));
  // Here the given size is 100 bytes more than the string holds, and the header is still accepted.
  EXPECT_NO_THROW(decode_header(file, file.size() + 100, "ANSWER.DBF"));
}

TEST(DbfLayout, RefusesCorruptAndForeignHeaders) {
  // Two fields give a 97-byte header and 17-byte records; one blank record and the end mark make
  // 115 bytes.
  const std::string good = encode_header({{"WORD", 'C', 10, 0}, {"NR", 'N', 6, 0}}, 1, {2024, 2, 29}) + std::string(17, ' ') + "\x1A";
  // Offsets the cases damage: 4 to 7 the record count, 8 and 9 the header length, 10 the record
  // length, 96 the terminator; each descriptor, the first at 32 and the second at 64, has its name
  // at its start, type at +11, width at +16 and high width byte or decimals at +17.
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
  } cases[] = {
      {"empty file", [](std::string& b) { b.clear(); }},
      {"shorter than a header", [](std::string& b) { b.resize(31); }},
      {"header cut short", [](std::string& b) { b.resize(80); }},
      {"dBASE with memo", [](std::string& b) { b[0] = '\x83'; }},
      {"Visual FoxPro", [](std::string& b) { b[0] = '\x30'; }},
      {"plain text", [](std::string& b) { b = "Hello world, this is a text file and no table at all.\r\n"; }},
      {"header length not 32+32n+1", [](std::string& b) { b[8] = 100; }},
      {"header length of no field", [](std::string& b) { b[8] = 33; }},
      {"header length past the end", [](std::string& b) { b[8] = '\xE1'; b[9] = 0x7F; }},
      {"no terminator", [](std::string& b) { b[96] = ' '; }},
      {"width 0", [](std::string& b) { b[32 + 16] = 0; }},
      {"character width 0", [](std::string& b) { b[32 + 16] = 0; b[32 + 17] = 0; }},
      {"type D", [](std::string& b) { b[64 + 11] = 'D'; }},
      {"type M", [](std::string& b) { b[32 + 11] = 'M'; }},
      {"record length wrong", [](std::string& b) { b[10] = 18; }},
      {"count larger than file", [](std::string& b) { b[4] = 2; }},
      {"huge count", [](std::string& b) { b[7] = '\xFF'; }},
      {"empty name", [](std::string& b) { b[32] = 0; }},
  };
  // Each case damages its own copy of the good file, so one case never sees another's damage.
  for (const Case& c : cases) {
    std::string bytes = good;
    c.spoil(bytes);
    try {
      decode_header(bytes, bytes.size(), "WORDS.DBF");
      // Reached only when the damaged bytes decode; the loop then goes on to the next case.
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const Failure& f) {
      EXPECT_EQ(f.kind(), ErrorKind::kRunTime) << c.what;
      EXPECT_EQ(f.number(), kErrorDatabase) << c.what;
      // rfind from position 0 can match only at the start, so this is a starts-with test; the
      // reason after the prefix differs from case to case.
      EXPECT_EQ(f.description().rfind("Cannot open 'WORDS.DBF';not a valid database;", 0), 0u) << f.description();
    }
  }
}

// The Failure that decoding `bytes` as a whole file gives; number 0 when they decode.
Failure decode_failure(const std::string& bytes) {
  // Decodes with the string's own length as the file size.
  try {
    decode_header(bytes, bytes.size(), "T");
  } catch (const Failure& f) {
    return f;
  }
  // A number of 0 marks success here, since every refusal the tests expect carries kErrorDatabase.
  return Failure(ErrorKind::kRunTime, 0, "accepted");
}

// A table cut short anywhere is refused for the first part that is missing, and only
// the whole file decodes. Under the sanitizers this also proves that no byte past the
// input is read.
TEST(DbfLayout, EveryTruncationIsRefusedForWhatIsMissing) {
  // A is wider than 255, so its width uses both bytes; records are 1 + 300 + 5 = 306 bytes, and no
  // end mark is added.
  const std::vector<FieldDef> fields = {{"A", 'C', 300, 0}, {"B", 'N', 5, 2}};
  const std::string good = encode_header(fields, 2, {2024, 2, 29}) + std::string(2 * 306, 'x');
  ASSERT_EQ(good.size(), 709u);  // header 32, descriptors 2 * 32, terminator 1, records 2 * 306
  // Each range of lengths must fail with exactly one reason: below 32 there is no main header,
  // from 32 to 96 the 97-byte header with its descriptors is incomplete, and from 97 on part of
  // the records is missing.
  struct Cut {
    size_t shortest, longest;
    std::string why;
  } cuts[] = {
      {0, 31, "the file is shorter than a table header"},
      {32, 96, "the header runs past the end of the file"},
      {97, 708, "the file holds fewer records than its header says"},
  };
  for (const Cut& c : cuts) {
    // Every length in the range is tried; ASSERT stops at the first wrong message rather than
    // reporting hundreds.
    for (size_t length = c.shortest; length <= c.longest; ++length) {
      Failure f = decode_failure(good.substr(0, length));
      EXPECT_EQ(f.kind(), ErrorKind::kRunTime) << length;
      EXPECT_EQ(f.number(), kErrorDatabase) << length;
      ASSERT_EQ(f.description(), "Cannot open 'T';not a valid database;" + c.why) << length;
    }
  }
  // The full 709 bytes decode even without the end mark.
  DbfHeader whole = decode_header(good, good.size(), "T");
  EXPECT_EQ(whole.fields, fields);
  EXPECT_EQ(whole.record_count, 2u);
  EXPECT_EQ(whole.header_length, 97u);
  EXPECT_EQ(whole.record_length, 306u);
}

// Every single-byte change of a header either decodes to a consistent header or
// fails cleanly; under the sanitizers this also proves that no byte past the input
// is read.
TEST(DbfLayout, AnyDamagedHeaderFailsCleanly) {
  const std::string good = encode_header({{"A", 'C', 300, 0}, {"B", 'N', 5, 2}}, 2, {2024, 2, 29}) + std::string(2 * 306, 'x');
  // Each of the 97 header bytes in turn, the terminator at 96 included.
  for (size_t i = 0; i < 97; ++i) {
    // The terminator and space values, both sides of the signed-char boundary at 0x7F and 0x80,
    // and the two extremes.
    for (int value : {0x00, 0x01, 0x0D, 0x20, 0x7F, 0x80, 0xFF}) {
      std::string bytes = good;
      bytes[i] = static_cast<char>(value);
      try {
        DbfHeader h = decode_header(bytes, bytes.size(), "T");
        // Starts at 1 for the deletion flag that every record carries before its fields.
        uint64_t widths = 1;
        for (const FieldDef& f : h.fields) widths += f.width;
        EXPECT_EQ(widths, h.record_length);
        // Widened to 64 bits so that a damaged count times the record length cannot wrap and pass.
        EXPECT_LE(h.header_length + uint64_t{h.record_count} * h.record_length, bytes.size());
      } catch (const Failure& f) {
        EXPECT_EQ(f.number(), kErrorDatabase) << i << " " << value;
        EXPECT_EQ(f.description().rfind("Cannot open 'T';not a valid database;", 0), 0u) << f.description();
      }
    }
  }
}

// record_offset gives where a 1-based record starts: the header length plus the record length
// times one less than the record number.
TEST(DbfLayout, RecordOffsetsAre64Bit) {
  EXPECT_EQ(record_offset(129, 3852, 1), 129u);
  EXPECT_EQ(record_offset(129, 3852, 3), 129u + 2 * 3852);
  // 97 + 300 * 16777217 = 5033165197, more than a 32-bit result can hold.
  EXPECT_EQ(record_offset(97, 300, (1u << 24) + 2), 97 + 300ull * ((1u << 24) + 1));  // beyond 4 GiB
  // The largest value of each argument still gives an exact result near 2^48.
  EXPECT_EQ(record_offset(0xFFFF, 0xFFFF, 0xFFFFFFFF), 0xFFFFull + 0xFFFFull * 0xFFFFFFFEull);
}

// One rule for a field, two strictnesses: a table on disk needs a name, a known type and
// a width to be read; a new table needs every limit.
TEST(DbfLayout, FindsTheFirstFaultOfAFieldUnderEachRules) {
  struct Case {
    FieldDef field;
    FieldFault readable, creatable;
  } cases[] = {
      {{"WORD", 'C', 250, 0}, FieldFault::kNone, FieldFault::kNone},
      {{"LINE", 'C', 65535, 0}, FieldFault::kNone, FieldFault::kNone},
      {{"AMOUNT", 'N', 20, 18}, FieldFault::kNone, FieldFault::kNone},
      {{"", 'C', 1, 0}, FieldFault::kNoName, FieldFault::kNoName},
      {{"", 'D', 0, 0}, FieldFault::kNoName, FieldFault::kNoName},
      {{"ABCDEFGHIJK", 'C', 1, 0}, FieldFault::kNone, FieldFault::kNameTooLong},
      {{"ABCDEFGHIJK", 'C', 0, 0}, FieldFault::kWidthBelowOne, FieldFault::kNameTooLong},
      {{"A\tB", 'C', 1, 0}, FieldFault::kNone, FieldFault::kControlCharacter},
      {{"A\x1F", 'D', 1, 0}, FieldFault::kUnknownType, FieldFault::kControlCharacter},
      {{"A", 'D', 8, 0}, FieldFault::kUnknownType, FieldFault::kUnknownType},
      {{"A", 'c', 8, 0}, FieldFault::kUnknownType, FieldFault::kUnknownType},
      {{"A", 'M', 0, 0}, FieldFault::kUnknownType, FieldFault::kUnknownType},
      {{"A", 'C', 0, 0}, FieldFault::kWidthBelowOne, FieldFault::kWidthBelowOne},
      {{"A", 'N', -1, 0}, FieldFault::kWidthBelowOne, FieldFault::kWidthBelowOne},
      {{"A", 'C', 65536, 3}, FieldFault::kNone, FieldFault::kCharacterTooWide},
      {{"A", 'C', 10, 1}, FieldFault::kNone, FieldFault::kCharacterDecimals},
      {{"A", 'N', 21, 0}, FieldFault::kNone, FieldFault::kNumericTooWide},
      {{"A", 'N', 255, 255}, FieldFault::kNone, FieldFault::kNumericTooWide},
      {{"A", 'N', 10, -1}, FieldFault::kNone, FieldFault::kDecimalsBelowZero},
      {{"A", 'N', 10, 19}, FieldFault::kNone, FieldFault::kDecimalsAboveMax},
  };
  // Readable rules check only an empty name, the type and a width below 1, in that order;
  // creatable rules also check name length and control characters, both before the type, then the
  // width, then the limits of each type, a width limit before decimals. Type letters are case
  // sensitive: 'c' is unknown.
  for (const Case& c : cases) {
    EXPECT_EQ(field_fault(c.field, FieldRules::kReadable), c.readable) << c.field.name << " " << c.field.type;
    EXPECT_EQ(field_fault(c.field, FieldRules::kCreatable), c.creatable) << c.field.name << " " << c.field.type;
  }
}

// A character width goes into two bytes and comes back whole, at every byte boundary.
TEST(DbfLayout, SplitsACharacterWidthIntoTwoBytesAndJoinsThem) {
  struct Case {
    // low is the width modulo 256 and high the width divided by 256; 3589 = 14 * 256 + 5.
    int width, low, high;
  } cases[] = {
      {1, 1, 0}, {255, 255, 0}, {256, 0, 1}, {257, 1, 1}, {3589, 5, 14}, {3839, 255, 14}, {65535, 255, 255},
  };
  for (const Case& c : cases) {
    CharacterWidthBytes split = split_character_width(c.width);
    EXPECT_EQ(split.low, c.low) << c.width;
    EXPECT_EQ(split.high, c.high) << c.width;
    EXPECT_EQ(join_character_width(split.low, split.high), c.width);
    // Joined in another result type the width comes out the same.
    EXPECT_EQ(join_character_width<double>(c.low, c.high), c.width);
  }
  // Read as the bytes they are, 255 and 255 make the widest field, not a byte's overflow.
  uint8_t low = 0xFF, high = 0xFF;
  // 255 + 255 * 256 = 65535.
  EXPECT_EQ(join_character_width<int>(low, high), kMaxCharacterWidth);
}

// A header whose descriptor breaks a rule of reading is refused with the field's number;
// one that only breaks a limit of creating is read as it is.
TEST(DbfLayout, ReadsFieldsByTheReadableRulesOnly) {
  // NR at byte 32 and WORD at 64; the header is 97 bytes and holds no records, so the record
  // length byte at 10 is 17.
  const std::vector<FieldDef> fields = {{"NR", 'N', 6, 0}, {"WORD", 'C', 10, 0}};
  const std::string good = encode_header(fields, 0, {2024, 2, 29});
  // Where a width changes, the record length byte changes with it, to 1 + new width + 10, so only
  // the field rule can fail; fields are checked in order, the first broken rule of the first bad
  // field is reported, and fields are numbered from 1.
  struct Case {
    const char* what;
    std::function<void(std::string&)> spoil;
    std::string why;  // empty: read
  } cases[] = {
      {"no name", [](std::string& b) { b[64] = 0; }, "field 2 has no name"},
      {"type D", [](std::string& b) { b[32 + 11] = 'D'; }, "field 1 has an unknown type"},
      {"no name and type D", [](std::string& b) { b[64] = 0; b[64 + 11] = 'D'; }, "field 2 has no name"},
      {"type D and width 0", [](std::string& b) { b[64 + 11] = 'D'; b[64 + 16] = 0; }, "field 2 has an unknown type"},
      {"width 0", [](std::string& b) { b[32 + 16] = 0; b[10] = 11; }, "field 1 has width 0"},
      {"control character and width 0", [](std::string& b) { b[33] = '\x01'; b[32 + 16] = 0; b[10] = 11; },
       "field 1 has width 0"},
      {"numeric width 30", [](std::string& b) { b[32 + 16] = 30; b[10] = 41; }, ""},
      {"numeric decimals 200", [](std::string& b) { b[32 + 17] = '\xC8'; }, ""},
      {"name of eleven", [](std::string& b) { b.replace(64, 11, "ABCDEFGHIJK"); }, ""},
      {"control character", [](std::string& b) { b[65] = '\x01'; }, ""},
  };
  // An eleven-letter name, numeric decimals of 200 and a control character in a name are all
  // accepted here, though creating such fields would be refused.
  for (const Case& c : cases) {
    std::string bytes = good;
    c.spoil(bytes);
    EXPECT_EQ(decode_failure(bytes).description(),
              c.why.empty() ? "accepted" : "Cannot open 'T';not a valid database;" + c.why)
        << c.what;
  }
}

TEST(DbfLayout, NamesWhatMakesFieldsUnusable) {
  // fields_problem returns an empty string for usable fields and one message otherwise. A single
  // character field of 65535 passes the field rule but fails as a whole, since the flag makes the
  // record 65536; field rules come first, as a 65536 field reports its width and not a record of
  // 65537. Repeated names compare without regard to letter case.
  struct Case {
    std::vector<FieldDef> fields;
    std::string problem;
  } cases[] = {
      {{{"LINE", 'C', 65535, 0}}, "record length 65536 above 65535"},
      {{{"LINE", 'C', 65534, 0}}, ""},
      {{}, "no fields"},
      {{{"", 'C', 1, 0}}, "empty field name"},
      {{{"ABCDEFGHIJK", 'C', 1, 0}}, "field name 'ABCDEFGHIJK' longer than 10"},
      {{{"A", 'C', 1, 0}, {"a", 'C', 2, 0}}, "field name 'a' occurs twice"},
      {{{"A", 'C', 0, 0}}, "field A: width below 1"},
      {{{"A", 'C', 65536, 0}}, "field A: character width 65536 or more"},
      {{{"A", 'N', 21, 0}}, "field A: numeric width above 20"},
      {{{"A", 'N', 20, 19}}, "field A: decimals not within 0 to 18"},
      {{{"A", 'D', 8, 0}}, "field A: unknown type 'D'"},
      {{{"NR", 'N', 6, 0}, {"BLANK", 'C', 3, 0}, {"WORD", 'C', 250, 0}}, ""},
      {{{"A\x01", 'C', 1, 0}}, "field name 'A\x01' holds a control character"},
      {{{"A", 'C', 10, 2}}, "field A: a character field has no decimals"},
      {{{"A", 'N', 10, -1}}, "field A: decimals not within 0 to 18"},
      // What is wrong with a name comes first, then a repeated name, then the rest.
      {{{"A", 'C', 1, 0}, {"ABCDEFGHIJK", 'N', 99, 0}}, "field name 'ABCDEFGHIJK' longer than 10"},
      {{{"A", 'C', 1, 0}, {"A", 'N', 99, 0}}, "field name 'A' occurs twice"},
      {{{"A", 'C', 1, 0}, {"A", 'D', 0, 0}}, "field name 'A' occurs twice"},
      {{{"A", 'C', 1, 0}, {"B", 'D', 0, 0}}, "field B: unknown type 'D'"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields_problem(c.fields), c.problem);
}

}  // namespace
}  // namespace platform
