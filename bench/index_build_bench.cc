// Index build against `LC_ALL=C sort`: both order the same keys, 250-byte words drawn
// from a Zipf distribution over 50000 words. Each run happens in a child process of
// its own so that its peak resident memory can be read from wait4().
//
// Usage: index_build_bench FOLDER [RECORDS...]   (default 1000000 8000000)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/core/disk_file_system.h"
#include "platform/index/index_file.h"

namespace {

// Keys are padded with blanks to this width, the width of the WORD field.
constexpr int kKeyLength = 250;
constexpr int kVocabulary = 50000;

// Words of 1 to 15 letters, short ones more common, chosen by Zipf's law (s = 1).
class WordSource {
 public:
  // The vocabulary comes from its own fixed seed, so every WordSource has the same words and
  // `seed` only drives the draws; cumulative_ ends at 1 after division, and rank 1 gets about
  // 1/11.4, near 8.8% of draws.
  explicit WordSource(unsigned seed) : random_(seed) {
    std::mt19937 make(12345);
    // Lengths are drawn uniformly from this list, so repeated entries are likelier: 4 has 4
    // chances in 30, 15 one.
    std::vector<int> lengths = {1, 2, 2, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 9, 9, 10, 11, 12, 13, 14, 15};
    double sum = 0;
    for (int rank = 1; rank <= kVocabulary; ++rank) {
      std::string word;
      int length = lengths[make() % lengths.size()];
      for (int i = 0; i < length; ++i) word.push_back(static_cast<char>('a' + make() % 26));
      words_.push_back(word);
      sum += 1.0 / rank;
      cumulative_.push_back(sum);
    }
    for (double& c : cumulative_) c /= sum;
  }
  const std::string& next() {
    double u = std::uniform_real_distribution<double>(0, 1)(random_);
    // The first rank whose share reaches u; the clamp covers rounding that leaves the last share
    // below u.
    auto at = std::lower_bound(cumulative_.begin(), cumulative_.end(), u) - cumulative_.begin();
    return words_[static_cast<size_t>(std::min<long>(at, kVocabulary - 1))];
  }

 private:
  std::mt19937_64 random_;
  std::vector<std::string> words_;
  std::vector<double> cumulative_;
};

// peak_kib is ru_maxrss, which Linux reports in KiB.
struct Figures {
  double seconds;
  long peak_kib;
};

// Runs `work` in a child; its wall time and peak resident memory.
Figures in_child(const std::function<int()>& work) {
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  // _exit ends the child with work's result without running the parent's atexit handlers or
  // flushing its copied stdio buffers.
  if (pid == 0) _exit(work());
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "child failed (status %d)\n", status);
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

void print(const char* what, uint32_t records, const Figures& f) {
  std::printf("%-28s %9u records  %7.2f s  %8.1f MiB peak\n", what, records, f.seconds, f.peak_kib / 1024.0);
  // Flushed so each line appears before the sizes printed by the shell that std::system starts.
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [RECORDS...]\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  std::vector<uint32_t> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(static_cast<uint32_t>(std::strtoul(argv[i], nullptr, 10)));
  if (counts.empty()) counts = {1000000, 8000000};
  // One seed for every source, so the keys file and the index build see the same word sequence.
  const unsigned kSeed = 2024;

  for (uint32_t records : counts) {
    std::string lines = folder + "/keys.txt";
    std::string sorted = folder + "/sorted.txt";
    std::string index = folder + "/word" + platform::kIndexExtension;
    {
      WordSource source(kSeed);
      std::ofstream out(lines, std::ios::binary);
      for (uint32_t r = 0; r < records; ++r) out << source.next() << '\n';
    }
    // What the key source alone costs: drawing the words and padding them.
    print("keys only (no index)", records, in_child([&] {
      WordSource source(kSeed);
      std::string key;
      size_t sum = 0;
      for (uint32_t r = 1; r <= records; ++r) {
        key.assign(source.next());
        key.resize(kKeyLength, ' ');
        sum += static_cast<unsigned char>(key[0]);
      }
      return sum == 0 ? 1 : 0;
    }));
    print("index build (64 MiB budget)", records, in_child([&] {
      WordSource source(kSeed);
      auto built = platform::IndexFile::build(platform::disk_file_system(), 
          index, platform::IndexKey{"word", platform::KeyType::kCharacter, kKeyLength}, records,
          [&](uint32_t, std::string& key) {
            key.assign(source.next());
            key.resize(kKeyLength, ' ');
          });
      // The child succeeds only when the index holds one entry per record.
      bool ok = built->entry_count() == records;
      built->close();
      return ok ? 0 : 1;
    }));
    print("LC_ALL=C sort", records, in_child([&] {
      ::setenv("LC_ALL", "C", 1);
      ::execlp("sort", "sort", "-o", sorted.c_str(), lines.c_str(), static_cast<char*>(nullptr));
      // Reached only when execlp fails; 127 is the shell's code for a command not found.
      return 127;
    }));
    // Prints each file's size in MiB from ls columns 5 and 9; a failing pipeline ends the bench.
    std::string sizes = "ls -l " + lines + " " + index + " | awk '{printf \"  %s: %.1f MiB\\n\", $9, $5/1048576}'";
    if (std::system(sizes.c_str()) != 0) return 1;
    std::remove(lines.c_str());
    std::remove(sorted.c_str());
    std::remove(index.c_str());
  }
  return 0;
}
