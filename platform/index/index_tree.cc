/*
 * Writes and reads the B+-tree of an index file. TreeWriter takes entries in order into leaf
 * blocks through a BlockBuilder and writes each leaf's first entry as a separator to a temporary
 * file. commit() then has write_branches turn each level's separators into the next level until
 * one block, the root, remains. Last it writes the header into block 0 and publishes the file. On
 * reading, TreeFile checks the header, leaf_for descends from the root, BlockReader decodes one
 * block, and LeafCursor walks the leaves in order.
 */
#include "platform/index/index_tree.h"

#include <algorithm>

#include "platform/core/failure.h"
#include "platform/index/index_format.h"

namespace platform::index_tree {

using namespace index_format;

namespace {

// What a sequential read or write of the index's side files moves at once: a walk
// reads this many bytes of leaves ahead (16 leaves of 4 KiB), the separator files
// are buffered by as much.
constexpr size_t kStreamBytes = size_t{64} << 10;

}  // namespace

int compare_entries(std::string_view a, uint32_t a_recno, std::string_view b, uint32_t b_recno) {
  // Keys compare as unsigned bytes; equal keys are ordered by record number.
  int c = a.compare(b);
  if (c != 0) return c;
  return a_recno < b_recno ? -1 : (a_recno > b_recno ? 1 : 0);
}

// ---- writing ----

bool BlockBuilder::add(std::string_view trimmed_key, uint32_t recno, uint64_t child) {
  entry_.clear();
  // Each block's first entry ignores the key before, so that a block decodes on its own.
  append_entry(entry_, count_ == 0 ? std::string_view() : std::string_view(previous_), trimmed_key, recno,
               branch_ ? std::optional<uint64_t>(child) : std::nullopt);
  // The size is known only after encoding, since it depends on the shared prefix. A refused entry
  // leaves body_ and count_ as they were.
  if (count_ > 0 && kBlockCountSize + body_.size() + entry_.size() > block_size_) return false;
  body_ += entry_;
  previous_.assign(trimmed_key);
  ++count_;
  return true;
}

void BlockBuilder::write_to(OutFile& out) {
  char count[kBlockCountSize];
  put_u32(count, count_);
  out.write(std::string_view(count, kBlockCountSize));
  out.write(body_);
  // Zero bytes pad the block to its full size. previous_ is left as it is, since a count of 0
  // makes add() ignore it.
  padding_.assign(block_size_ - kBlockCountSize - body_.size(), '\0');
  out.write(padding_);
  body_.clear();
  count_ = 0;
}

namespace {

// A level's first keys go through a file of their own, so that a tree of any size is
// written in bounded memory.
void write_separator(OutFile& out, std::string& scratch, std::string_view key, uint32_t recno,
                     uint64_t child) {
  scratch.clear();
  append_separator(scratch, key, recno, child);
  out.write(scratch);
}

}  // namespace

TreeWriter::TreeWriter(FileSystem& fs, const std::string& path, const IndexKey& spec, size_t buffer_size)
    : fs_(fs),
      path_(path),
      spec_(spec),
      block_size_(block_size_for(spec.key_length)),
      buffer_size_(buffer_size),
      temp_(fs, path, path),
      out_(temp_.file(), path, buffer_size),
      leaf_(block_size_, false) {
  // The expression must fit in block 0 after the fixed fields, as decode_header requires on
  // reading.
  if (spec.expression.size() > block_size_ - kExpressionAt)
    throw database_failure("Key expression too long;" + spec.expression);
  // Block 0 is held as zeros; commit() writes the real header over it.
  out_.write(std::string(block_size_, '\0'));
  separators_ = std::make_unique<TempFile>(fs_, path, path);
  separators_out_ = std::make_unique<OutFile>(separators_->file(), path, std::min(buffer_size, kStreamBytes));
}

void TreeWriter::add(std::string_view trimmed_key, uint32_t recno) {
  // A full leaf is written out; the retry always fits, being the first entry of a new block.
  if (!leaf_.add(trimmed_key, recno, 0)) {
    leaf_.write_to(out_);
    ++blocks_;
    leaf_.add(trimmed_key, recno, 0);
  }
  // A count of 1 marks the first entry of the current leaf; blocks_ is the number that leaf will
  // get when written. Example: before any leaf is written, blocks_ is 1, so the first leaf is
  // block 1.
  if (leaf_.count() == 1) {
    std::string scratch;
    write_separator(*separators_out_, scratch, trimmed_key, recno, blocks_);
  }
  ++entry_count_;
}

void TreeWriter::write_branches() {
  BlockBuilder branch(block_size_, true);
  std::string key;
  std::string scratch;
  // Called only from commit() after the last leaf, so blocks_ - 1 counts the leaves, block 0 being
  // the header.
  uint64_t level_count = blocks_ - 1;  // the leaves
  while (level_count > 1) {
    separators_out_->flush();
    // The separators just written are flushed and become the input, and a fresh file takes the
    // next level's.
    auto source = std::move(separators_);
    InFile in(source->file(), path_, std::min(buffer_size_, kStreamBytes));
    separators_ = std::make_unique<TempFile>(fs_, path_, path_);
    separators_out_ = std::make_unique<OutFile>(separators_->file(), path_, std::min(buffer_size_, kStreamBytes));
    uint64_t first_block = blocks_;
    for (uint64_t i = 0; i < level_count; ++i) {
      uint32_t recno = 0;
      uint64_t child = 0;
      read_separator(in, key, recno, child);
      if (!branch.add(key, recno, child)) {
        branch.write_to(out_);
        ++blocks_;
        branch.add(key, recno, child);
      }
      if (branch.count() == 1) write_separator(*separators_out_, scratch, key, recno, blocks_);
    }
    // The level's last block always holds at least one entry, since level_count was above 1.
    branch.write_to(out_);
    ++blocks_;
    ++height_;
    // Example: 40 leaves with 20 separators to a branch block give 2 blocks, then one root, and
    // height 3.
    level_count = blocks_ - first_block;
  }
}

void TreeWriter::commit() {
  uint64_t leaf_count = 0;
  uint64_t root = 0;
  // With no entries no block is written: root 0 and height 0, as header_fits expects.
  if (leaf_.count() > 0) {
    leaf_.write_to(out_);
    ++blocks_;
    leaf_count = blocks_ - 1;
    height_ = 1;
    write_branches();
    root = blocks_ - 1;
  }
  // The separator files are closed and dropped before the index is published.
  separators_out_.reset();
  separators_.reset();
  out_.write_at(0, encode_header({spec_, block_size_, entry_count_, leaf_count, root, height_}));
  if (temp_.publish(path_)->close() != 0) throw io_failure(kErrorReadWrite, path_);
}

// ---- reading ----

TreeFile::TreeFile(FileSystem& fs, const std::string& path) : path_(path) {
  FileStatus status;
  // A file that cannot be opened is an I/O failure, not corruption.
  if (fs.open(path, OpenMode::kRead, file_) != 0 || file_->status(status) != 0) throw io_failure(kErrorOpen, path);
  if (status.type != FileStatus::Type::kRegular) corrupt();
  char fixed[kExpressionAt];
  uint32_t expression_length = 0;
  // A file too short for the fixed fields is corrupt.
  if (read_at(*file_, 0, fixed, sizeof fixed, path_) != sizeof fixed) corrupt();
  if (!decode_header(std::string_view(fixed, sizeof fixed), header_, expression_length)) corrupt();
  std::string& expression = header_.spec.expression;
  expression.resize(expression_length);
  if (read_at(*file_, kExpressionAt, expression.data(), expression_length, path_) != expression_length) corrupt();
  // Checked last, against the size read from the file status.
  if (!header_fits(header_, status.size)) corrupt();
}

void TreeFile::corrupt() const {
  throw database_failure("Index file corrupt;file '" + path_ + "'");
}

void TreeFile::read_blocks(uint64_t first, uint64_t count, std::string& out) {
  out.resize(count * header_.block_size);
  if (read_at(*file_, first * header_.block_size, out.data(), out.size(), path_) != out.size()) corrupt();
}

uint64_t TreeFile::leaf_for(std::string_view padded_key, uint32_t recno) {
  // An empty index has no leaf.
  if (header_.root == 0) return 0;
  uint64_t block = header_.root;
  BlockReader reader;
  for (uint32_t level = header_.height; level > 1; --level) {
    read_blocks(block, 1, branch_);
    reader.start(*this, branch_.data(), true);
    uint64_t child = 0;
    while (reader.next()) {
      // The first entry's child is always taken; after that, the loop stops at the first entry not
      // below the target. Example: separators a→2, m→3, t→4 and target "p" give 3.
      if (child != 0 && compare_entries(reader.key(), reader.recno(), padded_key, recno) >= 0) break;
      child = reader.child();
    }
    // Children were written before their parents, and the lowest branch level
    // points at leaves only: so a descent always ends, on a leaf.
    bool leaf_level = level == 2;
    // A child has a smaller block number than its parent, so each step goes down; a number at or
    // above the current block is corrupt.
    if (child == 0 || child >= block || (leaf_level != (child <= header_.leaf_count))) corrupt();
    block = child;
  }
  return block;
}

void BlockReader::start(const TreeFile& file, const char* block, bool branch) {
  file_ = &file;
  const Header& h = file.header();
  left_ = get_u32(block);
  p_ = block + kBlockCountSize;
  end_ = block + h.block_size;
  branch_ = branch;
  // The key starts as all blanks with a stored length of 0, so the first entry may share no
  // prefix.
  key_.assign(static_cast<size_t>(h.spec.key_length), ' ');
  trimmed_length_ = 0;
  // Every written block holds at least one entry, so an empty one is corrupt.
  if (left_ == 0) file.corrupt();
}

bool BlockReader::next() {
  if (left_ == 0) return false;
  --left_;
  // Damage throws, so next() returns false only when the entries are used up.
  if (!read_block_entry(p_, end_, key_, trimmed_length_, recno_, branch_ ? &child_ : nullptr)) file_->corrupt();
  return true;
}

void LeafCursor::start(uint64_t leaf) {
  const Header& h = file_->header();
  valid_ = false;
  leaf_ = leaf;
  // Leaf 0 or one past the last leaves the cursor invalid, which ends a walk.
  if (leaf == 0 || leaf > h.leaf_count) return;
  // A leaf already in the chunk is not read again.
  if (leaf < chunk_first_ || leaf >= chunk_first_ + chunk_count_) {
    // Sequential walks read ahead; a block of 4 KiB gives 16 leaves a read.
    uint64_t ahead = std::max<uint64_t>(1, kStreamBytes / h.block_size);
    // Example: 4096-byte blocks give 16 leaves a read; starting at leaf 17 of 20, only 4 are read.
    uint64_t count = std::min(ahead, h.leaf_count - leaf + 1);
    chunk_count_ = 0;  // a read that fails leaves no leaf in the chunk
    file_->read_blocks(leaf, count, chunk_);
    chunk_first_ = leaf;
    chunk_count_ = count;
  }
  reader_.start(*file_, chunk_.data() + (leaf - chunk_first_) * h.block_size, false);
  valid_ = reader_.next();
}

void LeafCursor::first() { start(file_->header().leaf_count > 0 ? 1 : 0); }

void LeafCursor::lower_bound(std::string_view padded_key, uint32_t recno) {
  // The leaf found may hold only entries below the target; advance() then moves on into the next
  // leaf.
  start(file_->leaf_for(padded_key, recno));
  while (valid_ && compare_entries(key(), this->recno(), padded_key, recno) < 0) advance();
}

void LeafCursor::advance() {
  if (!valid_) return;
  if (reader_.next()) return;
  // Past a leaf's last entry the walk goes to the next leaf; past the last leaf it ends.
  start(leaf_ + 1);
}

}  // namespace platform::index_tree
