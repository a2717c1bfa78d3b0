/*
 * Implements the dialogue rules shared by every console on top of its protected hooks: print_line
 * is new_line followed by write, and wait_key, read_line and ask_error each read through read_key
 * inside a ReadingKeys guard. The guard brackets every read with start_reading_keys and
 * stop_reading_keys, even when read_line leaves by PromptLeft. ask_error shows the lines built by
 * error_report_lines before it asks.
 */
#include "platform/console/dialogue_console.h"

#include "platform/console/key_decoder.h"

namespace platform {
namespace {

constexpr std::string_view kErrorQuestion = "Abort or Ignore? (A/I) ";

}  // namespace

void DialogueConsole::print_line(std::string_view text) {
  new_line();
  if (!text.empty()) write(text);
}

// Its destructor calls stop_reading_keys on a normal return and on the PromptLeft throw alike.
class DialogueConsole::ReadingKeys {
 public:
  explicit ReadingKeys(DialogueConsole& console) : console_(console) { console_.start_reading_keys(); }
  ReadingKeys(const ReadingKeys&) = delete;
  ReadingKeys& operator=(const ReadingKeys&) = delete;
  ~ReadingKeys() { console_.stop_reading_keys(); }

 private:
  DialogueConsole& console_;
};

std::string DialogueConsole::wait_key() {
  ReadingKeys reading(*this);
  print_line(kWaitPrompt);
  for (;;) {
    // Ended input counts as Enter, which is no function key, so the wait ends.
    int key = read_key().value_or(kKeyEnter);
    std::string name = key_name(key);
    write(name);
    // F1 would run the help action, which does nothing in this program.
    if (!is_function_key(key)) return name;
  }
}

std::string DialogueConsole::read_line(std::string_view prompt) {
  ReadingKeys reading(*this);
  print_line(prompt);
  std::string answer;
  // At 1999 characters the loop stops as if Enter had come.
  while (answer.size() < kMaxLineLength) {
    std::optional<int> key = read_key();
    if (!key || *key == kKeyEnter) break;
    if (*key == kKeyEscape) {
      // The second screen's way out: "leave the programme with twice ESC".
      discard_typed_ahead();
      throw PromptLeft();
    }
    if (*key == kKeyBackspace) {
      if (!answer.empty()) {
        answer.pop_back();
        erase_back();
      }
    } else if (*key >= 1 && *key <= 255) {
      answer += static_cast<char>(*key);
      write(answer.substr(answer.size() - 1));
    }
  }
  return answer;
}

ErrorChoice DialogueConsole::ask_error(const ErrorReport& report) {
  ReadingKeys reading(*this);
  print_line();
  for (const std::string& line : error_report_lines(report)) print_line(line);
  print_line(kErrorQuestion);
  for (;;) {
    std::optional<int> key = read_key();
    // Ended input answers abort, so a closed keyboard cannot loop here.
    if (!key || *key == 'A' || *key == 'a') {
      write("A");
      return ErrorChoice::kAbort;
    }
    if (*key == 'I' || *key == 'i') {
      write("I");
      return ErrorChoice::kIgnore;
    }
  }
}

std::vector<std::string> error_report_lines(const ErrorReport& report) {
  std::string kind = report.kind == ErrorKind::kInputOutput ? "Input/output error" : "Run-time error";
  std::vector<std::string> lines = {kind + " " + std::to_string(report.number),
                                    "Called from " + report.procedure + "(" + std::to_string(report.line) + ")"};
  size_t start = 0;
  // Each ';' closes one line and the rest makes the last: "a;b" gives "a" and "b", a trailing ';'
  // an empty last line, no ';' a single line.
  for (size_t end; (end = report.description.find(';', start)) != std::string::npos; start = end + 1) {
    lines.push_back(report.description.substr(start, end - start));
  }
  lines.push_back(report.description.substr(start));
  return lines;
}

}  // namespace platform
