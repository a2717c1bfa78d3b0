#include "platform/tables/sdf_text.h"

#include <algorithm>

#include "platform/core/failure.h"
#include "platform/core/file_io.h"

namespace platform {
namespace {

constexpr size_t kBufferBytes = 1 << 20;

bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\x1A'; }

}  // namespace

class SdfReader::Impl {
 public:
  Impl(const std::string& path, const std::string& name, size_t limit)
      : in_(path, name, kBufferBytes), limit_(std::max<size_t>(limit, 1)) {}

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
  InFile in_;
  size_t limit_;
};

SdfReader::SdfReader(const std::string& path, const std::string& name, size_t limit)
    : impl_(std::make_unique<Impl>(path, name, limit)) {}

SdfReader::~SdfReader() = default;

bool SdfReader::next(std::string& text) { return impl_->next(text); }

size_t sdf_read_limit(size_t record_length, size_t field_count) { return record_length + 2 * field_count + 1023; }

class SdfWriter::Impl {
 public:
  Impl(const std::string& path, const std::string& name) : name_(name), out_(path, name, kBufferBytes) {}

  void write_line(std::string_view line) {
    if (closed_) throw io_failure(kErrorWrite, name_);
    out_.write(line);
    out_.write("\r\n");
  }

  void close() {
    if (closed_) return;
    closed_ = true;
    out_.finish();
  }

 private:
  std::string name_;
  OutFile out_;
  bool closed_ = false;
};

SdfWriter::SdfWriter(const std::string& path, const std::string& name)
    : impl_(std::make_unique<Impl>(path, name)) {}

SdfWriter::~SdfWriter() {
  try {
    impl_->close();
  } catch (...) {
    // Swallowed: callers that care call close() first.
  }
}

void SdfWriter::write_line(std::string_view line) { impl_->write_line(line); }

void SdfWriter::close() { impl_->close(); }

}  // namespace platform
