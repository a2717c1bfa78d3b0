/*
 * Runs a program as a child on two pipes in a chosen folder, optionally under limits on file size
 * and stack, feeding it the given input and gathering its standard output and error together until
 * it closes them or the time runs out. One poll loop both writes input and reads output, so a
 * program that writes much before it reads cannot block against the test. The exit code is 128
 * plus the signal number when a signal ended the child.
 */
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testing_support {

RunResult run_binary(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
                     const std::string& input, int timeout_seconds, long long file_size_limit,
                     long long stack_limit) {
  int in_pipe[2], out_pipe[2];
  if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::setsid();  // no controlling terminal: the program must not find /dev/tty
    ::dup2(in_pipe[0], 0);
    ::dup2(out_pipe[1], 1);
    ::dup2(out_pipe[1], 2);
    ::close(in_pipe[0]);
    ::close(in_pipe[1]);
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    if (file_size_limit >= 0) {
      // Soft and hard limits are both set, so the child cannot raise them; with SIGXFSZ ignored, a
      // write past the limit fails with EFBIG instead of killing the program.
      rlimit limit{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      ::signal(SIGXFSZ, SIG_IGN);  // an ignored signal stays ignored across exec
    }
    if (stack_limit >= 0) {
      rlimit limit;
      ::getrlimit(RLIMIT_STACK, &limit);
      limit.rlim_cur = static_cast<rlim_t>(stack_limit);
      // Only the soft stack limit changes; a request above a finite hard limit is lowered to that
      // limit rather than making setrlimit fail.
      if (limit.rlim_max != RLIM_INFINITY && limit.rlim_cur > limit.rlim_max) limit.rlim_cur = limit.rlim_max;
      if (::setrlimit(RLIMIT_STACK, &limit) != 0) ::_exit(126);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in_pipe[0]);
  ::close(out_pipe[1]);
  ::signal(SIGPIPE, SIG_IGN);
  ::fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
  size_t written = 0;
  // Empty input closes the write end at once, so the child reads end of file on its first read.
  if (input.empty()) {
    ::close(in_pipe[1]);
    in_pipe[1] = -1;
  }
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buffer[65536];
  for (;;) {
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {in_pipe[1], POLLOUT, 0}};
    // Once the input is all written or its pipe has failed, in_pipe[1] is -1 and only the output
    // is polled.
    int count = in_pipe[1] >= 0 ? 2 : 1;
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    // On timeout the child is killed and a note appended to the output; waitpid below then
    // collects it, giving exit code 137.
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      result.output += "\n[killed after timeout]";
      break;
    }
    if (::poll(fds, count, left) < 0) continue;
    // POLLERR or POLLHUP means the child closed its read end; the write then fails and the input
    // pipe is closed, SIGPIPE being ignored so the test survives it.
    if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = ::write(in_pipe[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      if (n < 0 || written == input.size()) {
        ::close(in_pipe[1]);
        in_pipe[1] = -1;
      }
    }
    if (fds[0].revents & (POLLIN | POLLHUP)) {
      ssize_t n = ::read(out_pipe[0], buffer, sizeof buffer);
      // A read of 0 means every holder of the output pipe's write end has closed it; the loop ends
      // there, not at the child's exit.
      if (n <= 0) break;
      result.output.append(buffer, static_cast<size_t>(n));
    }
  }
  if (in_pipe[1] >= 0) ::close(in_pipe[1]);
  ::close(out_pipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

}  // namespace testing_support
