// Every file operation of a small run made to fail in its turn: with a full disk and
// with an input/output error, the report answered abort and then ignore. Whatever
// fails, the run ends by its own way out, the user's files keep their bytes, no
// temporary file stays, every table and index left opens whole, "wrdfrq.txt" is the
// earlier list or a whole new one, and the next run in that folder gives the right
// list without a report.
//
// Each run goes in a child process of its own, so that a crash or a run without end
// is a finding like any other, and several runs go side by side.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <thread>

#include "platform/core/disk_file_system.h"
#include "tests/support/child_run.h"
#include "tests/support/fault_checks.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/in_process_run.h"
#include "tests/support/program.h"

namespace testing_support {
namespace {

using ::testing::IsEmpty;

// The address sanitizer makes a run many times slower: there a sweep fails each
// operation that makes, names or removes a file, the first of every other kind, and a
// fixed sample of the rest (another for each sweep); elsewhere every operation.
// Syncs are failed like any other operation, but put nothing on the disk.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSampled = true;
#else
constexpr bool kSampled = false;
#endif
constexpr size_t kSample = 60;
constexpr unsigned kSecondsPerRun = 60;  // a child still running then has hung

// A text that takes every phase: an empty line to pack away, repeated words, a number
// word and stop words for the procedure stopword to remove.
const std::string kText = "the cat saw the dog\r\nthe dog saw 42 cats\r\n\r\nA cat and the dog\r\n";
const std::string kOlderList = "an older list\r\n";

// What the folder holds besides the list; all of it must keep its bytes.
const std::map<std::string, std::string>& user_files() {
  static const std::map<std::string, std::string> files = {
      {"t.txt", kText},
      {"stopword.txt", "the\r\nand\r\n"},
      {"notes.txt", "the user's own notes\n"},
      {"other.dbf", small_table({"mine", "yours"})},
  };
  return files;
}

const std::string& expected_list() {
  static const std::string list =
      out_line(3, "dog") + out_line(2, "cat") + out_line(2, "saw") + out_line(1, "A") + out_line(1, "cats");
  return list;
}

void prepare(const TempFolder& folder) {
  for (const auto& [name, bytes] : user_files()) folder.write(name, bytes);
  folder.write("wrdfrq.txt", kOlderList);
}

std::optional<std::string> bytes_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "\"     3   dog   |...\" (1305 bytes)": the start of a file, line ends as '|'.
std::string shown(const std::string& bytes) {
  std::string text = bytes.substr(0, 60);
  std::replace(text.begin(), text.end(), '\r', '|');
  std::replace(text.begin(), text.end(), '\n', '|');
  return "\"" + text + (bytes.size() > 60 ? "...\"" : "\"") + " (" + std::to_string(bytes.size()) + " bytes)";
}

// What is wrong with the folder after a run, one line each; empty when it is sound.
std::vector<std::string> folder_findings(const TempFolder& folder) {
  std::vector<std::string> found;
  for (const auto& [name, bytes] : user_files()) {
    std::optional<std::string> now = bytes_of(folder / name);
    if (!now) {
      found.push_back(name + " is gone");
    } else if (*now != bytes) {
      found.push_back(name + " changed: " + shown(*now));
    }
  }
  for (const std::string& fault : folder_faults(folder.path())) found.push_back(fault);
  return found;
}

std::vector<std::string> report_lines(const InProcessRun& run) {
  std::vector<std::string> lines;
  for (const auto& report : run.reports) lines.push_back(report_line(report));
  return lines;
}

// How one sweep makes its runs fail.
struct Sweep {
  const char* name;
  int error;
  char answer;         // 'a' aborts at the first report, 'i' ignores every report
  bool unnamed_files;  // false: temporary files are made under a name
};

void PrintTo(const Sweep& sweep, std::ostream* out) { *out << sweep.name; }

// The answer "t": the text is t.txt, and the answer's table t.dbf is made.
std::string keys_of(const Sweep& sweep) { return keys("t", sweep.answer == 'a' ? "a" : kIgnoreAll); }

// The operations of a run that nothing makes fail: what a sweep aims at.
struct CleanRun {
  uint64_t count = 0;
  std::vector<std::string> log;
};

CleanRun clean_run(const Sweep& sweep) {
  TempFolder folder;
  prepare(folder);
  FaultyFileSystem counting(platform::disk_file_system());
  counting.without_real_syncs();  // no power is cut here: thousands of runs need not wait for the disk
  if (!sweep.unnamed_files) counting.without_unnamed_files();
  InProcessRun run = run_in_process(folder.path(), counting, keys_of(sweep));
  EXPECT_EQ(run.exit_code, 0) << run.fault;
  EXPECT_THAT(report_lines(run), IsEmpty());
  EXPECT_EQ(bytes_of(folder / "wrdfrq.txt"), expected_list());
  EXPECT_THAT(folder_findings(folder), IsEmpty());
  return {counting.count(), counting.log()};
}

// "17 write t.dbf" gives "write".
std::string op_of(const std::string& log_line) {
  size_t from = log_line.find(' ') + 1;
  return log_line.substr(from, log_line.find(' ', from) - from);
}

// Every operation of the clean run, or the sample. LEXOMAT_FAULT_AT=<n> in the
// environment takes the n-th alone, for a closer look at one finding.
std::vector<uint64_t> chosen(const CleanRun& clean, const std::string& seed) {
  if (const char* at = std::getenv("LEXOMAT_FAULT_AT")) {
    uint64_t n = std::strtoull(at, nullptr, 10);
    if (n >= 1 && n <= clean.count) return {n};
    return {};
  }
  std::vector<uint64_t> all;
  for (uint64_t n = 1; n <= clean.count; ++n) all.push_back(n);
  if (!kSampled) return all;
  const std::set<std::string> always = {"create", "link", "rename", "remove", "sync"};
  std::set<uint64_t> picked;
  std::set<std::string> kinds;
  for (uint64_t n = 1; n <= clean.count; ++n) {
    std::string op = op_of(clean.log[n - 1]);
    if (always.count(op) != 0 || kinds.insert(op).second) picked.insert(n);
  }
  std::seed_seq seeds(seed.begin(), seed.end());
  std::mt19937_64 random(seeds);
  std::shuffle(all.begin(), all.end(), random);
  const size_t wanted = picked.size() + kSample;
  for (size_t i = 0; i < all.size() && picked.size() < wanted; ++i) picked.insert(all[i]);
  return {picked.begin(), picked.end()};
}

// The run with the n-th operation failing, then the next run on the plain disk; what
// went wrong, one line each.
std::vector<std::string> faulted_run(const Sweep& sweep, const CleanRun& clean, uint64_t n, const TempFolder& folder) {
  FaultyFileSystem faulty(platform::disk_file_system());
  faulty.without_real_syncs();
  if (!sweep.unnamed_files) faulty.without_unnamed_files();
  faulty.fail_nth(n, sweep.error);
  // A run that goes round without end finds every operation failing beyond this.
  const uint64_t runaway = clean.count * 4 + 1000;
  faulty.add({EIO, std::nullopt, std::nullopt, "", false, runaway});

  InProcessRun run = run_in_process(folder.path(), faulty, keys_of(sweep));

  std::vector<std::string> found;
  if (run.exit_code == 1) found.push_back("ended by a fault outside any report: " + run.fault);
  if (run.exit_code != 0 && run.exit_code != 2) found.push_back("exit code " + std::to_string(run.exit_code));
  if (faulty.count() > runaway) found.push_back("ran on: " + std::to_string(faulty.count()) + " operations");
  if (sweep.answer == 'a' && run.exit_code == 0 && !run.reports.empty()) found.push_back("exit code 0 after an abort");
  if (sweep.answer == 'i' && run.exit_code == 2) found.push_back("exit code 2 though every report was ignored");
  for (const std::string& f : folder_findings(folder)) found.push_back(f);
  std::optional<std::string> list = bytes_of(folder / "wrdfrq.txt");
  if (!list) {
    found.push_back("wrdfrq.txt is gone");
  } else if (run.reports.empty() && *list != expected_list()) {
    found.push_back("no report, yet wrdfrq.txt is not the new list: " + shown(*list));
  } else if (*list != kOlderList && *list != expected_list() && !(sweep.answer == 'i' && whole_lines(*list))) {
    // A run whose reports were ignored goes on without the failed operations' work,
    // and may leave a list of whole lines unlike the new one.
    found.push_back("wrdfrq.txt is neither the earlier list nor a whole new one: " + shown(*list));
  }
  if (!found.empty()) {
    std::vector<std::string> reports = report_lines(run);
    found.push_back(std::to_string(reports.size()) + " reports" + (reports.empty() ? "" : ", the first: " + reports[0]));
  }

  FaultyFileSystem plain(platform::disk_file_system());
  plain.without_real_syncs();
  InProcessRun again = run_in_process(folder.path(), plain, keys("t"));
  if (again.exit_code != 0) found.push_back("the next run ends " + std::to_string(again.exit_code) + " " + again.fault);
  for (const std::string& line : report_lines(again)) found.push_back("the next run reports " + line);
  std::optional<std::string> next_list = bytes_of(folder / "wrdfrq.txt");
  if (next_list != expected_list()) found.push_back("the next run's list: " + shown(next_list.value_or("")));
  for (const std::string& f : folder_findings(folder)) found.push_back("after the next run: " + f);
  return found;
}

class FaultInjection : public ::testing::TestWithParam<Sweep> {};

TEST_P(FaultInjection, EveryOperationOfARunMayFail) {
  const Sweep& sweep = GetParam();
  const CleanRun clean = clean_run(sweep);
  ASSERT_GT(clean.count, 0u);
  const std::vector<uint64_t> ns = chosen(clean, sweep.name);
  const size_t side_by_side = std::max(2u, std::thread::hardware_concurrency());
  auto started = std::chrono::steady_clock::now();

  struct Running {
    uint64_t n;
    std::unique_ptr<TempFolder> folder;
    std::unique_ptr<ChildRun> child;
  };
  std::deque<Running> running;
  auto finish_first = [&] {
    Running& first = running.front();
    SCOPED_TRACE("operation " + clean.log[first.n - 1] + " fails with " + std::strerror(sweep.error));
    EXPECT_THAT(first.child->finish(), IsEmpty());
    running.pop_front();
  };
  for (uint64_t n : ns) {
    if (running.size() == side_by_side) finish_first();
    auto folder = std::make_unique<TempFolder>();
    prepare(*folder);
    const TempFolder& in = *folder;
    auto child = std::make_unique<ChildRun>([&, n] { return faulted_run(sweep, clean, n, in); }, kSecondsPerRun);
    running.push_back({n, std::move(folder), std::move(child)});
  }
  while (!running.empty()) finish_first();

  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf("[ SWEEP    ] %s: %zu of %llu operations failed in turn, %zu side by side, %.1f s\n", sweep.name,
              ns.size(), static_cast<unsigned long long>(clean.count), side_by_side, seconds);
}

INSTANTIATE_TEST_SUITE_P(Sweeps, FaultInjection,
                         ::testing::Values(Sweep{"NoSpaceAbort", ENOSPC, 'a', true},
                                           Sweep{"NoSpaceIgnore", ENOSPC, 'i', true},
                                           Sweep{"InputOutputAbort", EIO, 'a', true},
                                           Sweep{"InputOutputIgnore", EIO, 'i', true},
                                           Sweep{"NamedTemporariesNoSpaceAbort", ENOSPC, 'a', false},
                                           Sweep{"NamedTemporariesInputOutputIgnore", EIO, 'i', false}),
                         [](const ::testing::TestParamInfo<Sweep>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace testing_support
