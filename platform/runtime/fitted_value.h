#pragma once
// A value fitted to a field: the bytes the field stores and, when the fit loses
// something, the overflow report (error 205) that says what. No table is involved.

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/failure.h"
#include "platform/tables/dbf_layout.h"

namespace platform {

template <class Bytes>
struct FittedValue {
  Bytes bytes;                      // at most the field's width: the record pads them with blanks
  std::optional<Failure> overflow;  // set when the value did not fit whole
};

// Cut to the width; reported when the cut loses more than blanks. The bytes view `text`.
FittedValue<std::string_view> fit_character(std::string_view text, const FieldDef& def);
// Rounded to the decimals and right-aligned; when too wide, blank and reported.
FittedValue<std::string> fit_number(double number, const FieldDef& def);

// How a field reads in exported text: a number formatted again, blanks counting as 0.
std::string export_field(std::string_view bytes, const FieldDef& def);

// Nothing but blanks, or nothing at all: a number stored so is no number.
bool all_blank(std::string_view bytes);

}  // namespace platform
