// The bytes of xterm, tmux, GNOME Terminal and the Linux console, and the keys they
// give.

#include "platform/console/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace platform {
namespace {

// Feeds the bytes at once, then lets the escape time run out, and collects every key.
std::vector<int> decode(const std::string& bytes) {
  KeyDecoder decoder;
  decoder.feed(bytes);
  std::vector<int> keys;
  for (;;) {
    std::optional<int> key = decoder.next();
    if (!key && decoder.waiting()) {
      decoder.timed_out();
      key = decoder.next();
    }
    if (!key) return keys;
    keys.push_back(*key);
  }
}

TEST(KeyDecoder, SequencesGiveTheirKeys) {
  const int f1 = function_key(1);
  struct Case {
    std::string bytes;
    std::vector<int> keys;
  } cases[] = {
      {"a", {'a'}},
      {" ~", {' ', '~'}},
      {"\xe9\xff\x80", {0xE9, 0xFF, 0x80}},
      {"\r", {kKeyEnter}},
      {"\x7f", {kKeyBackspace}},
      {"\b", {kKeyBackspace}},
      {"\t", {kKeyTab}},
      {"\x03", {3}},
      {"\x1b", {kKeyEscape}},
      {"\x1b\x1b\r", {kKeyEscape, kKeyEscape, kKeyEnter}},
      // Cursor and editing keys, CSI and SS3 forms, with modifiers too.
      {"\x1b[A\x1b[B\x1b[C\x1b[D", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD", {kKeyUp, kKeyDown, kKeyRight, kKeyLeft}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {kKeyHome, kKeyEnd, kKeyHome, kKeyEnd}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {kKeyInsert, kKeyDelete, kKeyPgUp, kKeyPgDn}},
      {"\x1b[1;5A\x1b[3;2~", {kKeyUp, kKeyDelete}},
      // F1 to F12: xterm, the Linux console, old xterm's SS3 with a modifier.
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {f1, function_key(2), function_key(3), function_key(4)}},
      {"\x1b[11~\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
       {f1, function_key(5), function_key(6), function_key(10), function_key(11), function_key(12)}},
      {"\x1b[[A\x1b[[E", {f1, function_key(5)}},
      {"\x1b[1;2P\x1b[15;5~\x1b[24;3~\x1b[1;8S",
       {function_key(1, kModShift), function_key(5, kModCtrl), function_key(12, kModAlt),
        function_key(4, kModShift | kModAlt | kModCtrl)}},
      {"\x1bO2P", {function_key(1, kModShift)}},
      {"\x1b[25~\x1b[34~", {function_key(3, kModShift), function_key(10, kModShift)}},
      // Alt+letter is ESC and the letter; ESC [ or ESC O with nothing after, likewise.
      {"\x1bx", {kKeyEscape, 'x'}},
      {"\x1b[", {kKeyEscape, '['}},
      {"\x1bO", {kKeyEscape, 'O'}},
      // Unknown or broken sequences leave no bytes behind as characters.
      {"\x1b[200~a", {'a'}},
      {"\x1b[?1;2cb", {'b'}},
      {"\x1b[99~\x1b[Z\x1bOx\x1b[[zc", {'c'}},
      {"\x1b[1;5", {}},
      {"\x1b[1\x1b[A", {kKeyUp}},
      {"\x1b[1\rq", {kKeyEnter, 'q'}},
      {"\x1b[" + std::string(40, '1') + "~d", {'d'}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsWaitsForItsRest) {
  KeyDecoder decoder;
  decoder.feed("\x1b[1");
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_TRUE(decoder.waiting());
  decoder.feed("5~x");
  EXPECT_EQ(decoder.next(), function_key(5));
  EXPECT_EQ(decoder.next(), 'x');
  EXPECT_EQ(decoder.next(), std::nullopt);
  EXPECT_FALSE(decoder.waiting());
}

TEST(KeyDecoder, NamesForTheKeyWait) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {
      {'a', "a"}, {'?', "?"}, {' ', "Space"}, {kKeyEscape, "Escape"}, {kKeyEnter, "Return"},
      {kKeyTab, "Tab"}, {kKeyBackspace, "Backspace"}, {kKeyUp, "Up"}, {kKeyDelete, "Delete"},
      {function_key(1), "F1"}, {function_key(12), "F12"}, {function_key(5, kModShift), "Shift+F5"},
      {function_key(2, kModCtrl | kModAlt), "Ctrl+Alt+F2"}, {2, "Ctrl+B"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_name(c.code), c.name) << c.code;
}

}  // namespace
}  // namespace platform
