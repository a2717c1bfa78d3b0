// The key decoder over arbitrary bytes fed in arbitrary pieces: every key is a byte
// code or a function key F1 to F12 with a name, and after the reader's time-out
// nothing is held back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "platform/console/key_decoder.h"

namespace {

void check(int key) {
  if (platform::is_function_key(key)) {
    int n = platform::function_key_number(key);
    if (n < 1 || n > 12 || key >= 0x200) std::abort();
  } else if (key < 0 || key > 255) {
    std::abort();
  }
  if (platform::key_name(key).empty()) std::abort();
}

void drain(platform::KeyDecoder& decoder) {
  while (std::optional<int> key = decoder.next()) check(*key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the piece size and how often the reader times out.
  size_t piece = 1 + (data[0] & 0x0F);
  bool time_out_between = data[0] & 0x10;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  platform::KeyDecoder decoder;
  for (size_t at = 0; at < bytes.size(); at += piece) {
    decoder.feed(bytes.substr(at, piece));
    drain(decoder);
    if (time_out_between && decoder.waiting()) {
      decoder.timed_out();
      drain(decoder);
    }
  }
  if (decoder.waiting()) decoder.timed_out();
  drain(decoder);
  if (decoder.waiting()) std::abort();
  return 0;
}
