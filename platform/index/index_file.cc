/*
 * Keeps an on-disk index tree in step with table changes without rewriting it for each change.
 * Each change goes into one of two ordered overlays: entries added, or file entries removed.
 * MergedCursor walks the file and both overlays as one ordered sequence. Because a change can drop
 * the entry under the cursor, the first change since the cursor last moved saves its key and
 * record number, and next() relocates by them. When the overlays outgrow the budget, and on close,
 * the merged sequence is written out as a new tree; build() fills a tree from an external sort.
 */
#include "platform/index/index_file.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <set>
#include <utility>

#include "platform/index/external_sort.h"
#include "platform/core/failure.h"
#include "platform/index/index_format.h"
#include "platform/index/index_tree.h"

namespace platform {

using index_tree::compare_entries;
using index_tree::LeafCursor;
using index_tree::TreeFile;
using index_tree::TreeWriter;

namespace {

struct OverlayEntry {
  std::string key;  // padded to the key length
  uint32_t recno;
};
struct EntryRef {
  std::string_view key;
  uint32_t recno;
};
// is_transparent lets EntryRef views probe the sets without building an OverlayEntry.
struct OverlayLess {
  using is_transparent = void;
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return compare_entries(a.key, a.recno, b.key, b.recno) < 0;
  }
};
using Overlay = std::set<OverlayEntry, OverlayLess>;

// Bytes an overlay entry costs, set-node overhead included, for the memory budget.
constexpr size_t kOverlayEntryOverhead = 96;

// The file's entries less `removed`, merged with `added`: the index as it stands.
class MergedCursor {
 public:
  MergedCursor(TreeFile& file, const Overlay& added, const Overlay& removed)
      : file_(file), added_(added), removed_(removed), added_at_(added.end()) {}

  void first() {
    file_.first();
    added_at_ = added_.begin();
    settle();
  }
  // Both sources go to the first entry not below (key, recno); settle() then shows the smaller of
  // the two.
  void lower_bound(std::string_view key, uint32_t recno) {
    file_.lower_bound(key, recno);
    added_at_ = added_.lower_bound(EntryRef{key, recno});
    settle();
  }
  void advance() {
    if (!valid_) return;
    if (from_file_) {
      file_.advance();
    } else {
      ++added_at_;
    }
    settle();
  }
  // Only the flags change and the file cursor stays put, but advance() does nothing until first()
  // or lower_bound() repositions.
  void to_end() {
    valid_ = false;
    added_at_ = added_.end();
  }
  bool valid() const { return valid_; }
  std::string_view key() const { return from_file_ ? file_.key() : std::string_view(added_at_->key); }
  uint32_t recno() const { return from_file_ ? file_.recno() : added_at_->recno; }

 private:
  // File entries listed in removed are skipped, so the walk never shows them. A tie between file
  // and added goes to added, though add() keeps entries the file holds out of added.
  void settle() {
    if (!removed_.empty()) {
      while (file_.valid() && removed_.contains(EntryRef{file_.key(), file_.recno()})) file_.advance();
    }
    bool in_added = added_at_ != added_.end();
    valid_ = file_.valid() || in_added;
    from_file_ = file_.valid() &&
                 (!in_added || compare_entries(file_.key(), file_.recno(), added_at_->key, added_at_->recno) < 0);
  }

  LeafCursor file_;
  const Overlay& added_;
  const Overlay& removed_;
  Overlay::const_iterator added_at_;
  bool valid_ = false;
  bool from_file_ = false;
};

// Where the cursor stood when a change came: past the last entry, or on an entry.
struct SavedPosition {
  bool at_end = false;
  std::string key;       // padded, as the cursor read it
  uint32_t recno = 0;
  bool pending = false;  // next() was to stay on the entry
};

// A 64 MiB budget gives 64 MiB / 8 = 8 MiB, clamped to a 1 MiB writer buffer.
size_t write_buffer(size_t budget) { return std::clamp<size_t>(budget / 8, 4 << 10, 1 << 20); }

// Character keys may have any length from 1 to kMaxKeyLength; other types need exactly
// kNumericKeyLength.
void check_spec(const IndexKey& spec) {
  bool fits = spec.key_length >= 1 && spec.key_length <= index_format::kMaxKeyLength &&
              (spec.type == KeyType::kCharacter || spec.key_length == kNumericKeyLength);
  if (!fits) throw database_failure("Invalid index key length;" + spec.expression);
}

}  // namespace

class IndexFile::Impl {
 public:
  // spec_ is copied from the header. The cursor starts past the end, so next() returns 0 until
  // first(), seek() or locate() places it.
  Impl(FileSystem& fs, const std::string& path, size_t memory_budget)
      : fs_(fs), path_(path), budget_(memory_budget), file_(std::make_unique<TreeFile>(fs, path)),
        spec_(file_->header().spec) {
    reset_cursor();
  }

  const IndexKey& index_key() const { return spec_; }
  uint64_t entry_count() const {
    // removed_ only ever holds entries the file holds, so the subtraction cannot go below zero.
    return closed_ ? 0 : file_->header().entry_count + added_.size() - removed_.size();
  }

  uint32_t first() {
    if (closed_) return 0;
    saved_.reset();
    pending_ = false;
    cursor_->first();
    return here();
  }

  uint32_t next() {
    if (closed_) return 0;
    // After changes, the cursor first goes back to the entry it stood on, or to the entry after it
    // when that one is gone.
    if (saved_) restore();
    if (pending_) {
      pending_ = false;
    } else {
      cursor_->advance();
    }
    return here();
  }

  uint32_t seek(std::string_view prefix) {
    if (closed_) return 0;
    saved_.reset();
    pending_ = false;
    auto length = static_cast<size_t>(spec_.key_length);
    // A prefix longer than the key cannot begin any key.
    if (prefix.size() > length) {
      cursor_->to_end();
      return 0;
    }
    // Keys that begin with the prefix come right after the prefix padded with the
    // smallest byte.
    std::string low(prefix);
    // E.g. key length 4 and prefix "AB" give "AB\0\0" with record 0. "AB  " is the first key not
    // below it; a first key "AC.." fails the check below and leaves the cursor at the end.
    low.resize(length, '\0');
    cursor_->lower_bound(low, 0);
    if (!cursor_->valid() || cursor_->key().substr(0, prefix.size()) != prefix) cursor_->to_end();
    return here();
  }

  std::string_view key() const {
    // Empty unless first(), next() or seek() landed the cursor: after a change, locate() or
    // restore, the cursor may stand where next() has not yet returned.
    if (closed_ || saved_ || pending_ || !cursor_->valid()) return {};
    return cursor_->key();
  }

  void locate(std::string_view key, uint32_t recno) {
    if (closed_) return;
    saved_.reset();
    std::string padded = padded_key(key);
    cursor_->lower_bound(padded, recno);
    // Without that very entry, next() lands on the one that follows where it was.
    pending_ = !cursor_->valid() || cursor_->recno() != recno || cursor_->key() != padded;
  }

  void insert(std::string_view key, uint32_t recno) {
    if (closed_) return;
    remember_position();
    add(padded_key(key), recno);
    after_change();
  }

  void update(uint32_t recno, std::string_view old_key, std::string_view new_key) {
    if (closed_) return;
    remember_position();
    std::string old_padded = padded_key(old_key);
    std::string new_padded = padded_key(new_key);
    // The current record moved: the walk goes on from its new place.
    if (!saved_->at_end && recno == saved_->recno && saved_->key == old_padded) saved_->key = new_padded;
    // Removing before adding keeps an entry whose key did not change: the removal is marked, then
    // the addition cancels it. In the other order, the entry would end up removed.
    remove(old_padded, recno);
    add(std::move(new_padded), recno);
    after_change();
  }

  void close() {
    if (closed_) return;
    // closed_ is set before the write, so a later close(), including the destructor's, does not
    // write again.
    closed_ = true;
    if (dirty_) write_merged();
    // The cursor refers to the file, so it goes first.
    cursor_.reset();
    file_.reset();
  }

 private:
  std::string padded_key(std::string_view key) const {
    // Cut or blank-padded to the key length; with length 4, "AB" becomes "AB  " and "ABCDEF"
    // becomes "ABCD".
    std::string padded(key.substr(0, static_cast<size_t>(spec_.key_length)));
    padded.resize(static_cast<size_t>(spec_.key_length), ' ');
    return padded;
  }

  uint32_t here() const { return cursor_->valid() ? cursor_->recno() : 0; }

  bool file_holds(std::string_view key, uint32_t recno) {
    // A separate cursor, so the check does not move the one being walked.
    LeafCursor probe(*file_);
    probe.lower_bound(key, recno);
    return probe.valid() && probe.recno() == recno && probe.key() == key;
  }

  void add(std::string key, uint32_t recno) {
    // Re-adding a removed entry only cancels the removal. An entry the file already holds is not
    // added twice, and std::set ignores a duplicate in added.
    auto gone = removed_.find(EntryRef{key, recno});
    if (gone != removed_.end()) {
      removed_.erase(gone);
    } else if (!file_holds(key, recno)) {
      added_.insert(OverlayEntry{std::move(key), recno});
    }
    dirty_ = true;
  }

  void remove(const std::string& key, uint32_t recno) {
    // Removing an entry that is only in added cancels it. An entry in neither the file nor added
    // leaves both overlays unchanged.
    auto there = added_.find(EntryRef{key, recno});
    if (there != added_.end()) {
      added_.erase(there);
    } else if (file_holds(key, recno)) {
      removed_.insert(OverlayEntry{key, recno});
    }
    dirty_ = true;
  }

  // A change may drop the entry under the cursor, so the cursor is put back by key
  // and record number before it moves again.
  void remember_position() {
    // Only the position before the first change is kept. after_change() may have reset the cursor
    // to the end, and saving again would record that instead.
    if (saved_) return;
    saved_.emplace();
    saved_->at_end = !cursor_->valid();
    if (saved_->at_end) return;
    saved_->key.assign(cursor_->key());
    saved_->recno = cursor_->recno();
    saved_->pending = pending_;
  }

  void restore() {
    // std::exchange clears saved_ before locate() runs.
    SavedPosition saved = *std::exchange(saved_, std::nullopt);
    if (saved.at_end) {
      cursor_->to_end();
      pending_ = false;
      return;
    }
    locate(saved.key, saved.recno);
    // An entry that was pending before the change stays pending even if it still exists, since
    // next() had not returned it yet.
    pending_ = pending_ || saved.pending;
  }

  // The overlay stays within the budget: past it, the index is written out whole
  // and the overlay starts empty.
  void after_change() {
    // E.g. with key length 32, each overlay entry counts 32 + 96 = 128 bytes, so a 64 MiB budget
    // holds 524,288 entries before a rewrite.
    size_t bytes = (added_.size() + removed_.size()) * (static_cast<size_t>(spec_.key_length) + kOverlayEntryOverhead);
    if (bytes <= budget_) return;
    write_merged();
    // saved_ holds its key by value, so the next next() puts the freshly reset cursor back by key
    // in the new tree.
    file_ = std::make_unique<TreeFile>(fs_, path_);
    reset_cursor();
  }

  void write_merged() {
    TreeWriter writer(fs_, path_, spec_, write_buffer(budget_));
    MergedCursor all(*file_, added_, removed_);
    // Keys go to the writer trimmed, as build() gives them to the sorter.
    for (all.first(); all.valid(); all.advance()) writer.add(index_format::trimmed(all.key()), all.recno());
    writer.commit();
    added_.clear();
    removed_.clear();
    dirty_ = false;
  }

  void reset_cursor() {
    cursor_ = std::make_unique<MergedCursor>(*file_, added_, removed_);
    cursor_->to_end();
  }

  FileSystem& fs_;
  std::string path_;
  size_t budget_;
  std::unique_ptr<TreeFile> file_;
  IndexKey spec_;
  Overlay added_;
  Overlay removed_;
  std::unique_ptr<MergedCursor> cursor_;
  bool pending_ = false;  // next() stays on the entry the cursor stands on
  // Where the cursor stood before the changes since it last moved; it is put back
  // there before it moves again.
  std::optional<SavedPosition> saved_;
  bool dirty_ = false;
  bool closed_ = false;
};

IndexFile::IndexFile(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

IndexFile::~IndexFile() {
  try {
    impl_->close();
  } catch (...) {
    // The caller that wanted to know called close() first.
  }
}

std::unique_ptr<IndexFile> IndexFile::build(FileSystem& fs, const std::string& path, const IndexKey& spec,
                                            uint32_t record_count, const KeySource& key_of, size_t memory_budget) {
  check_spec(spec);
  {
    // The braces release the sorter and writer before open() reads the finished file.
    auto length = static_cast<size_t>(spec.key_length);
    external_sort::KeySorter sorter(fs, path, memory_budget, record_count, spec.key_length);
    std::string key;
    // recno != 0 ends the loop when ++recno wraps after 4294967295, so a record_count of
    // UINT32_MAX still terminates.
    for (uint32_t recno = 1; recno <= record_count && recno != 0; ++recno) {
      key.clear();
      key_of(recno, key);
      // A key of the wrong size from key_of is cut or blank-padded to the key length before
      // trimming.
      if (key.size() != length) key.resize(length, ' ');
      sorter.add(index_format::trimmed(key), recno);
    }
    external_sort::SortedEntries& sorted = sorter.finish();
    TreeWriter writer(fs, path, spec, write_buffer(memory_budget));
    std::string_view trimmed_key;
    uint32_t recno = 0;
    while (sorted.next(trimmed_key, recno)) writer.add(trimmed_key, recno);
    writer.commit();
  }
  return open(fs, path, memory_budget);
}

std::unique_ptr<IndexFile> IndexFile::open(FileSystem& fs, const std::string& path, size_t memory_budget) {
  // Uses new rather than make_unique because the constructor is private.
  return std::unique_ptr<IndexFile>(new IndexFile(std::make_unique<Impl>(fs, path, memory_budget)));
}

const IndexKey& IndexFile::index_key() const { return impl_->index_key(); }
uint64_t IndexFile::entry_count() const { return impl_->entry_count(); }
uint32_t IndexFile::first() { return impl_->first(); }
uint32_t IndexFile::next() { return impl_->next(); }
uint32_t IndexFile::seek(std::string_view prefix) { return impl_->seek(prefix); }
std::string_view IndexFile::key() const { return impl_->key(); }
void IndexFile::locate(std::string_view key, uint32_t recno) { impl_->locate(key, recno); }
void IndexFile::insert(std::string_view key, uint32_t recno) { impl_->insert(key, recno); }
void IndexFile::update(uint32_t recno, std::string_view old_key, std::string_view new_key) {
  impl_->update(recno, old_key, new_key);
}
void IndexFile::close() { impl_->close(); }

}  // namespace platform
