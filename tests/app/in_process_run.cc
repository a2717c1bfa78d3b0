/*
 * Runs the program's main routine inside the test process on a given file system, with the keys
 * typed in advance and every error report recorded. It reports how the run ended as an exit code:
 * 0 when it finished, 2 when it was aborted, and 1 for any other exception, whose message is kept.
 * The working folder is switched for the run and put back afterwards. report_line rebuilds a
 * report's one-line form so tests can compare it.
 */
#include "tests/app/in_process_run.h"

#include <unistd.h>

#include <exception>
#include <filesystem>

#include "app/lexomat.h"
#include "platform/console/screen_console.h"
#include "platform/core/disk_file_system.h"
#include "platform/runtime/error_handler.h"
#include "platform/runtime/runtime.h"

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
  // The report is kept before the screen asks for a choice, so it is recorded even when the answer
  // ends the run.
  platform::ErrorChoice ask_error(const platform::ErrorReport& report) override {
    reports_.push_back(report);
    return screen_.ask_error(report);
  }

 private:
  platform::ScreenConsole screen_;
  std::vector<platform::ErrorReport>& reports_;
};

// The run works on the current folder, as the program does.
class InFolder {
 public:
  // The old folder is saved before the change, so the destructor can return to it even when the
  // run throws.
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
    platform::Runtime rt(console, fs, size_t{1} << 20);  // a small budget: index builds spill early
    try {
      app::lexomat(rt);
      run.exit_code = 0;
    } catch (const platform::RunAborted&) {
      run.exit_code = 2;
    } catch (const std::exception& fault) {
      run.fault = fault.what();
      run.exit_code = 1;
    }
    // Files are closed on each of the three endings, before DiskFileSystem::remove_unfinished is
    // called outside the runtime's scope.
    rt.close_all_quietly();
  }
  platform::DiskFileSystem::remove_unfinished();
  return run;
}

std::string report_line(const platform::ErrorReport& report) {
  std::string kind = report.kind == platform::ErrorKind::kInputOutput ? "Input/output error" : "Run-time error";
  return kind + " " + std::to_string(report.number) + " " + report.procedure + "(" + std::to_string(report.line) +
         "): " + report.description;
}

}  // namespace testing_support
