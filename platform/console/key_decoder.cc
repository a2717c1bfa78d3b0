/*
 * Decodes terminal input into key codes, and names key codes for display. next() works from the
 * front of pending_. A plain byte is its own key. ESC followed by '[' or 'O' goes to decode_csi or
 * decode_ss3, which report a key, a dropped sequence or an incomplete one, with the bytes taken.
 * ESC followed by anything else yields Escape. Incomplete bytes stay in pending_ until more are
 * fed or timed_out() settles them into ready_, which next() hands out before decoding further.
 */
#include "platform/console/key_decoder.h"

#include <vector>

namespace platform {
namespace {

constexpr char kEsc = '\x1b';
// Longer than any key sequence; a run of parameters past it is noise and is dropped.
constexpr size_t kMaxSequence = 32;

bool is_parameter(unsigned char c) { return c >= 0x30 && c <= 0x3F; }
bool is_final(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// "1;5" gives {1, 5}; an empty parameter is 0. Returns nothing for private forms ("?1").
std::optional<std::vector<int>> parameters(std::string_view text) {
  // Starting with one zero makes an empty text or a leading ';' yield a 0 parameter: "" gives {0},
  // ";5" gives {0, 5}.
  std::vector<int> values(1, 0);
  for (char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // Digits stop accumulating once a value reaches 10000, so a long run cannot overflow int:
      // "123456" stays at 12345.
      if (values.back() < 10000) values.back() = values.back() * 10 + (c - '0');
    } else {
      // Any other parameter byte, such as '?' or '<', rejects the whole text.
      return std::nullopt;
    }
  }
  return values;
}

// xterm sends 1 + the modifier bits as the second parameter.
int modifiers_of(int parameter) { return parameter >= 2 && parameter <= 8 ? parameter - 1 : 0; }

std::optional<int> cursor_key(char final) {
  switch (final) {
    case 'A': return kKeyUp;
    case 'B': return kKeyDown;
    case 'C': return kKeyRight;
    case 'D': return kKeyLeft;
    case 'H': return kKeyHome;
    case 'F': return kKeyEnd;
    default: return std::nullopt;
  }
}

// ESC [ n ~ and the Linux console's shifted function keys (F11 to F20 there, which
// are Shift+F1 to Shift+F10; 23 and 24 already stand for F11 and F12).
std::optional<int> tilde_key(int n, int modifiers) {
  // For example, ESC [ 15 ~ gives F5.
  switch (n) {
    case 1: case 7: return kKeyHome;
    case 2: return kKeyInsert;
    case 3: return kKeyDelete;
    case 4: case 8: return kKeyEnd;
    case 5: return kKeyPgUp;
    case 6: return kKeyPgDn;
    case 11: case 12: case 13: case 14: case 15: return function_key(n - 10, modifiers);
    // The numbering skips 16 and 22, hence the changing offsets: 17 to 21 are F6 to F10, and 23
    // and 24 are F11 and F12.
    case 17: case 18: case 19: case 20: case 21: return function_key(n - 11, modifiers);
    case 23: case 24: return function_key(n - 12, modifiers);
    // 25 and 26 are Shift+F3 and Shift+F4, 28 and 29 are Shift+F5 and Shift+F6, and 31 to 34 are
    // Shift+F7 to Shift+F10.
    case 25: case 26: return function_key(n - 22, modifiers | kModShift);
    case 28: case 29: return function_key(n - 23, modifiers | kModShift);
    case 31: case 32: case 33: case 34: return function_key(n - 24, modifiers | kModShift);
    default: return std::nullopt;
  }
}

}  // namespace

std::string key_name(int code) {
  // Modifiers are written in the order Ctrl, Alt, Shift: function_key(5, kModCtrl | kModShift) is
  // 0x155 and reads "Ctrl+Shift+F5".
  if (is_function_key(code)) {
    std::string name;
    int modifiers = function_key_modifiers(code);
    if (modifiers & kModCtrl) name += "Ctrl+";
    if (modifiers & kModAlt) name += "Alt+";
    if (modifiers & kModShift) name += "Shift+";
    return name + "F" + std::to_string(function_key_number(code));
  }
  switch (code) {
    case kKeyHome: return "Home";
    case kKeyPgDn: return "PgDn";
    case kKeyRight: return "Right";
    case kKeyUp: return "Up";
    case kKeyEnd: return "End";
    case kKeyDelete: return "Delete";
    case kKeyBackspace: return "Backspace";
    case kKeyTab: return "Tab";
    case kKeyEnter: return "Return";
    case kKeyPgUp: return "PgUp";
    case kKeyLeft: return "Left";
    case kKeyInsert: return "Insert";
    case kKeyDown: return "Down";
    case kKeyEscape: return "Escape";
    case ' ': return "Space";
    case 127: return "Ctrl+?";
    default: break;
  }
  // Remaining control codes show as Ctrl+ the character 64 above: 2 gives "Ctrl+B".
  if (code >= 0 && code < 32) return std::string("Ctrl+") + static_cast<char>(code + 64);
  return std::string(1, static_cast<char>(code));
}

std::optional<int> KeyDecoder::next() {
  // Dropped sequences loop round to the next bytes; the loop stops at a key, at an incomplete
  // sequence, or when pending_ is empty.
  while (ready_.empty() && !pending_.empty()) {
    unsigned char first = static_cast<unsigned char>(pending_[0]);
    if (first != kEsc) {
      pending_.erase(0, 1);
      // DEL becomes Backspace; Ctrl-H is already code 8, kKeyBackspace.
      return first == 127 ? kKeyBackspace : first;
    }
    // A lone ESC may still start a sequence, so it waits for more bytes or for timed_out().
    if (pending_.size() == 1) return std::nullopt;
    Decoded decoded;
    if (pending_[1] == '[') {
      decoded = decode_csi();
    } else if (pending_[1] == 'O') {
      decoded = decode_ss3();
    } else {
      // Length 1 takes only the ESC, so the next byte is decoded afresh on the following pass.
      decoded = {Decoded::kKey, 1, kKeyEscape};
    }
    // pending_ is left untouched, so the same bytes are decoded again once more arrive.
    if (decoded.state == Decoded::kIncomplete) return std::nullopt;
    pending_.erase(0, decoded.length);
    if (decoded.state == Decoded::kKey) return decoded.key;
  }
  if (ready_.empty()) return std::nullopt;
  int key = ready_.front();
  ready_.pop_front();
  return key;
}

void KeyDecoder::timed_out() {
  // After next() has given nothing, two held bytes can only be ESC with '[' or 'O', since any
  // other second byte would already have been decoded; longer fragments are discarded.
  if (pending_.size() <= 2 && !pending_.empty()) {
    ready_.push_back(kKeyEscape);
    if (pending_.size() == 2) ready_.push_back(static_cast<unsigned char>(pending_[1]));
  }
  pending_.clear();
}

// ESC [ parameters final, or the Linux console's ESC [ [ letter.
KeyDecoder::Decoded KeyDecoder::decode_csi() const {
  if (pending_.size() > 2 && pending_[2] == '[') {
    if (pending_.size() < 4) return {Decoded::kIncomplete, 0, 0};
    char letter = pending_[3];
    if (letter >= 'A' && letter <= 'E') return {Decoded::kKey, 4, function_key(letter - 'A' + 1)};
    // If the letter is not a final byte, only three bytes are dropped and the letter is decoded
    // afresh.
    return {Decoded::kDropped, is_final(letter) ? 4u : 3u, 0};
  }
  size_t end = 2;
  while (end < pending_.size() && is_parameter(pending_[end])) ++end;
  // Only parameter bytes so far: the sequence is still incomplete unless kMaxSequence is reached,
  // and then it is dropped without waiting for a final byte.
  if (end == pending_.size()) {
    return end >= kMaxSequence ? Decoded{Decoded::kDropped, end, 0} : Decoded{Decoded::kIncomplete, 0, 0};
  }
  char final = pending_[end];
  // A control or high byte ends the sequence before it and is decoded afresh.
  if (!is_final(final)) return {Decoded::kDropped, end, 0};
  if (end >= kMaxSequence) return {Decoded::kDropped, end + 1, 0};
  auto values = parameters(std::string_view(pending_).substr(2, end - 2));
  std::optional<int> key;
  if (values) {
    int first = (*values)[0];
    // ESC [ 1 ; 5 P gives {1, 5}, and modifiers_of(5) is 4, so the key is function_key(1,
    // kModCtrl), Ctrl+F1.
    int modifiers = values->size() > 1 ? modifiers_of((*values)[1]) : 0;
    if (final >= 'P' && final <= 'S') {
      key = function_key(final - 'P' + 1, modifiers);
    } else if (final == '~') {
      key = tilde_key(first, modifiers);
    } else {
      // cursor_key ignores modifiers, so ESC [ 1 ; 5 A is plain Up.
      key = cursor_key(final);
    }
  }
  if (!key) return {Decoded::kDropped, end + 1, 0};
  return {Decoded::kKey, end + 1, *key};
}

// ESC O final, with the modifier as a digit in older xterms (ESC O 5 P).
KeyDecoder::Decoded KeyDecoder::decode_ss3() const {
  size_t end = 2;
  while (end < pending_.size() && pending_[end] >= '0' && pending_[end] <= '9') ++end;
  if (end == pending_.size()) {
    return end >= kMaxSequence ? Decoded{Decoded::kDropped, end, 0} : Decoded{Decoded::kIncomplete, 0, 0};
  }
  char final = pending_[end];
  if (!is_final(final)) return {Decoded::kDropped, end, 0};
  if (end >= kMaxSequence) return {Decoded::kDropped, end + 1, 0};
  // Only a single digit counts as a modifier: ESC O 5 P has end 3 and gives Ctrl+F1, while two
  // digits give no modifier.
  int modifiers = end == 3 ? modifiers_of(pending_[2] - '0') : 0;
  std::optional<int> key;
  if (final >= 'P' && final <= 'S') {
    key = function_key(final - 'P' + 1, modifiers);
  } else {
    key = cursor_key(final);
  }
  if (!key) return {Decoded::kDropped, end + 1, 0};
  return {Decoded::kKey, end + 1, *key};
}

}  // namespace platform
