/*
 * Drives a child program on a pseudo-terminal. The constructor opens the terminal pair, notes its
 * settings and forks the program onto the slave side, keeping a pidfd that becomes readable when
 * the child ends. Everything the program writes is gathered from the master side into output_,
 * which wait_for searches past the point earlier waits consumed. stop, interrupt and resume steer
 * the child by signals, while wait_until_queued and take_unread_input look at the input queue
 * through the slave descriptor the session keeps open. wait_exit collects the child once and sets
 * pid_ to -1, after which the signal methods and the destructor leave it alone.
 */
#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline, held at 0 once it has passed, so the value can go straight to
// poll as a timeout.
int ms_left(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Runs only in the forked child: exit code 126 means the folder could not be entered, 127 that
// execv failed.
[[noreturn]] void exec_in(const std::vector<std::string>& argv, const std::string& cwd) {
  if (::chdir(cwd.c_str()) != 0) ::_exit(126);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execv(args[0], args.data());
  ::_exit(127);
}

// A death by signal becomes 128 plus its number, so SIGKILL (9) gives 137.
int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const std::string& cwd, Stdio stdio, int width,
                       int height) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(width);
  size.ws_row = static_cast<unsigned short>(height);
  // openpty and login_tty rather than forkpty: the settings are read before the program
  // runs, since a program started first may have changed them by the time we look.
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ::tcgetattr(slave_, &start_mode_);
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::close(master_);
    // login_tty makes the slave the child's controlling terminal and its standard input, output
    // and error; with kNull those three are then pointed at /dev/null instead.
    if (::login_tty(slave_) != 0) ::_exit(126);
    if (stdio == Stdio::kNull) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    exec_in(argv, cwd);
  }
  // By the system call: glibc 2.36 declares pidfd_open without C linkage for C++.
  ended_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (ended_ < 0) throw std::runtime_error("pidfd_open failed");
}

PtySession::~PtySession() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (ended_ >= 0) ::close(ended_);
  if (slave_ >= 0) ::close(slave_);
  ::close(master_);
}

void PtySession::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // The master may take fewer bytes than offered, so the loop sends the rest; on an error it
    // gives up without a word.
    ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool PtySession::read_some(int timeout_ms) {
  pollfd fd{master_, POLLIN, 0};
  if (::poll(&fd, 1, timeout_ms) <= 0) return false;
  char buffer[4096];
  ssize_t n = ::read(master_, buffer, sizeof buffer);
  if (n <= 0) return false;
  output_.append(buffer, static_cast<size_t>(n));
  return true;
}

bool PtySession::wait_for(std::string_view text, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The search starts at seen_, so text matched by an earlier wait is not found again, though it
    // stays in output_.
    size_t at = output_.find(text, seen_);
    if (at != std::string::npos) {
      seen_ = at + text.size();
      return true;
    }
    if (ms_left(deadline) == 0) return false;
    // Reads in slices of at most 50 ms, so the deadline is checked again even while the program
    // writes nothing.
    read_some(std::min(ms_left(deadline), 50));
  }
}

int PtySession::wait_exit(int timeout_ms) {
  if (pid_ < 0) return exit_code_;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The output is read meanwhile, so that a full terminal buffer cannot hold the
    // program up.
    pollfd fds[2] = {{ended_, POLLIN, 0}, {master_, POLLIN, 0}};
    int ready = ::poll(fds, 2, ms_left(deadline));
    if (ready < 0 && errno == EINTR) continue;
    // A timeout, or a poll error other than EINTR, returns -1 and leaves the child running and
    // still owned by the session.
    if (ready <= 0) return -1;
    if (fds[0].revents & POLLIN) break;
    read_some(0);
  }
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
  // Drains what the program wrote before it ended, so output() is complete once this returns.
  while (read_some(0)) {
  }
  exit_code_ = exit_code_of(status);
  return exit_code_;
}

bool PtySession::stop() {
  if (pid_ < 0) return false;
  ::kill(pid_, SIGSTOP);
  siginfo_t info{};
  // WNOWAIT: an end stays to be collected by wait_exit.
  while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) return false;
  }
  // An end found instead of a stop gives false.
  return info.si_code == CLD_STOPPED;
}

void PtySession::interrupt(int signal_number) {
  if (pid_ < 0) return;
  ::kill(pid_, signal_number);
  ::kill(pid_, SIGCONT);
}

void PtySession::resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

bool PtySession::wait_until_queued(size_t count, int timeout_ms) {
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int queued = 0;
    // FIONREAD on the slave counts the input bytes waiting for the program to read; the loop
    // yields instead of sleeping, so arrival is seen at once.
    if (::ioctl(slave_, FIONREAD, &queued) == 0 && static_cast<size_t>(queued) >= count) return true;
    if (ms_left(deadline) == 0) return false;
    std::this_thread::yield();
  }
}

std::string PtySession::take_unread_input() {
  termios was = mode();
  termios raw = was;
  // Non-canonical mode with VMIN and VTIME at 0 makes read return at once with what is queued, or
  // 0 when nothing is, so the loop ends instead of blocking; ECHO and ISIG are cleared so the
  // taken keys are neither echoed nor turned into signals, and the old settings go back
  // afterwards.
  raw.c_lflag &= ~(ICANON | ECHO | ISIG);
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  ::tcsetattr(slave_, TCSANOW, &raw);
  std::string left;
  char buffer[4096];
  for (ssize_t n; (n = ::read(slave_, buffer, sizeof buffer)) > 0;) left.append(buffer, static_cast<size_t>(n));
  ::tcsetattr(slave_, TCSANOW, &was);
  return left;
}

termios PtySession::mode() const {
  termios mode{};
  ::tcgetattr(slave_, &mode);
  return mode;
}

bool same_mode(const termios& a, const termios& b) {
  // Compares the four flag words and the control characters byte by byte.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

}  // namespace testing_support
