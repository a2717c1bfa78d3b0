#include "platform/runtime/process.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <utility>

#include "platform/console/descriptor_io.h"
#include "platform/console/plain_console.h"
#include "platform/console/terminal_console.h"
#include "platform/core/disk_file_system.h"
#include "platform/runtime/error_handler.h"

namespace platform {
namespace {

constexpr int kExitAborted = 2;
constexpr int kExitFailed = 1;  // an unexpected fault inside the run
constexpr int kClosingWaitSeconds = 10;

// Ctrl-C while no key is read, a kill, a hang-up: put the terminal back, remove the
// temporary files, and end with 128 + the signal's number.
extern "C" void on_terminating_signal(int signal_number) {
  TerminalConsole::restore_after_signal();
  DiskFileSystem::remove_unfinished();
  ::_exit(128 + signal_number);
}

// A crash: the same clean-up, then the signal again with its default action (the
// handler was reset on entry), so that the process dies of it as it would have.
extern "C" void on_fatal_signal(int signal_number) {
  TerminalConsole::restore_after_signal();
  DiskFileSystem::remove_unfinished();
  ::raise(signal_number);
}

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_number, &action, nullptr);
}

void install_signal_handlers() {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) install(signal_number, on_terminating_signal, 0);
  for (int signal_number : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
    install(signal_number, on_fatal_signal, SA_RESETHAND);
  }
  // Output to a reader that has gone is dropped; the run still finishes its files.
  ::signal(SIGPIPE, SIG_IGN);
  // A write past the file-size limit fails with EFBIG and is reported, not fatal.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace

void sleep_seconds(int seconds) {
  timespec left{seconds, 0};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

int run_to_exit_code(const std::function<void()>& body, std::string& fault) {
  try {
    body();
  } catch (const RunAborted&) {
    return kExitAborted;
  } catch (const PromptLeft&) {
    return kExitAborted;  // no list was made, as after an abort
  } catch (const std::exception& caught) {
    // Not a failure of an operation (those go to the report): the caller closes what
    // is open so that no data is lost.
    fault = caught.what();
    return kExitFailed;
  }
  return 0;
}

class Process::Impl {
 public:
  explicit Impl(Wait wait_before_closing) : wait_before_closing_(std::move(wait_before_closing)) {
    open_missing_standard_descriptors();
    install_signal_handlers();
    if (::isatty(0) && ::isatty(1) && open_terminal(0, 1)) return;
    int tty = open_controlling_terminal();
    if (tty >= 0) {
      if (open_terminal(tty, tty)) {
        tty_ = tty;
        own_window_ = true;
        return;
      }
      close_descriptor(tty);
    }
    console_ = std::make_unique<PlainConsole>(0, 1);
  }

  ~Impl() {
    finish();
    close_descriptor(tty_);
  }

  Console& console() { return *console_; }

  int run(const std::function<void()>& body, const std::function<void()>& close_all) {
    // A fault is said once the terminal is back.
    int code = run_to_exit_code(body, fault_);
    close_all();
    if (own_window_) {
      // Two line ends before the message: print_line starts with the second.
      console_->print_line();
      console_->print_line("Application done, waiting " + std::to_string(kClosingWaitSeconds) +
                           " seconds before closing window...");
      wait_before_closing_(kClosingWaitSeconds);
    }
    finish();
    return code;
  }

 private:
  bool open_terminal(int in, int out) {
    try {
      auto terminal = std::make_unique<TerminalConsole>(in, out);
      terminal_ = terminal.get();
      console_ = std::move(terminal);
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  void finish() {
    if (terminal_ != nullptr) terminal_->restore();
    DiskFileSystem::remove_unfinished();
    if (!fault_.empty()) {
      std::fprintf(stderr, "lexomat: %s\n", fault_.c_str());
      fault_.clear();
    }
  }

  Wait wait_before_closing_;
  std::unique_ptr<DialogueConsole> console_;
  TerminalConsole* terminal_ = nullptr;
  int tty_ = -1;
  bool own_window_ = false;
  std::string fault_;
};

Process::Process(Wait wait_before_closing) : impl_(std::make_unique<Impl>(std::move(wait_before_closing))) {}
Process::~Process() = default;
Console& Process::console() { return impl_->console(); }
int Process::run(const std::function<void()>& body, const std::function<void()>& close_all) {
  return impl_->run(body, close_all);
}

}  // namespace platform
