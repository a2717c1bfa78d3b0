#pragma once
// What an index orders by: the key expression as given, its type and its length in
// bytes, and the byte form of a numeric key.

#include <string>

namespace platform {

enum class KeyType { kCharacter, kNumeric };

struct IndexKey {
  std::string expression;  // the key text as given, e.g. "word" or " -nr"
  KeyType type;
  int key_length;          // bytes per key: the field width, or kNumericKeyLength
  bool operator==(const IndexKey&) const = default;
};

constexpr int kNumericKeyLength = 8;
// Eight bytes whose unsigned byte order is the numeric order of `value`.
std::string encode_numeric_key(double value);

}  // namespace platform
