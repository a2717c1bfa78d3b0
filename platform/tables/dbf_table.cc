#include "platform/tables/dbf_table.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/core/failure.h"
#include "platform/core/file_io.h"
#include "platform/core/temp_file.h"
#include "platform/core/xstring.h"
#include "platform/tables/record_window.h"

namespace platform {

class DbfTable::Impl {
 public:
  // An open table on `file`, or, with `temp`, a created one not yet published.
  Impl(FileSystem& fs, std::string path, std::unique_ptr<File> file, std::unique_ptr<TempFile> temp, DbfHeader header,
       Clock today)
      : fs_(fs),
        path_(std::move(path)),
        owned_(std::move(file)),
        temp_(std::move(temp)),
        header_(std::move(header)),
        today_(std::move(today)),
        rl_(header_.record_length),
        count_(header_.record_count),
        window_(path_, header_.header_length, rl_) {
    file_ = temp_ ? &temp_->file() : owned_.get();
    if (file_->status(status_) != 0) throw io_failure(kErrorOpen, path_);
    blank_.assign(rl_, ' ');
    uint32_t at = 1;
    for (const FieldDef& f : header_.fields) {
      offsets_.push_back(at);
      at += static_cast<uint32_t>(f.width);
    }
  }

  const std::string& path() const { return path_; }
  const std::vector<FieldDef>& fields() const { return header_.fields; }
  uint32_t record_count() const { return count_; }
  uint32_t record_length() const { return rl_; }
  uint32_t recno() const { return recno_; }
  const FileStatus& file_status() const { return status_; }
  uint64_t changes() const { return changes_; }

  // Counts a change to the file: a new one, a record appended, changed or marked.
  void count_change() { ++changes_; }

  int field_index(std::string_view name) const {
    for (size_t i = 0; i < header_.fields.size(); ++i) {
      if (equal_ignoring_case(header_.fields[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }

  void go_to(uint32_t recno) {
    need_open();
    if (recno == 0 || recno > count_) {
      recno_ = 0;
      return;
    }
    recno_ = recno;  // read when first used: a walk that only moves costs nothing
  }

  std::string_view field(int index) {
    const FieldDef& def = header_.fields.at(static_cast<size_t>(index));
    return std::string_view(current(), rl_).substr(offsets_[static_cast<size_t>(index)], static_cast<size_t>(def.width));
  }

  void set_field(int index, std::string_view bytes) {
    const FieldDef& def = header_.fields.at(static_cast<size_t>(index));
    check_invariant(bytes.size() == static_cast<size_t>(def.width), "set_field: bytes of another width than the field's");
    put_field(index, bytes);
  }

  void put_field(int index, std::string_view text) {
    const FieldDef& def = header_.fields.at(static_cast<size_t>(index));
    size_t width = static_cast<size_t>(def.width);
    check_invariant(text.size() <= width, "put_field: more bytes than the field's width");
    char* to = current_for_change() + offsets_[static_cast<size_t>(index)];
    if (!text.empty()) std::memmove(to, text.data(), text.size());  // an empty view may hold no pointer
    std::memset(to + text.size(), ' ', width - text.size());
  }

  bool deleted() { return current()[0] == kRecordDeleted; }

  void set_deleted(bool deleted) {
    current_for_change()[0] = deleted ? kRecordDeleted : kRecordActive;
    if (deleted) may_hold_deleted_ = true;
  }

  // A table created here holds no marked record until one is marked; one opened from
  // disk may.
  void start_empty() { may_hold_deleted_ = false; }

  void append_blank() {
    need_open();
    if (count_ == UINT32_MAX) throw database_failure("Cannot append to '" + path_ + "';the table is full");
    uint32_t recno = count_ + 1;
    std::memcpy(window_.append(*file_, recno), blank_.data(), rl_);
    count_ = recno;
    recno_ = recno;
    changed_ = true;
    count_change();
  }

  void flush() {
    need_open();
    window_.flush(*file_);
    if (!changed_) return;
    // Records first, then the end mark, then the header that counts them: an
    // interrupted run never leaves a header claiming records the file lacks.
    uint64_t end = record_offset(header_.header_length, rl_, count_ + 1);
    const char mark = static_cast<char>(kEndOfFile);
    write_all(*file_, end, std::string_view(&mark, 1), path_);
    if (file_size_ > end + 1 && file_->truncate(end + 1) != 0) throw io_failure(kErrorReadWrite, path_);
    file_size_ = end + 1;
    std::string header = encode_header(header_.fields, count_, date());
    write_all(*file_, 0, std::string_view(header).substr(0, kDbfHeaderSize), path_);
    changed_ = false;
  }

  void pack();
  bool any_marked();
  template <class Body>
  bool each_stored_window(Body&& body);

  void publish() {
    need_open();
    flush();
    if (!temp_) return;
    owned_ = temp_->publish(path_);
    temp_.reset();
    file_ = owned_.get();
  }

  void close() {
    if (file_ == nullptr) return;
    publish();
    file_ = nullptr;
    if (owned_->close() != 0) throw io_failure(kErrorReadWrite, path_);
  }

  // A table given up half made leaves nothing; an open one is closed.
  void discard() noexcept {
    if (temp_) {
      file_ = nullptr;
      temp_.reset();
      return;
    }
    try {
      close();
    } catch (...) {
      // Swallowed by contract: callers that care call close() first.
    }
  }

  void set_file_size(uint64_t size) { file_size_ = size; }

 private:
  // The day the header is written with.
  Date date() const { return today_ ? today_() : Date{header_.year, header_.month, header_.day}; }

  void need_open() const {
    if (file_ == nullptr) throw database_failure("Table '" + path_ + "' is closed");
  }

  // Reading the current record may read it from the file first.
  const char* current() {
    if (recno_ == 0) return blank_.data();
    return window_.record(*file_, recno_, count_);
  }

  char* current_for_change() {
    if (recno_ == 0) throw database_failure("Table '" + path_ + "': no current record to change");
    char* record = window_.record_for_change(*file_, recno_, count_);
    changed_ = true;
    count_change();
    return record;
  }

  void drop_window() {
    window_.drop();
    recno_ = 0;
  }

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<File> owned_;
  std::unique_ptr<TempFile> temp_;  // a created table until it is published
  File* file_ = nullptr;            // null once closed
  FileStatus status_;
  DbfHeader header_;
  Clock today_;                    // empty: the header keeps its date
  std::vector<uint32_t> offsets_;  // of each field inside a record, after the flag
  uint32_t rl_ = 0;
  uint32_t count_ = 0;  // appended records included
  uint64_t file_size_ = 0;
  uint64_t changes_ = 0;
  bool changed_ = false;  // the header's count and date must be written
  std::string blank_;     // what the fields read past the end
  RecordWindow window_;   // the current record always lies in it
  uint32_t recno_ = 0;
  bool may_hold_deleted_ = true;  // false: pack has nothing to remove
};

// Reads the stored records a window at a time, in order, while `body(records, count)`
// returns true; false when it stopped early.
template <class Body>
bool DbfTable::Impl::each_stored_window(Body&& body) {
  size_t capacity = window_.capacity();
  std::vector<char> in(std::min<uint64_t>(capacity, std::max<uint32_t>(count_, 1)) * rl_);
  for (uint64_t first = 1; first <= count_;) {  // 64-bit: a full table must not wrap
    size_t size = static_cast<size_t>(std::min<uint64_t>(capacity, count_ - first + 1));
    window_.read_records(*file_, static_cast<uint32_t>(first), size, in.data());
    if (!body(in.data(), size)) return false;
    first += size;
  }
  return true;
}

// Reads the flags of every record, a window at a time: a table without marked
// records is left as it is, and its bytes are not written again.
bool DbfTable::Impl::any_marked() {
  return !each_stored_window([&](const char* records, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      if (records[i * rl_] == kRecordDeleted) return false;
    }
    return true;
  });
}

void DbfTable::Impl::pack() {
  need_open();
  flush();
  if (!may_hold_deleted_ || !any_marked()) {
    drop_window();
    may_hold_deleted_ = false;
    return;
  }
  // The kept records go to a new file that replaces the table in one step, so an
  // interruption leaves either the old table or the packed one, never a mixture.
  auto packed = std::make_unique<TempFile>(fs_, path_, path_);
  packed->file().lock();
  std::string header = encode_header(header_.fields, 0, date());
  uint64_t written = header.size();
  std::string kept;
  kept.reserve(std::min<uint64_t>(window_.capacity(), count_) * rl_);
  uint32_t kept_count = 0;
  each_stored_window([&](const char* records, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      const char* record = records + i * rl_;
      if (record[0] == kRecordDeleted) continue;
      kept.append(record, rl_);
      ++kept_count;
    }
    write_all(packed->file(), written, kept, path_);
    written += kept.size();
    kept.clear();
    return true;
  });

  const char mark = static_cast<char>(kEndOfFile);
  write_all(packed->file(), written, std::string_view(&mark, 1), path_);
  header = encode_header(header_.fields, kept_count, date());
  write_all(packed->file(), 0, header, path_);
  if (temp_) {
    temp_ = std::move(packed);  // still not published: the new file takes the old one's place
    file_ = &temp_->file();
  } else {
    // The old file stays the table's until the packed one has taken its place.
    std::unique_ptr<File> old = std::exchange(owned_, packed->publish(path_));
    file_ = owned_.get();
    old->close();  // the old file is gone from the folder: nothing of it is wanted
  }
  // The packed file is the table's now; until then a failure left it as it was.
  drop_window();
  may_hold_deleted_ = false;
  count_change();
  count_ = kept_count;
  file_size_ = written + 1;
  if (file_->status(status_) != 0) {
    status_ = FileStatus{};  // the file can no longer be told apart
    throw io_failure(kErrorReadWrite, path_);
  }
}

DbfTable::DbfTable(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  static std::atomic<uint64_t> last_serial{0};
  serial_ = ++last_serial;
}

DbfTable::~DbfTable() { impl_->discard(); }

std::unique_ptr<DbfTable> DbfTable::open(FileSystem& fs, const std::string& path, Clock today) {
  std::unique_ptr<File> file;
  if (fs.open(path, OpenMode::kReadWrite, file) != 0) throw io_failure(kErrorOpen, path);
  FileStatus status;
  if (file->status(status) != 0) throw io_failure(kErrorOpen, path);
  if (status.type != FileStatus::Type::kRegular)
    throw not_a_table(path, "not a regular file");
  if (file->lock() != 0) throw database_failure("Cannot open '" + path + "';database is already in use");
  std::string head(std::min<uint64_t>(status.size, kMaxHeaderBytes), '\0');
  head.resize(read_at(*file, 0, head.data(), head.size(), path));
  DbfHeader header = decode_header(head, status.size, path);
  auto impl = std::make_unique<Impl>(fs, path, std::move(file), nullptr, std::move(header), std::move(today));
  impl->set_file_size(status.size);
  auto table = std::unique_ptr<DbfTable>(new DbfTable(std::move(impl)));
  table->go_to(1);
  return table;
}

std::unique_ptr<DbfTable> DbfTable::create(FileSystem& fs, const std::string& path, const std::vector<FieldDef>& fields,
                                           Clock today) {
  std::string problem = fields_problem(fields);
  if (!problem.empty()) throw database_failure("Cannot create '" + path + "';" + problem);
  auto temp = std::make_unique<TempFile>(fs, path, path);
  temp->file().lock();  // held on: the table is in use from the moment it has its name
  std::string bytes = encode_header(fields, 0, today());
  bytes += static_cast<char>(kEndOfFile);
  write_all(temp->file(), 0, bytes, path);
  DbfHeader header = decode_header(bytes, bytes.size(), path);
  auto impl = std::make_unique<Impl>(fs, path, nullptr, std::move(temp), std::move(header), std::move(today));
  impl->set_file_size(bytes.size());
  impl->start_empty();
  impl->count_change();
  return std::unique_ptr<DbfTable>(new DbfTable(std::move(impl)));
}

const std::string& DbfTable::path() const { return impl_->path(); }
const std::vector<FieldDef>& DbfTable::fields() const { return impl_->fields(); }
int DbfTable::field_index(std::string_view name) const { return impl_->field_index(name); }
uint32_t DbfTable::record_count() const { return impl_->record_count(); }
uint32_t DbfTable::record_length() const { return impl_->record_length(); }
uint32_t DbfTable::recno() const { return impl_->recno(); }
const FileStatus& DbfTable::file_status() const { return impl_->file_status(); }
uint64_t DbfTable::changes() const { return impl_->changes(); }
uint64_t DbfTable::serial() const { return serial_; }
void DbfTable::go_to(uint32_t recno) { impl_->go_to(recno); }
std::string_view DbfTable::field(int index) { return impl_->field(index); }
void DbfTable::set_field(int index, std::string_view bytes) { impl_->set_field(index, bytes); }
void DbfTable::put_field(int index, std::string_view text) { impl_->put_field(index, text); }
bool DbfTable::deleted() { return impl_->deleted(); }
void DbfTable::set_deleted(bool deleted) { impl_->set_deleted(deleted); }
void DbfTable::append_blank() { impl_->append_blank(); }
void DbfTable::pack() { impl_->pack(); }
void DbfTable::flush() { impl_->flush(); }
void DbfTable::publish() { impl_->publish(); }
void DbfTable::close() { impl_->close(); }

}  // namespace platform
