/*
 * Builds and checks the header of a table file: a fixed part, one descriptor per field and a
 * terminator byte, with counts and lengths stored little-endian. decode_header checks every length
 * and field against the file before trusting it and throws not_a_table with the reason.
 * field_fault holds the field rules, looser for reading a file than for creating one.
 * fields_problem applies the creation rules to a whole field list and words the first fault it
 * meets.
 */
#include "platform/tables/dbf_layout.h"

#include <algorithm>

#include "platform/core/failure.h"
#include "platform/core/xstring.h"

namespace platform {
namespace {

uint8_t byte_at(std::string_view bytes, size_t at) { return static_cast<uint8_t>(bytes[at]); }

uint32_t get_le(std::string_view bytes, size_t at, int size) {
  uint32_t value = 0;
  // Bytes are taken from the highest address down, so 0x10 then 0x02 read as 0x0210, which is 528.
  for (int i = size - 1; i >= 0; --i) value = value << 8 | byte_at(bytes, at + i);
  return value;
}

void put_le(std::string& bytes, size_t at, uint32_t value, int size) {
  // The low byte goes first, the order get_le reads.
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

uint32_t header_length_for(size_t field_count) {
  return static_cast<uint32_t>(kDbfHeaderSize + kFieldDescriptorSize * field_count + 1);
}

FieldDef decode_field(std::string_view d) {
  FieldDef field;
  size_t length = 0;
  while (length < kFieldNameBytes && d[length] != '\0') ++length;
  field.name = std::string(d.substr(0, length));
  field.type = d[kFieldTypeAt];
  if (field.type == 'C') {
    // A character field spreads its width over the width and decimals bytes, so it has no decimals
    // of its own.
    field.width = join_character_width<int>(byte_at(d, kFieldWidthAt), byte_at(d, kFieldDecimalsAt));
    field.decimals = 0;
  } else {
    field.width = byte_at(d, kFieldWidthAt);
    field.decimals = byte_at(d, kFieldDecimalsAt);
  }
  return field;
}

bool is_control(char c) { return static_cast<unsigned char>(c) < 32; }

bool is_name_fault(FieldFault fault) {
  return fault == FieldFault::kNoName || fault == FieldFault::kNameTooLong || fault == FieldFault::kControlCharacter;
}

// How decode_header words a field it cannot read, after "field <number>".
std::string unreadable(FieldFault fault) {
  switch (fault) {
    case FieldFault::kNoName: return " has no name";
    case FieldFault::kUnknownType: return " has an unknown type";
    default: return " has width 0";  // the only other fault the readable rules find: a width byte is never negative
  }
}

// How fields_problem words the fault of field `f`.
std::string uncreatable(FieldFault fault, const FieldDef& f) {
  std::string field = "field " + f.name + ": ";
  switch (fault) {
    case FieldFault::kNone: return "";
    case FieldFault::kNoName: return "empty field name";
    case FieldFault::kNameTooLong: return "field name '" + f.name + "' longer than 10";
    case FieldFault::kControlCharacter: return "field name '" + f.name + "' holds a control character";
    case FieldFault::kUnknownType: return field + "unknown type '" + std::string(1, f.type) + "'";
    case FieldFault::kWidthBelowOne: return field + "width below 1";
    case FieldFault::kCharacterTooWide: return field + "character width 65536 or more";
    case FieldFault::kNumericTooWide: return field + "numeric width above 20";
    case FieldFault::kCharacterDecimals: return field + "a character field has no decimals";
    case FieldFault::kDecimalsBelowZero:
    case FieldFault::kDecimalsAboveMax: return field + "decimals not within 0 to 18";
  }
  return "";
}

}  // namespace

Failure not_a_table(const std::string& name, const std::string& why) {
  return database_failure("Cannot open '" + name + "';not a valid database;" + why);
}

std::string encode_header(const std::vector<FieldDef>& fields, uint32_t record_count, Date date) {
  uint32_t header_length = header_length_for(fields.size());
  std::string bytes(header_length, '\0');
  uint32_t record_length = 1;
  // One plus the field widths, the same sum decode_header checks against the header.
  for (const FieldDef& f : fields) record_length += f.width;

  bytes[kVersionAt] = static_cast<char>(kDbfVersion);
  // The year is stored as years since 1900 in one byte.
  bytes[kDateAt] = static_cast<char>(date.year - 1900);
  bytes[kDateAt + 1] = static_cast<char>(date.month);
  bytes[kDateAt + 2] = static_cast<char>(date.day);
  put_le(bytes, kRecordCountAt, record_count, 4);
  put_le(bytes, kHeaderLengthAt, header_length, 2);
  put_le(bytes, kRecordLengthAt, record_length, 2);

  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    size_t at = kDbfHeaderSize + kFieldDescriptorSize * i;
    // At most kMaxFieldName name bytes are copied; the rest of the name bytes stay NUL.
    bytes.replace(at, std::min(f.name.size(), size_t{kMaxFieldName}), f.name, 0, kMaxFieldName);
    bytes[at + kFieldTypeAt] = f.type;
    bool character = f.type == 'C';
    CharacterWidthBytes split = split_character_width(f.width);
    // A character width is split into low and high bytes, the mirror of decode_field.
    bytes[at + kFieldWidthAt] = static_cast<char>(character ? split.low : f.width);
    bytes[at + kFieldDecimalsAt] = static_cast<char>(character ? split.high : f.decimals);
  }
  bytes[header_length - 1] = static_cast<char>(kHeaderTerminator);
  return bytes;
}

DbfHeader decode_header(std::string_view bytes, uint64_t file_size, const std::string& name) {
  // Bytes past the file's size are not looked at, so a buffer longer than the file cannot pass for
  // its header.
  if (bytes.size() > file_size) bytes = bytes.substr(0, file_size);
  if (bytes.size() < kDbfHeaderSize) throw not_a_table(name, "the file is shorter than a table header");
  if (byte_at(bytes, kVersionAt) != kDbfVersion) throw not_a_table(name, "unknown version byte");

  DbfHeader header;
  header.year = 1900 + byte_at(bytes, kDateAt);
  header.month = byte_at(bytes, kDateAt + 1);
  header.day = byte_at(bytes, kDateAt + 2);
  header.record_count = get_le(bytes, kRecordCountAt, 4);
  header.header_length = get_le(bytes, kHeaderLengthAt, 2);
  header.record_length = get_le(bytes, kRecordLengthAt, 2);

  uint32_t hl = header.header_length;
  // The header length must hold at least one field and a whole number of descriptors after the
  // fixed part and terminator.
  if (hl < header_length_for(1) || (hl - header_length_for(0)) % kFieldDescriptorSize != 0)
    throw not_a_table(name, "header length " + std::to_string(hl) + " is not 32 + 32 per field + 1");
  if (hl > bytes.size()) throw not_a_table(name, "the header runs past the end of the file");
  if (byte_at(bytes, hl - 1) != kHeaderTerminator) throw not_a_table(name, "no header terminator");

  size_t count = (hl - header_length_for(0)) / kFieldDescriptorSize;
  // Widths are summed in 64 bits so many wide fields cannot wrap before the comparison with the
  // record length.
  uint64_t widths = 0;
  for (size_t i = 0; i < count; ++i) {
    FieldDef field = decode_field(bytes.substr(kDbfHeaderSize + kFieldDescriptorSize * i, kFieldDescriptorSize));
    FieldFault fault = field_fault(field, FieldRules::kReadable);
    if (fault != FieldFault::kNone) throw not_a_table(name, "field " + std::to_string(i + 1) + unreadable(fault));
    widths += field.width;
    header.fields.push_back(std::move(field));
  }
  if (header.record_length != 1 + widths) throw not_a_table(name, "record length does not match the fields");
  // The product is taken in 64 bits so a large record count cannot wrap and pass the size check.
  uint64_t needed = hl + static_cast<uint64_t>(header.record_count) * header.record_length;
  if (needed > file_size) throw not_a_table(name, "the file holds fewer records than its header says");
  return header;
}

FieldFault field_fault(const FieldDef& field, FieldRules rules) {
  // Reading checks only a name, a known type and a width of at least 1; creating adds name length,
  // control characters and the limits on width and decimals.
  bool creatable = rules == FieldRules::kCreatable;
  if (field.name.empty()) return FieldFault::kNoName;
  if (creatable && field.name.size() > kMaxFieldName) return FieldFault::kNameTooLong;
  if (creatable && std::any_of(field.name.begin(), field.name.end(), is_control)) return FieldFault::kControlCharacter;
  if (field.type != 'C' && field.type != 'N') return FieldFault::kUnknownType;
  if (field.width < 1) return FieldFault::kWidthBelowOne;
  if (!creatable) return FieldFault::kNone;
  if (field.type == 'C') {
    if (field.width > kMaxCharacterWidth) return FieldFault::kCharacterTooWide;
    if (field.decimals != 0) return FieldFault::kCharacterDecimals;
  } else {
    if (field.width > kMaxNumericWidth) return FieldFault::kNumericTooWide;
    if (field.decimals < 0) return FieldFault::kDecimalsBelowZero;
    if (field.decimals > kMaxNumericDecimals) return FieldFault::kDecimalsAboveMax;
  }
  return FieldFault::kNone;
}

std::string fields_problem(const std::vector<FieldDef>& fields) {
  if (fields.empty()) return "no fields";
  if (fields.size() > kMaxFields) return "too many fields";
  uint64_t record_length = 1;
  for (size_t i = 0; i < fields.size(); ++i) {
    const FieldDef& f = fields[i];
    FieldFault fault = field_fault(f, FieldRules::kCreatable);
    // A repeated name is told before what is wrong with the type, width or decimals.
    if (is_name_fault(fault)) return uncreatable(fault, f);
    // Names compare regardless of case, so AMOUNT and amount count as the same name.
    for (size_t j = 0; j < i; ++j) {
      if (equal_ignoring_case(fields[j].name, f.name)) return "field name '" + f.name + "' occurs twice";
    }
    if (fault != FieldFault::kNone) return uncreatable(fault, f);
    record_length += f.width;
  }
  // The sum includes the starting 1, as the record length in the header does.
  if (record_length > kMaxRecordLength) return "record length " + std::to_string(record_length) + " above 65535";
  return "";
}

}  // namespace platform
