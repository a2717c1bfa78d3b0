/*
 * Fits values to field definitions and builds the overflow failures (kErrorFieldOverflow) that say
 * what a fit lost. Character text is cut to the width. Numbers are formatted by str at the field's
 * width and decimals. Export formats numeric fields again. No table is touched here: a caller
 * receives the overflow and decides whether to report it.
 */
#include "platform/runtime/fitted_value.h"

#include <algorithm>

#include "platform/core/xstring.h"

namespace platform {
namespace {

// "loosing" and "lenght" are the program's own wording, kept as users know it.
Failure character_overflow(std::string_view text, int width) {
  // The message shows at most the first 20 bytes of the text, then the length after trim compared
  // with the field's width.
  return Failure(ErrorKind::kRunTime, kErrorFieldOverflow,
                 "Character field overflow, loosing data;'" + std::string(text.substr(0, 20)) +
                     "...' trimmed lenght=" + std::to_string(trim(text).size()) + " > C" + std::to_string(width) +
                     ".0 field");
}

Failure numeric_overflow(double number, const FieldDef& def) {
  // Width 40 leaves room for every digit, so the report shows the full number; the next line
  // strips the leading blanks that the right-alignment left.
  std::string shown = str(number, 40, def.decimals);
  shown.erase(0, shown.find_first_not_of(' '));
  return Failure(ErrorKind::kRunTime, kErrorFieldOverflow,
                 "Numeric field overflow, loosing data;value " + shown + " > N" + std::to_string(def.width) + "." +
                     std::to_string(def.decimals) + " field");
}

}  // namespace

FittedValue<std::string_view> fit_character(std::string_view text, const FieldDef& def) {
  size_t width = static_cast<size_t>(def.width);
  // The bytes view `text` and last only as long as it does. For example, with width 5, "abc  xyz"
  // gives "abc  " with an overflow because "xyz" is lost, while "abc    " gives "abc  " with none,
  // since only blanks were cut.
  FittedValue<std::string_view> fitted{text.substr(0, std::min(text.size(), width)), std::nullopt};
  if (text.size() > width && !all_blank(text.substr(width))) fitted.overflow = character_overflow(text, def.width);
  return fitted;
}

FittedValue<std::string> fit_number(double number, const FieldDef& def) {
  FittedValue<std::string> fitted{str(number, def.width, def.decimals), std::nullopt};
  // The empty check guards the index. A cleared result makes the stored field all blanks once the
  // record pads it.
  if (!fitted.bytes.empty() && fitted.bytes[0] == '*') {  // asterisks: the text needs more room
    fitted.bytes.clear();
    fitted.overflow = numeric_overflow(number, def);
  }
  return fitted;
}

std::string export_field(std::string_view bytes, const FieldDef& def) {
  // Non-numeric bytes are exported as stored. A numeric field is read by val and formatted again,
  // so a blank field comes out as 0 at the field's width.
  if (def.type != 'N') return std::string(bytes);
  return str(val(bytes), def.width, def.decimals);
}

// An empty view has no non-blank either, so it counts as blank.
bool all_blank(std::string_view bytes) { return bytes.find_first_not_of(' ') == std::string_view::npos; }

}  // namespace platform
