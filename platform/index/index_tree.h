#pragma once
// The B+-tree inside an index file: written bottom-up from entries that arrive in key
// order (leaves first, then each branch level), and read by one descent from the root.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/index/index_format.h"
#include "platform/index/index_key.h"
#include "platform/core/file_io.h"
#include "platform/core/file_system.h"
#include "platform/core/temp_file.h"

namespace platform::index_tree {

using index_format::Header;

// One block's entries in order, each key stored without its trailing blanks and less
// the prefix it shares with the key before it; zero bytes fill the block out.
class BlockBuilder {
 public:
  BlockBuilder(uint32_t block_size, bool branch) : block_size_(block_size), branch_(branch) {}
  // False when the entry does not fit; the first entry of a block always fits.
  bool add(std::string_view trimmed_key, uint32_t recno, uint64_t child);
  uint32_t count() const { return count_; }
  void write_to(OutFile& out);  // the whole block, then empty again

 private:
  uint32_t block_size_;
  bool branch_;
  uint32_t count_ = 0;
  std::string body_;
  std::string previous_;
  std::string entry_;
  std::string padding_;
};

// Writes a new index file into a temporary file beside `path`; commit() puts it in
// place of `path` in one step. An uncommitted writer leaves no file behind.
class TreeWriter {
 public:
  TreeWriter(FileSystem& fs, const std::string& path, const IndexKey& spec, size_t buffer_size);
  void add(std::string_view trimmed_key, uint32_t recno);  // in index order
  void commit();

 private:
  void write_branches();
  FileSystem& fs_;
  std::string path_;
  IndexKey spec_;
  uint32_t block_size_;
  size_t buffer_size_;
  TempFile temp_;
  OutFile out_;
  BlockBuilder leaf_;
  uint64_t blocks_ = 1;  // the header's block comes first
  uint64_t entry_count_ = 0;
  uint32_t height_ = 0;
  std::unique_ptr<TempFile> separators_;
  std::unique_ptr<OutFile> separators_out_;
};

// An open index file: its header, and block reads for the cursor.
class TreeFile {
 public:
  // Reads and checks the header; a foreign or damaged file is a Failure.
  TreeFile(FileSystem& fs, const std::string& path);
  TreeFile(const TreeFile&) = delete;
  TreeFile& operator=(const TreeFile&) = delete;

  const Header& header() const { return header_; }
  const std::string& path() const { return path_; }
  // The leaf where the first entry not below (key, recno) is, or from whose end the
  // next leaf begins with it; 0 for an empty index. One block read per level.
  uint64_t leaf_for(std::string_view padded_key, uint32_t recno);
  void read_blocks(uint64_t first, uint64_t count, std::string& out);
  [[noreturn]] void corrupt() const;

 private:
  std::string path_;
  std::unique_ptr<File> file_;
  Header header_;
  std::string branch_;
};

// Decodes the entries of one block in order.
class BlockReader {
 public:
  void start(const TreeFile& file, const char* block, bool branch);
  bool next();  // false after the last entry
  std::string_view key() const { return key_; }
  uint32_t recno() const { return recno_; }
  uint64_t child() const { return child_; }

 private:
  const TreeFile* file_ = nullptr;
  const char* p_ = nullptr;
  const char* end_ = nullptr;
  uint32_t left_ = 0;
  bool branch_ = false;
  std::string key_;
  size_t trimmed_length_ = 0;
  uint32_t recno_ = 0;
  uint64_t child_ = 0;
};

// Walks the leaves in order; reads several leaves at a time.
class LeafCursor {
 public:
  explicit LeafCursor(TreeFile& file) : file_(&file) {}
  void first();
  void lower_bound(std::string_view padded_key, uint32_t recno);  // the first entry not below
  void advance();
  bool valid() const { return valid_; }
  std::string_view key() const { return reader_.key(); }
  uint32_t recno() const { return reader_.recno(); }

 private:
  void start(uint64_t leaf);
  TreeFile* file_;
  std::string chunk_;
  uint64_t chunk_first_ = 0;
  uint64_t chunk_count_ = 0;
  uint64_t leaf_ = 0;
  BlockReader reader_;
  bool valid_ = false;
};

// Order of entries: the padded keys as unsigned bytes, then the record number.
int compare_entries(std::string_view a, uint32_t a_recno, std::string_view b, uint32_t b_recno);

}  // namespace platform::index_tree
