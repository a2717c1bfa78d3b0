/*
 * Runs a test body in a forked child and turns its outcome into lines for the parent. The
 * constructor opens a pipe and forks. The child arms an alarm, runs the body inside send, writes
 * each returned string to the pipe as one newline-ended line, and leaves by _exit(0). The parent
 * keeps only the read end. finish, which must be called once after construction, reads to end of
 * file, reaps the child, and appends a line for a timeout, a signal or a nonzero exit.
 */
#include "tests/support/child_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace testing_support {

ChildRun::ChildRun(const std::function<std::vector<std::string>()>& body, unsigned seconds) : seconds_(seconds) {
  int ends[2];
  if (::pipe(ends) != 0) throw std::runtime_error("pipe failed");
  // Flushing every stdio stream before fork keeps output still in a buffer from being written once
  // by each process.
  std::fflush(nullptr);
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    throw std::runtime_error("fork failed");
  }
  if (pid_ == 0) {
    ::close(ends[0]);
    ::alarm(seconds);
    send(ends[1], body);
  }
  ::close(ends[1]);
  from_child_ = ends[0];
}

std::vector<std::string> ChildRun::finish() {
  std::string out;
  char buffer[4096];
  for (ssize_t got; (got = ::read(from_child_, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  ::close(from_child_);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  std::vector<std::string> lines;
  // Only text that ends in a newline becomes a line, so a partial line left by a child that died
  // mid-write is dropped.
  for (size_t from = 0, end; (end = out.find('\n', from)) != std::string::npos; from = end + 1)
    lines.push_back(out.substr(from, end - from));
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM) {
    lines.push_back("did not end within " + std::to_string(seconds_) + " s");
  } else if (WIFSIGNALED(status)) {
    lines.push_back(std::string("crashed: ") + ::strsignal(WTERMSIG(status)));
  } else if (WEXITSTATUS(status) != 0) {
    // send always exits with 0, so a nonzero status means the child ended some other way.
    lines.push_back("crashed: exit status " + std::to_string(WEXITSTATUS(status)) + " (the sanitizer's report is above)");
  }
  return lines;
}

void ChildRun::send(int to_parent, const std::function<std::vector<std::string>()>& body) {
  std::string out;
  try {
    for (std::string line : body()) {
      // Newlines inside a returned string become spaces, so each string stays exactly one line
      // after the parent splits the text.
      std::replace(line.begin(), line.end(), '\n', ' ');
      out += line + "\n";
    }
  } catch (const std::exception& e) {
    out += std::string("the test's own exception: ") + e.what() + "\n";
  }
  for (size_t done = 0; done < out.size();) {
    ssize_t wrote = ::write(to_parent, out.data() + done, out.size() - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  ::_exit(0);
}

}  // namespace testing_support
