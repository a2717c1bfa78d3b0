/*
 * Sorts (trimmed key, record number) pairs under a memory budget. add() packs each entry into one
 * byte buffer, with fixed-size entries growing from the front and key bytes past the sixteenth
 * growing from the back. When the next entry would not fit, spill() sorts the buffer in chunks on
 * up to eight threads, merges the chunks into a prefix-coded run file and empties the buffer. Once
 * the runs reach the fan-in, they are merged into a single file. finish() hands out either the
 * in-memory chunks directly or a heap merge of all runs, both through SortedEntries.
 */
#include "platform/index/external_sort.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "platform/core/failure.h"
#include "platform/core/file_io.h"
#include "platform/index/index_format.h"

namespace platform::external_sort {

using namespace index_format;

namespace {

constexpr size_t kHeadSize = 16;
// sort_buffer adds a thread only for each full 65,536 entries; e.g. 100,000 entries give 100000 /
// 65536 + 1 = 2 chunks.
constexpr size_t kMinChunk = 1 << 16;  // entries worth a thread of their own

// Keys are trimmed and in order, so runs of prefix-coded entries stay small.
void write_entry(OutFile& out, std::string& scratch, std::string& previous, std::string_view key,
                 uint32_t recno) {
  scratch.clear();
  append_entry(scratch, previous, key, recno);
  out.write(scratch);
  // previous is assigned only after append_entry has coded this key against the key written before
  // it.
  previous.assign(key);
}

class RunReader {
 public:
  // Each reader has its own buffer on its run. The head is derived once per entry, so heap
  // comparisons usually read only those sixteen bytes.
  RunReader(File& file, const std::string& name, size_t buffer) : in_(file, name, buffer) {}
  bool next() {
    if (in_.at_end()) return false;
    read_run_entry(in_, key_, recno_);
    head_ = key_head(key_);
    return true;
  }
  const std::string& key() const { return key_; }
  const KeyHead& head() const { return head_; }
  uint32_t recno() const { return recno_; }

 private:
  InFile in_;
  std::string key_;
  KeyHead head_;
  uint32_t recno_ = 0;
};

// Returns true when a comes after b, so make_heap and pop_heap keep the smallest entry on top.
// Full keys are compared only when a head tie involves a key longer than sixteen bytes; keys of at
// most sixteen bytes with equal heads are equal, and the lower record number goes first.
bool run_after(const RunReader* a, const RunReader* b) {
  if (a->head() != b->head()) return a->head() > b->head();
  int c = a->key().size() > kHeadSize || b->key().size() > kHeadSize ? compare_trimmed(a->key(), b->key()) : 0;
  if (c != 0) return c > 0;
  return a->recno() > b->recno();
}

// A 64 MiB budget gives 64 MiB / 16 = 4 MiB, clamped to 256 KiB per reader, and a fan-in of 64 MiB
// / 512 KiB = 128 runs. At the 16 KiB minimum, readers get 4 KiB and the fan-in is 2.
size_t reader_buffer(size_t budget) { return std::clamp<size_t>(budget / 16, 4 << 10, 256 << 10); }
size_t fan_in(size_t budget) { return std::clamp<size_t>(budget / (2 * reader_buffer(budget)), 2, 128); }

}  // namespace

// The key is split between head and the tail bytes kept at the buffer's back.
struct KeySorter::Entry {
  KeyHead head;     // the first sixteen bytes of the blank-padded key
  uint64_t tail;    // where the bytes past the first sixteen lie in the buffer
  uint32_t length;  // of the trimmed key
  uint32_t recno;
};

namespace {

// The same order as run_after, as a less-than: heads, then the bytes past the sixteenth, then
// record number. A key of at most sixteen bytes contributes an empty tail.
bool entry_less(const KeySorter::Entry& a, const KeySorter::Entry& b, const char* base) {
  if (a.head != b.head) return a.head < b.head;
  if (a.length > kHeadSize || b.length > kHeadSize) {
    auto tail = [base](const KeySorter::Entry& e) {
      return e.length > kHeadSize ? std::string_view(base + e.tail, e.length - kHeadSize) : std::string_view();
    };
    int c = compare_trimmed(tail(a), tail(b));
    if (c != 0) return c < 0;
  }
  return a.recno < b.recno;
}

}  // namespace

// Hands out the sorted buffer by merging its sorted chunks.
class KeySorter::MemoryEntries : public SortedEntries {
  // b's front entry is tested against a's, which makes the heap a min-heap of chunks ordered by
  // their next unread entry.
  struct After {
    const MemoryEntries* self;
    bool operator()(size_t a, size_t b) const {
      return entry_less(self->entries_[self->chunks_[b].first], self->entries_[self->chunks_[a].first], self->base_);
    }
  };
  After after() const { return After{this}; }

 public:
  // chunks is copied, so advancing chunk fronts here leaves the sorter's chunks_ untouched. Empty
  // chunks never enter the heap.
  MemoryEntries(const Entry* entries, const std::vector<Chunk>& chunks, const char* base)
      : entries_(entries), chunks_(chunks), base_(base) {
    for (size_t i = 0; i < chunks_.size(); ++i) {
      if (chunks_[i].first < chunks_[i].second) heap_.push_back(i);
    }
    std::make_heap(heap_.begin(), heap_.end(), after());
  }
  bool next(std::string_view& key, uint32_t& recno) override {
    if (heap_.empty()) return false;
    // pop_heap moves the chunk with the smallest front entry to the back. It is pushed again after
    // its front advances, or dropped once it is exhausted.
    std::pop_heap(heap_.begin(), heap_.end(), after());
    size_t chunk = heap_.back();
    const Entry& e = entries_[chunks_[chunk].first++];
    if (chunks_[chunk].first < chunks_[chunk].second) {
      std::push_heap(heap_.begin(), heap_.end(), after());
    } else {
      heap_.pop_back();
    }
    // The head holds the first sixteen key bytes big-endian in two 64-bit halves. Byte i is taken
    // from high for i < 8 and from low otherwise, shifted by 8 * (7 - i % 8); e.g. byte 9 is low
    // >> 48.
    key_.resize(e.length);
    size_t head = std::min<size_t>(e.length, kHeadSize);
    for (size_t i = 0; i < head; ++i) {
      uint64_t half = i < 8 ? e.head.high : e.head.low;
      key_[i] = static_cast<char>(half >> (8 * (7 - i % 8)));
    }
    if (e.length > kHeadSize) std::memcpy(key_.data() + kHeadSize, base_ + e.tail, e.length - kHeadSize);
    // key_ is overwritten on every call, so the view stays valid only until the next call.
    key = key_;
    recno = e.recno;
    return true;
  }

 private:
  const Entry* entries_;
  std::vector<Chunk> chunks_;
  const char* base_;
  std::vector<size_t> heap_;
  std::string key_;
};

// The k-way merge of sorted runs.
class KeySorter::RunMerge : public SortedEntries {
 public:
  // A run with no entries still gets a reader, but it never enters the heap.
  RunMerge(const std::vector<std::unique_ptr<TempFile>>& runs, const std::string& name, size_t budget) {
    for (const auto& run : runs) {
      readers_.push_back(std::make_unique<RunReader>(run->file(), name, reader_buffer(budget)));
      if (readers_.back()->next()) heap_.push_back(readers_.back().get());
    }
    std::make_heap(heap_.begin(), heap_.end(), run_after);
  }
  bool next(std::string_view& key, uint32_t& recno) override {
    // The entry handed out last is advanced only now, so that its key stayed valid.
    if (last_ != nullptr && last_->next()) {
      heap_.push_back(last_);
      std::push_heap(heap_.begin(), heap_.end(), run_after);
    }
    last_ = nullptr;
    if (heap_.empty()) return false;
    std::pop_heap(heap_.begin(), heap_.end(), run_after);
    last_ = heap_.back();
    heap_.pop_back();
    key = last_->key();
    recno = last_->recno();
    return true;
  }

 private:
  std::vector<std::unique_ptr<RunReader>> readers_;
  std::vector<RunReader*> heap_;
  RunReader* last_ = nullptr;
};

// The budget has a 16 KiB floor. The buffer is sized for the expected entries when they fit the
// budget, and never below four entries; e.g. key_length 40 makes each entry sizeof(Entry) + 24
// bytes.
KeySorter::KeySorter(FileSystem& fs, const std::string& path, size_t memory_budget, uint64_t expected, int key_length)
    : fs_(fs), path_(path), budget_(std::max<size_t>(memory_budget, 16 << 10)) {
  size_t per_entry = sizeof(Entry) + (key_length > static_cast<int>(kHeadSize) ? key_length - kHeadSize : 0);
  size_t need = static_cast<size_t>(std::max<uint64_t>(expected, 1)) * per_entry;
  capacity_ = std::max(std::min(budget_, need), 4 * per_entry);
  // Rounded up to a multiple of 8; e.g. (100 + 7) / 8 * 8 = 104.
  capacity_ = (capacity_ + 7) / 8 * 8;
  min_capacity_ = 4 * per_entry;
}

// std::launder is used because the Entry objects are created by placement new inside raw byte
// storage.
KeySorter::Entry* KeySorter::entries() { return std::launder(reinterpret_cast<Entry*>(buffer_.get())); }

// The buffer is allocated but not touched: only what the entries fill is resident.
// Short of memory, a smaller buffer spills sooner.
void KeySorter::allocate() {
  // Each failed allocation halves the capacity, rounded up to 8, until half would fall below four
  // entries. E.g. 1000 bytes with a 200-byte minimum tries 1000, 504 and 256, then throws.
  for (;;) {
    buffer_.reset(new (std::nothrow) std::byte[capacity_]);
    if (buffer_) return;
    if (capacity_ / 2 < min_capacity_) throw memory_failure("for the index '" + path_ + "'");
    capacity_ = (capacity_ / 2 + 7) / 8 * 8;
  }
}

KeySorter::~KeySorter() = default;

void KeySorter::add(std::string_view key, uint32_t recno) {
  size_t tail = key.size() > kHeadSize ? key.size() - kHeadSize : 0;
  // Spills when this entry plus the stored tail bytes would cross the capacity, but only when the
  // buffer already holds entries.
  if ((entries_ + 1) * sizeof(Entry) + tail_bytes_ + tail > capacity_ && entries_ > 0) spill();
  // Allocated on first use, and again after a merge has released the buffer.
  if (!buffer_) allocate();
  char* base = reinterpret_cast<char*>(buffer_.get());
  tail_bytes_ += tail;
  // Tails stack downward from the end. tail_at is this key's offset, and Entry records it so the
  // sort can reach the tail.
  uint64_t tail_at = capacity_ - tail_bytes_;
  if (tail > 0) std::memcpy(base + tail_at, key.data() + kHeadSize, tail);
  new (entries() + entries_++) Entry{key_head(key), tail_at, static_cast<uint32_t>(key.size()), recno};
}

// The buffer is sorted in chunks on several threads; readers merge the chunks.
void KeySorter::sort_buffer() {
  chunks_.clear();
  if (entries_ == 0) return;
  const char* base = reinterpret_cast<const char*>(buffer_.get());
  Entry* entries = this->entries();
  // hardware_concurrency may report 0; the clamp turns that into one thread.
  size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
  threads = std::min(threads, entries_ / kMinChunk + 1);
  // Chunk i covers [entries*i/threads, entries*(i+1)/threads), so the chunks are disjoint and
  // cover every entry between them.
  for (size_t i = 0; i < threads; ++i) chunks_.push_back({entries_ * i / threads, entries_ * (i + 1) / threads});
  auto sort_chunk = [&](const Chunk& c) {
    std::sort(entries + c.first, entries + c.second,
              [base](const Entry& a, const Entry& b) { return entry_less(a, b, base); });
  };
  std::vector<std::thread> workers;
  for (size_t i = 1; i < chunks_.size(); ++i) {
    try {
      workers.emplace_back(sort_chunk, chunks_[i]);
    } catch (const std::system_error&) {
      sort_chunk(chunks_[i]);  // no thread to be had: this one does the work
    }
  }
  // Chunk 0 is sorted on the calling thread while the workers run. The join ensures every chunk is
  // sorted before readers merge them.
  sort_chunk(chunks_[0]);
  for (auto& worker : workers) worker.join();
}

void KeySorter::spill() {
  sort_buffer();
  {
    // MemoryEntries points into the buffer, so its scope ends before the counts are reset and the
    // buffer is refilled.
    MemoryEntries sorted(entries(), chunks_, reinterpret_cast<const char*>(buffer_.get()));
    runs_.push_back(write_run(sorted, 1 << 20));
  }
  entries_ = 0;
  tail_bytes_ = 0;
  // Merging early keeps the number of files (and of merge buffers) bounded.
  if (runs_.size() >= fan_in(budget_)) {
    // Releasing the buffer leaves the budget to the merge's readers. The merged file becomes the
    // only run, so runs_ stays below the fan-in after every spill.
    buffer_.reset();
    std::vector<std::unique_ptr<TempFile>> group;
    group.swap(runs_);
    runs_.push_back(merge(std::move(group)));
  }
}

std::unique_ptr<TempFile> KeySorter::merge(std::vector<std::unique_ptr<TempFile>> runs) {
  // The input runs are released when merge returns, since `runs` was moved in.
  RunMerge source(runs, path_, budget_);
  return write_run(source, reader_buffer(budget_));
}

std::unique_ptr<TempFile> KeySorter::write_run(SortedEntries& source, size_t buffer_size) {
  auto run = std::make_unique<TempFile>(fs_, path_, path_);
  OutFile out(run->file(), path_, buffer_size);
  std::string scratch;
  // previous starts empty in each run file, so no entry is coded against another file's key.
  std::string previous;
  std::string_view key;
  uint32_t recno = 0;
  while (source.next(key, recno)) write_entry(out, scratch, previous, key, recno);
  out.flush();
  return run;
}

// Without spills, the chunks are merged straight from the buffer. Otherwise the rest is spilled,
// the buffer is freed, and fewer than fan-in runs are merged as they are read, with no final file
// written. The result uses the sorter's buffer or run files, so the sorter must outlive it.
SortedEntries& KeySorter::finish() {
  if (runs_.empty()) {
    sort_buffer();
    result_ = std::make_unique<MemoryEntries>(entries(), chunks_, reinterpret_cast<const char*>(buffer_.get()));
  } else {
    if (entries_ > 0) spill();
    buffer_.reset();
    result_ = std::make_unique<RunMerge>(runs_, path_, budget_);
  }
  return *result_;
}

}  // namespace platform::external_sort
