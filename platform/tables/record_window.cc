#include "platform/tables/record_window.h"

#include <utility>

#include "platform/core/failure.h"
#include "platform/core/file_io.h"
#include "platform/tables/dbf_layout.h"

namespace platform {
namespace {

// Sequential walks and appends move this much per read or write.
constexpr size_t kWindowBytes = 1 << 20;

}  // namespace

RecordWindow::RecordWindow(std::string name, uint32_t header_length, uint32_t record_length)
    : name_(std::move(name)),
      header_length_(header_length),
      record_length_(record_length),
      capacity_(std::max<size_t>(1, kWindowBytes / record_length)) {}

void RecordWindow::flush(File& file) {
  if (dirty_from_ >= dirty_to_) return;
  uint32_t first = first_ + static_cast<uint32_t>(dirty_from_);
  write_all(file, record_offset(header_length_, record_length_, first),
            std::string_view(slot(dirty_from_), (dirty_to_ - dirty_from_) * record_length_), name_);
  dirty_from_ = SIZE_MAX;
  dirty_to_ = 0;
}

void RecordWindow::drop() {
  first_ = 0;
  size_ = 0;
  dirty_from_ = SIZE_MAX;
  dirty_to_ = 0;
}

void RecordWindow::read_records(File& file, uint32_t first, size_t size, char* out) const {
  size_t bytes = size * record_length_;
  if (read_at(file, record_offset(header_length_, record_length_, first), out, bytes, name_) != bytes)
    throw io_failure(kErrorReadWrite, name_);
}

void RecordWindow::grow(size_t records) {
  records_.resize(std::min(capacity_, std::max(records, 2 * records_.size() / record_length_)) * record_length_);
}

// Reads the record into the window: a whole window when the reads go on where the
// last ones ended, else that record alone, so that a walk in index order does not
// read a window per record.
void RecordWindow::bring_in(File& file, uint32_t recno, uint32_t count) {
  bool follows = first_ != 0 && recno == first_ + size_;
  streak_ = follows ? streak_ + 1 : 0;
  bool sequential = recno == 1 || (follows && (size_ > 1 || streak_ >= 2));
  load(file, recno, sequential ? capacity_ : 1, count);
}

// Every record outside the window is on disk: appends reach the disk when the window
// is written, before it moves.
void RecordWindow::load(File& file, uint32_t first, size_t wanted, uint32_t count) {
  flush(file);
  first_ = 0;
  size_t size = std::min<size_t>(wanted, count - first + 1);
  hold(size);
  read_records(file, first, size, records_.data());
  first_ = first;
  size_ = static_cast<uint32_t>(size);
}

// An append that does not go on from the window's last record starts a window of its own.
void RecordWindow::start_at(File& file, uint32_t recno) {
  flush(file);
  first_ = recno;
  size_ = 0;
}

}  // namespace platform
