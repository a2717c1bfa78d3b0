#pragma once
// Fixed-column text in and out: a text file read in pieces that each fill one
// record, and records written as lines of fields side by side.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/file_system.h"

namespace platform {

// Splits a text file into reads: each ends after a line feed or at `limit` bytes;
// trailing CR, LF and 0x1A are stripped in any number and order, and a NUL ends the
// text of its read.
class SdfReader {
 public:
  // A file that cannot be opened, or a folder, is input/output Failure 101 naming `name`.
  SdfReader(FileSystem& fs, const std::string& path, const std::string& name, size_t limit);
  SdfReader(const SdfReader&) = delete;
  SdfReader& operator=(const SdfReader&) = delete;
  ~SdfReader();
  // The text of the next read; false at the end of the file.
  bool next(std::string& text);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The read limit for a table: record length (flag included) + 2 per field + 1023.
size_t sdf_read_limit(size_t record_length, size_t field_count);

// Writes lines ending in CR LF, as raw bytes, into a new file that replaces the one at
// `path` when it is closed: until then, and after any failure, `path` stays as it was.
// The file is on the disk itself before it replaces the old one, so that even a power
// loss leaves the old file or the new one, whole.
class SdfWriter {
 public:
  // A file that cannot be created, or a file there that may not be written, is
  // input/output Failure 101 naming `name`.
  SdfWriter(FileSystem& fs, const std::string& path, const std::string& name);
  SdfWriter(const SdfWriter&) = delete;
  SdfWriter& operator=(const SdfWriter&) = delete;
  ~SdfWriter();  // without close(), nothing is written
  void write_line(std::string_view line);
  // A failed write, or a failure to put the file in place or to sync it, is
  // input/output Failure 102.
  void close();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
