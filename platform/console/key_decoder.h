#pragma once
// Turns the bytes a terminal sends into key codes: characters as themselves, the
// cursor and editing keys as control codes, F1 to F12 as codes above 255.

#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Codes of the keys that deliver no character of their own.
constexpr int kKeyHome = 1;
constexpr int kKeyPgDn = 3;
constexpr int kKeyRight = 4;
constexpr int kKeyUp = 5;
constexpr int kKeyEnd = 6;
constexpr int kKeyDelete = 7;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;
constexpr int kKeyEnter = 13;
constexpr int kKeyPgUp = 18;
constexpr int kKeyLeft = 19;
constexpr int kKeyInsert = 22;
constexpr int kKeyDown = 24;
constexpr int kKeyEscape = 27;

// A function key is 0x100 | modifiers << 4 | n, n from 1 to 12; the modifier bits are
// those of xterm's parameter less one.
constexpr int kModShift = 1;
constexpr int kModAlt = 2;
constexpr int kModCtrl = 4;
constexpr int function_key(int n, int modifiers = 0) { return 0x100 | modifiers << 4 | n; }
constexpr bool is_function_key(int code) { return code > 0xFF; }
constexpr int function_key_number(int code) { return code & 0xF; }
constexpr int function_key_modifiers(int code) { return code >> 4 & 0x7; }

// How the key wait writes a key: a visible character as itself, else a name such as
// "Return", "Escape", "Space", "Up", "F5", "Shift+F5" or "Ctrl+X".
std::string key_name(int code);

// Decodes the sequences of xterm and its kin (CSI and SS3 forms, with xterm's
// modifier parameters) and of the Linux console (ESC [ [ A for F1 and so on).
// DEL and Ctrl-H both give Backspace. A sequence the decoder does not know is dropped
// whole. ESC followed by anything that does not start a sequence is a lone Escape,
// and what follows is decoded afresh: so Alt+letter, which terminals send as ESC and
// the letter, gives the two keys Escape and the letter.
class KeyDecoder {
 public:
  // Adds bytes as they were read.
  void feed(std::string_view bytes) { pending_.append(bytes); }
  // Forgets every byte and key not yet taken.
  void clear() {
    pending_.clear();
    ready_.clear();
  }
  // The next key that the bytes so far decide, or nothing yet.
  std::optional<int> next();
  // True when next() gave nothing but bytes are held that may start a sequence: the
  // reader should wait a short time for more and, when none come, call timed_out().
  bool waiting() const { return !pending_.empty(); }
  // No more bytes came: a lone ESC is the Escape key; ESC [ and ESC O alone are Escape
  // and the character; any other unfinished sequence is dropped.
  void timed_out();

 private:
  struct Decoded {
    enum State { kIncomplete, kDropped, kKey } state;
    size_t length;  // bytes taken, when not incomplete
    int key;
  };
  Decoded decode_csi() const;
  Decoded decode_ss3() const;

  std::string pending_;
  std::deque<int> ready_;  // keys decided by timed_out()
};

}  // namespace platform
