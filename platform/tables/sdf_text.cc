#include "platform/tables/sdf_text.h"

#include <algorithm>

#include "platform/core/failure.h"
#include "platform/core/file_io.h"
#include "platform/core/temp_file.h"

namespace platform {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\x1A'; }

}  // namespace

class SdfReader::Impl {
 public:
  Impl(FileSystem& fs, const std::string& path, const std::string& name, size_t limit)
      : file_(open_text(fs, path, name)), in_(*file_, name, kBufferBytes), limit_(std::max<size_t>(limit, 1)) {}

  bool next(std::string& text) {
    text.clear();
    bool line_fed = false;
    while (!line_fed && text.size() < limit_) {
      std::string_view chunk = in_.chunk();
      if (chunk.empty()) break;
      chunk = chunk.substr(0, limit_ - text.size());
      size_t feed = chunk.find('\n');
      if (feed != std::string_view::npos) {
        chunk = chunk.substr(0, feed + 1);
        line_fed = true;
      }
      text.append(chunk);
      in_.skip(chunk.size());
    }
    if (text.empty()) return false;  // only the end of the file yields an empty read
    size_t end = text.size();
    while (end > 0 && is_line_end(text[end - 1])) --end;
    text.resize(end);
    size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    return true;
  }

 private:
  static std::unique_ptr<File> open_text(FileSystem& fs, const std::string& path, const std::string& name) {
    std::unique_ptr<File> file;
    FileStatus status;
    if (fs.open(path, OpenMode::kRead, file) != 0 || file->status(status) != 0 ||
        status.type == FileStatus::Type::kDirectory)
      throw io_failure(kErrorOpen, name);
    return file;
  }

  std::unique_ptr<File> file_;
  InFile in_;
  size_t limit_;
};

SdfReader::SdfReader(FileSystem& fs, const std::string& path, const std::string& name, size_t limit)
    : impl_(std::make_unique<Impl>(fs, path, name, limit)) {}

SdfReader::~SdfReader() = default;

bool SdfReader::next(std::string& text) { return impl_->next(text); }

size_t sdf_read_limit(size_t record_length, size_t field_count) { return record_length + 2 * field_count + 1023; }

class SdfWriter::Impl {
 public:
  Impl(FileSystem& fs, const std::string& path, const std::string& name)
      : path_(path), name_(name), temp_(writable(fs, path, name)), out_(temp_->file(), name, kBufferBytes) {}

  void write_line(std::string_view line) {
    if (closed_) throw io_failure(kErrorReadWrite, name_);
    out_.write(line);
    out_.write("\r\n");
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    out_.flush();
    // The list is the run's result: after a power loss the folder holds the old one
    // or the new one, whole.
    if (temp_->publish(path_, Durability::kPowerLoss)->close() != 0) throw io_failure(kErrorReadWrite, name_);
  }

 private:
  // The new file replaces the old one by name, which a file that may not be written
  // must not allow: so such a file is refused as if it were to be opened for writing.
  static std::unique_ptr<TempFile> writable(FileSystem& fs, const std::string& path, const std::string& name) {
    FileStatus status;
    std::unique_ptr<File> old;
    if (fs.status(path, status) == 0 && status.type != FileStatus::Type::kLink &&
        fs.open(path, OpenMode::kReadWrite, old) != 0)
      throw io_failure(kErrorOpen, name);
    return std::make_unique<TempFile>(fs, path, name);
  }

  std::string path_;
  std::string name_;
  std::unique_ptr<TempFile> temp_;
  OutFile out_;
  bool closed_ = false;
};

SdfWriter::SdfWriter(FileSystem& fs, const std::string& path, const std::string& name)
    : impl_(std::make_unique<Impl>(fs, path, name)) {}

SdfWriter::~SdfWriter() = default;  // a writer not closed leaves the old file as it was

void SdfWriter::write_line(std::string_view line) { impl_->write_line(line); }

void SdfWriter::close() { impl_->close(); }

}  // namespace platform
