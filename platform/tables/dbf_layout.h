#pragma once
// The classic DBF layout (version 03, no memo): a 32-byte header, one 32-byte
// descriptor per field, the 0x0D terminator, fixed-length records each led by a
// deletion flag (' ' or '*'), and the 0x1A end mark.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/core/failure.h"
#include "platform/tables/clock.h"

namespace platform {

// A table's file name ends in this when its name is given without an extension.
constexpr const char* kTableExtension = ".dbf";

constexpr uint8_t kDbfVersion = 0x03;
constexpr int kDbfHeaderSize = 32;        // version 1, date 3 (yy-1900, mm, dd), count 4, header length 2, record length 2, reserved 20
// Offsets inside the header.
constexpr int kVersionAt = 0;             // kDbfVersion
constexpr int kDateAt = 1;                // yy-1900, mm, dd
constexpr int kRecordCountAt = 4;         // 32-bit little endian
constexpr int kHeaderLengthAt = 8;        // 16-bit little endian
constexpr int kRecordLengthAt = 10;       // 16-bit little endian
constexpr int kFieldDescriptorSize = 32;  // name 11 (zero-padded), type 1, reserved 4, width 1, decimals 1, reserved 14
// Offsets inside a field descriptor, which start at kDbfHeaderSize, one after another.
constexpr int kFieldNameBytes = 11;       // from 0
constexpr int kFieldTypeAt = 11;
constexpr int kFieldWidthAt = 16;
constexpr int kFieldDecimalsAt = 17;
constexpr uint8_t kHeaderTerminator = 0x0D;
constexpr uint8_t kEndOfFile = 0x1A;
constexpr char kRecordActive = ' ';
constexpr char kRecordDeleted = '*';
constexpr int kMaxFieldName = 10;
constexpr uint32_t kMaxRecordLength = 0xFFFF;   // the header keeps it in 2 bytes
constexpr int kMaxCharacterWidth = 0xFFFF;      // width byte + 256 * decimals byte
constexpr int kMaxNumericWidth = 20;
constexpr int kMaxNumericDecimals = 18;
constexpr size_t kMaxFields = (0xFFFF - kDbfHeaderSize - 1) / kFieldDescriptorSize;  // header length fits 2 bytes
// Enough to hold any header: its length is kept in 2 bytes.
constexpr size_t kMaxHeaderBytes = 0x10000;

struct FieldDef {
  std::string name;  // upper case, at most 10 characters
  char type;         // 'C' or 'N'
  int width;         // a character field may be up to 65535 wide
  int decimals;

  bool operator==(const FieldDef&) const = default;
};

struct DbfHeader {
  std::vector<FieldDef> fields;
  uint32_t record_count = 0;
  uint32_t header_length = 0;  // 32 + 32 per field + 1
  uint32_t record_length = 0;  // deletion flag + the field widths
  int year = 0, month = 0, day = 0;
};

// A character field may be wider than a byte holds: its width is split into w mod 256,
// kept where other fields keep their width, and w div 256, kept where they keep their
// decimals. Structure records split it the same way over FIELD_LEN and FIELD_DEC.
struct CharacterWidthBytes {
  int low;   // w mod 256: the width byte, FIELD_LEN
  int high;  // w div 256: the decimals byte, FIELD_DEC
};
constexpr CharacterWidthBytes split_character_width(int width) { return {width % 256, width / 256}; }
// The width again from its two parts. Bytes are widened first (join_character_width<int>),
// since a sum of bytes would overflow; a structure record's numbers are joined as doubles.
template <typename Number>
  requires std::is_signed_v<Number>
constexpr Number join_character_width(Number low, Number high) {
  return high * 256 + low;
}

// What can be wrong with one field definition, in the order field_fault checks it.
enum class FieldFault {
  kNone,
  kNoName,
  kNameTooLong,         // more than kMaxFieldName characters
  kControlCharacter,    // in the name
  kUnknownType,         // neither 'C' nor 'N'
  kWidthBelowOne,
  kCharacterTooWide,    // above kMaxCharacterWidth
  kNumericTooWide,      // above kMaxNumericWidth
  kCharacterDecimals,   // a character field has none
  kDecimalsBelowZero,   // of a numeric field
  kDecimalsAboveMax,    // of a numeric field: above kMaxNumericDecimals
};

enum class FieldRules {
  kReadable,   // what a table on disk needs to be opened: a name, a known type, a width of 1 or more
  kCreatable,  // what a new table needs besides: a short printable name, the limits of its type
};

// The first fault of `field` under `rules`; the callers word it in their own messages.
FieldFault field_fault(const FieldDef& field, FieldRules rules);

// Header and descriptors with the terminator, for `record_count` records, dated `date`.
std::string encode_header(const std::vector<FieldDef>& fields, uint32_t record_count, Date date);

// Run-time error 901 for a file at `name` that is no table this platform can use,
// with `why` after the wording every such report shares.
Failure not_a_table(const std::string& name, const std::string& why);

// Reads a header from the first bytes of a file of `file_size` bytes; throws a
// Failure naming `name` when the bytes are not a table this platform can use.
DbfHeader decode_header(std::string_view bytes, uint64_t file_size, const std::string& name);

// Why `fields` cannot make a table (no fields, a bad name, type, width or decimals, a
// repeated name, a record too long for the header); empty when they can.
std::string fields_problem(const std::vector<FieldDef>& fields);

// Where record `recno` (from 1) starts; 64-bit, so tables beyond 4 GiB work.
inline uint64_t record_offset(uint32_t header_length, uint32_t record_length, uint32_t recno) {
  return header_length + static_cast<uint64_t>(record_length) * (static_cast<uint64_t>(recno) - 1);
}

}  // namespace platform
