// Fitting values into fields, with no table and no disk: the bytes a field stores and
// the overflow report, word for word, for each value and field definition.

#include "platform/runtime/fitted_value.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

// The report's text, empty when the value fitted whole; a report is always error 205.
template <class Bytes>
std::string report_of(const FittedValue<Bytes>& fitted) {
  if (!fitted.overflow) return "";
  // Beyond the number, a report must have the kind of a run-time error.
  EXPECT_EQ(fitted.overflow->number(), kErrorFieldOverflow);
  EXPECT_EQ(fitted.overflow->kind(), ErrorKind::kRunTime);
  return fitted.overflow->description();
}

// Bytes past the width are reported only when they hold more than blanks; the report quotes the
// first 20 characters and "...", the length with trailing blanks trimmed, and the field as
// C<width>.<decimals>. "abc   " into C2 drops "c   " and reports length 3; "abc\t" reports 4,
// because a tab is no blank.
TEST(FittedValue, ACharacterValueIsCutToTheWidthAndACutThatLosesMoreThanBlanksIsReported) {
  struct Case {
    std::string text;
    FieldDef def;
    std::string stored;
    std::string report;
  } cases[] = {
      {"this name is longer than ten", {"N", 'C', 10, 0}, "this name ",
       "Character field overflow, loosing data;'this name is longer ...' trimmed lenght=28 > C10.0 field"},
      {"ten chars!     ", {"N", 'C', 10, 0}, "ten chars!", ""},  // only blanks are cut
      {"ab", {"N", 'C', 5, 0}, "ab", ""},                        // the record pads it
      {"", {"N", 'C', 5, 0}, "", ""},
      {"ab   cd", {"N", 'C', 3, 0}, "ab ", "Character field overflow, loosing data;'ab   cd...' trimmed lenght=7 > C3.0 field"},
      {"abc   ", {"N", 'C', 2, 0}, "ab", "Character field overflow, loosing data;'abc   ...' trimmed lenght=3 > C2.0 field"},
      {"abc\t", {"N", 'C', 3, 0}, "abc", "Character field overflow, loosing data;'abc\t...' trimmed lenght=4 > C3.0 field"},
      {std::string(301, 'x'), {"N", 'C', 300, 0}, std::string(300, 'x'),
       "Character field overflow, loosing data;'xxxxxxxxxxxxxxxxxxxx...' trimmed lenght=301 > C300.0 field"},
  };
  for (const Case& c : cases) {
    FittedValue<std::string_view> fitted = fit_character(c.text, c.def);
    EXPECT_EQ(fitted.bytes, c.stored) << c.text;
    EXPECT_EQ(report_of(fitted), c.report) << c.text;
  }
}

// The number is rounded to the field's decimals and right-aligned; when it needs more characters
// than the width, nothing is stored and the report gives the rounded value at those decimals.
// 1234.5 in N3.0 rounds to 1235, four digits; -100 needs 4 with its sign; 123456.7 at N8.2 is
// "123456.70", nine characters.
TEST(FittedValue, ANumberIsRoundedAndRightAlignedAndOneTooWideIsStoredBlankAndReported) {
  struct Case {
    double number;
    FieldDef def;
    std::string stored;
    std::string report;
  } cases[] = {
      {999, {"N", 'N', 3, 0}, "999", ""},
      {1234.5, {"N", 'N', 3, 0}, "", "Numeric field overflow, loosing data;value 1235 > N3.0 field"},
      {-100, {"N", 'N', 3, 0}, "", "Numeric field overflow, loosing data;value -100 > N3.0 field"},
      {-3.456, {"N", 'N', 4, 0}, "  -3", ""},
      {-12.5, {"N", 'N', 4, 0}, " -13", ""},  // half away from zero
      {0.125, {"N", 'N', 5, 2}, " 0.13", ""},
      {2.5, {"N", 'N', 6, 2}, "  2.50", ""},
      {0, {"N", 'N', 5, 0}, "    0", ""},
      {12345.678, {"N", 'N', 8, 2}, "12345.68", ""},
      {123456.7, {"N", 'N', 8, 2}, "", "Numeric field overflow, loosing data;value 123456.70 > N8.2 field"},
      {1e20, {"N", 'N', 20, 0}, "", "Numeric field overflow, loosing data;value 100000000000000000000 > N20.0 field"},
  };
  for (const Case& c : cases) {
    FittedValue<std::string> fitted = fit_number(c.number, c.def);
    EXPECT_EQ(fitted.bytes, c.stored) << c.number;
    EXPECT_EQ(report_of(fitted), c.report) << c.number;
  }
}

// Character fields come back as stored; numeric fields are read back as numbers and formatted
// again to width and decimals, so "   1.5" in N6.2 gives "  1.50", and text that reads as no
// number gives 0.
TEST(FittedValue, ExportedTextFormatsNumbersAgainAndKeepsCharactersAsStored) {
  struct Case {
    std::string stored;
    FieldDef def;
    std::string exported;
  } cases[] = {
      {"ab  ", {"W", 'C', 4, 0}, "ab  "},
      {" 12 ", {"W", 'C', 4, 0}, " 12 "},
      {"  12", {"N", 'N', 4, 0}, "  12"},
      {"    ", {"N", 'N', 4, 0}, "   0"},  // blank counts as 0
      {"   1.5", {"N", 'N', 6, 2}, "  1.50"},
      {"abc ", {"N", 'N', 4, 0}, "   0"},
  };
  for (const Case& c : cases) EXPECT_EQ(export_field(c.stored, c.def), c.exported) << c.stored;
}

}  // namespace
}  // namespace platform
