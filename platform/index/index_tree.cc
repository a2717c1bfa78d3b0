#include "platform/index/index_tree.h"

#include <algorithm>
#include <cstring>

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
  int c = a.compare(b);
  if (c != 0) return c;
  return a_recno < b_recno ? -1 : (a_recno > b_recno ? 1 : 0);
}

// ---- writing ----

bool BlockBuilder::add(std::string_view trimmed_key, uint32_t recno, uint64_t child) {
  size_t shared = count_ == 0 ? 0 : shared_prefix(previous_, trimmed_key);
  entry_.clear();
  append_varint(entry_, shared);
  append_varint(entry_, trimmed_key.size() - shared);
  entry_.append(trimmed_key.substr(shared));
  append_varint(entry_, recno);
  if (branch_) append_varint(entry_, child);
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
  padding_.assign(block_size_ - kBlockCountSize - body_.size(), '\0');
  out.write(padding_);
  body_.clear();
  count_ = 0;
}

namespace {

// A level's first keys go through a file of their own, so that a tree of any size is
// written in bounded memory: varint length, key, varint recno, varint child.
void write_separator(OutFile& out, std::string& scratch, std::string_view key, uint32_t recno,
                     uint64_t child) {
  scratch.clear();
  append_varint(scratch, key.size());
  scratch.append(key);
  append_varint(scratch, recno);
  append_varint(scratch, child);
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
  if (spec.expression.size() > block_size_ - kExpressionAt)
    throw Failure(ErrorKind::kRunTime, kErrorDatabase, "Key expression too long;" + spec.expression);
  out_.write(std::string(block_size_, '\0'));
  separators_ = std::make_unique<TempFile>(fs_, path, path);
  separators_out_ = std::make_unique<OutFile>(separators_->file(), path, std::min(buffer_size, kStreamBytes));
}

void TreeWriter::add(std::string_view trimmed_key, uint32_t recno) {
  if (!leaf_.add(trimmed_key, recno, 0)) {
    leaf_.write_to(out_);
    ++blocks_;
    leaf_.add(trimmed_key, recno, 0);
  }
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
  uint64_t level_count = blocks_ - 1;  // the leaves
  while (level_count > 1) {
    separators_out_->flush();
    auto source = std::move(separators_);
    InFile in(source->file(), path_, std::min(buffer_size_, kStreamBytes));
    separators_ = std::make_unique<TempFile>(fs_, path_, path_);
    separators_out_ = std::make_unique<OutFile>(separators_->file(), path_, std::min(buffer_size_, kStreamBytes));
    uint64_t first_block = blocks_;
    for (uint64_t i = 0; i < level_count; ++i) {
      key.resize(in.varint());
      in.read(key.data(), key.size());
      auto recno = static_cast<uint32_t>(in.varint());
      uint64_t child = in.varint();
      if (!branch.add(key, recno, child)) {
        branch.write_to(out_);
        ++blocks_;
        branch.add(key, recno, child);
      }
      if (branch.count() == 1) write_separator(*separators_out_, scratch, key, recno, blocks_);
    }
    branch.write_to(out_);
    ++blocks_;
    ++height_;
    level_count = blocks_ - first_block;
  }
}

void TreeWriter::commit() {
  uint64_t leaf_count = 0;
  uint64_t root = 0;
  if (leaf_.count() > 0) {
    leaf_.write_to(out_);
    ++blocks_;
    leaf_count = blocks_ - 1;
    height_ = 1;
    write_branches();
    root = blocks_ - 1;
  }
  separators_out_.reset();
  separators_.reset();
  std::string header(block_size_, '\0');
  std::memcpy(header.data() + kMagicAt, kMagic, sizeof kMagic);
  put_u32(header.data() + kVersionAt, kVersion);
  put_u32(header.data() + kBlockSizeAt, block_size_);
  header[kKeyTypeAt] = spec_.type == KeyType::kNumeric ? 1 : 0;
  put_u32(header.data() + kKeyLengthAt, static_cast<uint32_t>(spec_.key_length));
  put_u64(header.data() + kEntryCountAt, entry_count_);
  put_u64(header.data() + kLeafCountAt, leaf_count);
  put_u64(header.data() + kRootAt, root);
  put_u32(header.data() + kHeightAt, height_);
  put_u32(header.data() + kExpressionLengthAt, static_cast<uint32_t>(spec_.expression.size()));
  std::memcpy(header.data() + kExpressionAt, spec_.expression.data(), spec_.expression.size());
  out_.write_at(0, header);
  if (temp_.publish(path_)->close() != 0) throw io_failure(kErrorReadWrite, path_);
}

// ---- reading ----

TreeFile::TreeFile(FileSystem& fs, const std::string& path) : path_(path) {
  FileStatus status;
  if (fs.open(path, OpenMode::kRead, file_) != 0 || file_->status(status) != 0) throw io_failure(kErrorOpen, path);
  if (status.type != FileStatus::Type::kRegular) corrupt();
  char fixed[kExpressionAt];
  if (read_at(*file_, 0, fixed, sizeof fixed, path_) != sizeof fixed) corrupt();
  if (std::memcmp(fixed + kMagicAt, kMagic, sizeof kMagic) != 0 || get_u32(fixed + kVersionAt) != kVersion) corrupt();
  Header& h = header_;
  h.block_size = get_u32(fixed + kBlockSizeAt);
  if (h.block_size < kMinBlockSize || h.block_size > kMaxBlockSize || (h.block_size & (h.block_size - 1)) != 0)
    corrupt();
  auto type = static_cast<unsigned char>(fixed[kKeyTypeAt]);
  uint32_t key_length = get_u32(fixed + kKeyLengthAt);
  if (type > 1 || key_length < 1 || key_length > static_cast<uint32_t>(kMaxKeyLength)) corrupt();
  h.spec.type = type == 1 ? KeyType::kNumeric : KeyType::kCharacter;
  h.spec.key_length = static_cast<int>(key_length);
  if (h.spec.type == KeyType::kNumeric && h.spec.key_length != kNumericKeyLength) corrupt();
  if (block_size_for(h.spec.key_length) > h.block_size) corrupt();
  h.entry_count = get_u64(fixed + kEntryCountAt);
  h.leaf_count = get_u64(fixed + kLeafCountAt);
  h.root = get_u64(fixed + kRootAt);
  h.height = get_u32(fixed + kHeightAt);
  uint32_t expression_length = get_u32(fixed + kExpressionLengthAt);
  if (expression_length > h.block_size - kExpressionAt) corrupt();
  h.spec.expression.resize(expression_length);
  if (read_at(*file_, kExpressionAt, h.spec.expression.data(), expression_length, path_) != expression_length) corrupt();

  uint64_t size = status.size;
  if (size % h.block_size != 0) corrupt();
  uint64_t blocks = size / h.block_size;
  if (h.root == 0) {
    if (h.entry_count != 0 || h.leaf_count != 0 || h.height != 0 || blocks != 1) corrupt();
  } else {
    bool shape = h.root + 1 == blocks && h.leaf_count >= 1 && h.leaf_count <= h.root && h.height >= 1 &&
                 h.height <= 64 && h.entry_count >= h.leaf_count && (h.height == 1) == (h.root == h.leaf_count);
    if (!shape) corrupt();
  }
}

void TreeFile::corrupt() const {
  throw Failure(ErrorKind::kRunTime, kErrorDatabase, "Index file corrupt;file '" + path_ + "'");
}

void TreeFile::read_blocks(uint64_t first, uint64_t count, std::string& out) {
  out.resize(count * header_.block_size);
  if (read_at(*file_, first * header_.block_size, out.data(), out.size(), path_) != out.size()) corrupt();
}

uint64_t TreeFile::leaf_for(std::string_view padded_key, uint32_t recno) {
  if (header_.root == 0) return 0;
  uint64_t block = header_.root;
  BlockReader reader;
  for (uint32_t level = header_.height; level > 1; --level) {
    read_blocks(block, 1, branch_);
    reader.start(*this, branch_.data(), true);
    uint64_t child = 0;
    while (reader.next()) {
      if (child != 0 && compare_entries(reader.key(), reader.recno(), padded_key, recno) >= 0) break;
      child = reader.child();
    }
    // Children were written before their parents, and the lowest branch level
    // points at leaves only: so a descent always ends, on a leaf.
    bool leaf_level = level == 2;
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
  key_.assign(static_cast<size_t>(h.spec.key_length), ' ');
  trimmed_length_ = 0;
  if (left_ == 0) file.corrupt();
}

bool BlockReader::next() {
  if (left_ == 0) return false;
  --left_;
  uint64_t shared = 0;
  uint64_t suffix = 0;
  uint64_t recno = 0;
  if (!read_varint(p_, end_, shared) || !read_varint(p_, end_, suffix)) file_->corrupt();
  if (shared > trimmed_length_ || suffix > key_.size() - shared || suffix > static_cast<uint64_t>(end_ - p_))
    file_->corrupt();
  std::memcpy(key_.data() + shared, p_, suffix);
  p_ += suffix;
  size_t length = shared + suffix;
  if (length < trimmed_length_) std::memset(key_.data() + length, ' ', trimmed_length_ - length);
  trimmed_length_ = length;
  if (!read_varint(p_, end_, recno) || recno == 0 || recno > UINT32_MAX) file_->corrupt();
  recno_ = static_cast<uint32_t>(recno);
  if (branch_ && !read_varint(p_, end_, child_)) file_->corrupt();
  return true;
}

void LeafCursor::start(uint64_t leaf) {
  const Header& h = file_->header();
  valid_ = false;
  leaf_ = leaf;
  if (leaf == 0 || leaf > h.leaf_count) return;
  if (leaf < chunk_first_ || leaf >= chunk_first_ + chunk_count_) {
    // Sequential walks read ahead; a block of 4 KiB gives 16 leaves a read.
    uint64_t ahead = std::max<uint64_t>(1, kStreamBytes / h.block_size);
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
  start(file_->leaf_for(padded_key, recno));
  while (valid_ && compare_entries(key(), this->recno(), padded_key, recno) < 0) advance();
}

void LeafCursor::advance() {
  if (!valid_) return;
  if (reader_.next()) return;
  start(leaf_ + 1);
}

}  // namespace platform::index_tree
