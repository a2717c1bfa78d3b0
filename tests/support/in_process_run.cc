#include "tests/support/in_process_run.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "app/lexomat.h"
#include "platform/console/dialogue_console.h"
#include "platform/console/screen_console.h"
#include "platform/core/disk_file_system.h"
#include "platform/runtime/exclusive_folder.h"
#include "platform/runtime/process.h"
#include "platform/runtime/runtime.h"
#include "tests/support/faulty_file_system.h"

namespace testing_support {
namespace {

// The screen console, with each report kept as the error handler gave it.
class RecordingConsole final : public platform::Console {
 public:
  explicit RecordingConsole(std::vector<platform::ErrorReport>& reports) : reports_(reports) {}
  platform::ScreenConsole& screen() { return screen_; }

  void clear_screen() override { screen_.clear_screen(); }
  void print_line(std::string_view text) override { screen_.print_line(text); }
  std::string wait_key() override { return screen_.wait_key(); }
  std::string read_line(std::string_view prompt) override { return screen_.read_line(prompt); }
  platform::ErrorChoice ask_error(const platform::ErrorReport& report) override {
    reports_.push_back(report);
    return screen_.ask_error(report);
  }

 private:
  platform::ScreenConsole screen_;
  std::vector<platform::ErrorReport>& reports_;
};

// Notes the lines of each screen and the prompt of the line read; the first clear of
// the screen after the line read, where the work begins, ends the dialogue.
class DialogueRecorder final : public platform::Console {
 public:
  struct Over {};

  explicit DialogueRecorder(Dialogue& dialogue) : dialogue_(dialogue) {}

  void clear_screen() override {
    if (answered_) throw Over();
    dialogue_.screens.emplace_back();
  }
  void print_line(std::string_view text) override {
    if (dialogue_.screens.empty()) dialogue_.screens.emplace_back();
    dialogue_.screens.back().emplace_back(text);
  }
  std::string wait_key() override { return "Return"; }
  std::string read_line(std::string_view prompt) override {
    dialogue_.prompt = prompt;
    answered_ = true;
    return "";
  }
  platform::ErrorChoice ask_error(const platform::ErrorReport&) override { throw Over(); }

 private:
  Dialogue& dialogue_;
  bool answered_ = false;
};

// The run works on the current folder, as the program does.
class InFolder {
 public:
  explicit InFolder(const std::string& folder) : was_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(was_); }

 private:
  std::filesystem::path was_;
};

}  // namespace

InProcessRun run_in_process(const std::string& folder, platform::FileSystem& fs, const std::string& keys) {
  InProcessRun run;
  InFolder in(folder);
  RecordingConsole console(run.reports);
  console.screen().type(keys);
  {
    platform::ExclusiveFolder folder(fs, console);
    platform::Runtime rt(console, folder, size_t{1} << 20);  // a small budget: index builds spill early
    run.exit_code = platform::run_to_exit_code([&] { app::lexomat(rt); }, run.fault);
    rt.close_all_quietly();
    folder.release();
  }
  platform::DiskFileSystem::remove_unfinished();
  return run;
}

Dialogue program_dialogue() {
  Dialogue dialogue;
  DialogueRecorder console(dialogue);
  FaultyFileSystem refusing(platform::disk_file_system());
  FaultyFileSystem::Fault every_operation;
  every_operation.error = EACCES;
  refusing.add(every_operation);
  platform::Runtime rt(console, refusing);
  try {
    app::lexomat(rt);
  } catch (const DialogueRecorder::Over&) {
  }
  return dialogue;
}

std::string report_line(const platform::ErrorReport& report) {
  // The console's first line of the report: its kind and number.
  return platform::error_report_lines(report).front() + " " + report.procedure + "(" + std::to_string(report.line) +
         "): " + report.description;
}

}  // namespace testing_support
