#include "platform/tables/structure.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/core/failure.h"
#include "platform/core/folder.h"
#include "platform/core/xstring.h"

namespace platform {
namespace {

constexpr const char* kFieldName = "FIELD_NAME";
constexpr const char* kFieldType = "FIELD_TYPE";
constexpr const char* kFieldLen = "FIELD_LEN";
constexpr const char* kFieldDec = "FIELD_DEC";

struct StructureColumns {
  int name, type, len, dec;
};

StructureColumns columns_of(const DbfTable& table) {
  StructureColumns c{table.field_index(kFieldName), table.field_index(kFieldType), table.field_index(kFieldLen),
                     table.field_index(kFieldDec)};
  if (c.name < 0 || c.type < 0 || c.len < 0 || c.dec < 0)
    throw database_failure("'" + table.path() + "' is no table of structure records");
  return c;
}

// The integer part; a blank field is 0.
double whole_number(std::string_view bytes) { return std::trunc(val(bytes)); }

std::string upper_trimmed(std::string_view text) {
  size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return "";
  size_t end = text.find_last_not_of(' ');
  std::string name(text.substr(begin, end - begin + 1));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::string pad(std::string_view text, size_t width) {
  std::string padded(text.substr(0, width));
  padded.resize(width, ' ');
  return padded;
}

// A number of a record as a width or decimals. Records may hold absurd numbers, so
// each is held just beyond the limits a field has: the check's verdict stays the same
// and nothing overflows.
// A number that is none (infinity less infinity, from a foreign table's wide fields)
// is no width either.
int held(double number) {
  if (std::isnan(number)) return -1;
  return static_cast<int>(std::clamp<double>(number, -1, kMaxCharacterWidth + 1));
}

// The field one record gives, unchecked.
FieldDef record_field(std::string name, char type, double len, double dec) {
  if (type == 'C') return {std::move(name), type, held(join_character_width(len, dec)), 0};
  return {std::move(name), type, held(len), held(dec)};
}

// How a structure record words the fault of `field`. Names are cut to ten characters
// and a character field's decimals are 0 before the check, so the two faults of those
// cannot come here.
std::string record_problem(FieldFault fault, const FieldDef& field) {
  switch (fault) {
    case FieldFault::kNone: return "";
    case FieldFault::kNoName: return "empty field name";
    case FieldFault::kControlCharacter: return "field name with a control character";
    case FieldFault::kUnknownType: return "unknown field type '" + std::string(1, field.type) + "'";
    case FieldFault::kWidthBelowOne: return "field width below 1";
    case FieldFault::kCharacterTooWide: return "character width 65536 or more";
    case FieldFault::kNumericTooWide: return "numeric width above 20";
    case FieldFault::kDecimalsBelowZero: return "decimals below 0";
    case FieldFault::kDecimalsAboveMax: return "decimals above 18";
    case FieldFault::kNameTooLong:
    case FieldFault::kCharacterDecimals: break;
  }
  return "invalid field";
}

}  // namespace

const std::vector<FieldDef>& structure_fields() {
  static const std::vector<FieldDef> fields = {
      {kFieldName, 'C', 10, 0}, {kFieldType, 'C', 1, 0}, {kFieldLen, 'N', 3, 0}, {kFieldDec, 'N', 4, 0}};
  return fields;
}

std::vector<FieldDef> fields_from_structure(DbfTable& table) {
  StructureColumns c = columns_of(table);
  std::vector<FieldDef> fields;
  for (uint32_t recno = 1; recno <= table.record_count(); ++recno) {
    table.go_to(recno);
    std::string name = upper_trimmed(table.field(c.name).substr(0, kMaxFieldName));
    std::string_view type_field = table.field(c.type);
    char type = static_cast<char>(std::toupper(static_cast<unsigned char>(type_field.empty() ? ' ' : type_field[0])));
    double len = whole_number(table.field(c.len));
    double dec = whole_number(table.field(c.dec));
    FieldDef field = record_field(name, type, len, dec);
    std::string problem = record_problem(field_fault(field, FieldRules::kCreatable), field);
    for (const FieldDef& earlier : fields) {
      if (problem.empty() && earlier.name == name) problem = "field name '" + name + "' occurs twice";
    }
    if (!problem.empty())
      throw database_failure("Invalid structure record " + std::to_string(recno) + " in '" + table.path() + "';" + problem);
    fields.push_back(std::move(field));
  }
  table.go_to(0);
  return fields;
}

void write_structure(const std::vector<FieldDef>& fields, DbfTable& table) {
  StructureColumns c = columns_of(table);
  auto width = [&](int index) { return table.fields()[static_cast<size_t>(index)].width; };
  for (const FieldDef& f : fields) {
    bool character = f.type == 'C';
    CharacterWidthBytes split = split_character_width(f.width);
    table.append_blank();
    table.set_field(c.name, pad(f.name, static_cast<size_t>(width(c.name))));
    table.set_field(c.type, pad(std::string(1, f.type), static_cast<size_t>(width(c.type))));
    table.set_field(c.len, str(character ? split.low : f.width, width(c.len)));
    table.set_field(c.dec, str(character ? split.high : f.decimals, width(c.dec)));
  }
}

}  // namespace platform
