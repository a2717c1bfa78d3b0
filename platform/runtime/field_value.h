#pragma once
// A field's value as it was read. It holds its bytes, so it stays as it was whatever
// the table does afterwards: a move, an append, a change of that very field.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

class FieldValue {
 public:
  FieldValue() = default;
  explicit FieldValue(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

  std::string_view view() const { return bytes_ ? std::string_view(*bytes_) : std::string_view(); }
  // A view taken of a temporary value lasts to the end of the statement, as with any
  // temporary string: keep the FieldValue, or copy the bytes, to hold them longer.
  operator std::string_view() const { return view(); }
  size_t size() const { return view().size(); }

  friend bool operator==(const FieldValue& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const FieldValue& value) { return out << value.view(); }

 private:
  std::shared_ptr<const std::string> bytes_;
};

}  // namespace platform
