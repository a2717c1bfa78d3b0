/*
 * Encodes and decodes the byte forms the header declares: prefix-compressed entries for blocks and
 * sort runs, whole-key separators, and the header block. Writers append varints and bytes to a
 * string. Block entries are read from memory, and every length is checked against the block end
 * and the key buffer, with false on damage. Run and separator readers take their input as written
 * and read from an InFile. decode_header checks the fixed fields alone, and header_fits then
 * checks them against the file size, so the two are called in that order.
 */
#include "platform/index/index_format.h"

#include <algorithm>

namespace platform::index_format {

void append_entry(std::string& out, std::string_view previous, std::string_view trimmed_key, uint32_t recno,
                  std::optional<uint64_t> child) {
  // The shared prefix with the key before: with `previous` empty it is 0, so the first entry
  // stores its whole key. Example: previous "apple", key "apply" gives shared 4, suffix length 1,
  // suffix "y".
  size_t shared = shared_prefix(previous, trimmed_key);
  append_varint(out, shared);
  append_varint(out, trimmed_key.size() - shared);
  out.append(trimmed_key.substr(shared));
  append_varint(out, recno);
  if (child) append_varint(out, *child);
}

// Runs are this program's own temporary files, written just before: they are read
// without the checks a block gets.
void read_run_entry(InFile& in, std::string& trimmed_key, uint32_t& recno) {
  uint64_t shared = in.varint();
  uint64_t suffix = in.varint();
  // Keeps the first `shared` bytes of the key before, clamped to its length, and grows it by the
  // suffix, which is then read into the tail. Example: "apple", shared 4, suffix 1 gives size 5,
  // with 'y' read at offset 4.
  trimmed_key.resize(std::min<uint64_t>(shared, trimmed_key.size()) + suffix);
  in.read(trimmed_key.data() + (trimmed_key.size() - suffix), suffix);
  recno = static_cast<uint32_t>(in.varint());
}

bool read_block_entry(const char*& p, const char* end, std::string& padded_key, size_t& trimmed_length,
                      uint32_t& recno, uint64_t* child) {
  uint64_t shared = 0;
  uint64_t suffix = 0;
  uint64_t number = 0;
  if (!read_varint(p, end, shared) || !read_varint(p, end, suffix)) return false;
  // A prefix can share no more than the key before stored, the suffix must fit in the padded
  // buffer after it, and it must not run past the block end.
  if (shared > trimmed_length || suffix > padded_key.size() - shared || suffix > static_cast<uint64_t>(end - p))
    return false;
  std::memcpy(padded_key.data() + shared, p, suffix);
  p += suffix;
  size_t length = shared + suffix;
  // Bytes the key before stored beyond the new length go back to blanks; bytes past the old
  // trimmed length are blanks already. Example: old length 6, shared 2, suffix 1 gives length 3,
  // and bytes 3 to 5 are blanked.
  if (length < trimmed_length) std::memset(padded_key.data() + length, ' ', trimmed_length - length);
  trimmed_length = length;
  // Record number 0 is refused, as is any value wider than 32 bits.
  if (!read_varint(p, end, number) || number == 0 || number > UINT32_MAX) return false;
  recno = static_cast<uint32_t>(number);
  // A leaf entry ends after its record number.
  return child == nullptr || read_varint(p, end, *child);
}

void append_separator(std::string& out, std::string_view trimmed_key, uint32_t recno, uint64_t child) {
  // The whole trimmed key is stored, since each separator is read on its own without a key before
  // it.
  append_varint(out, trimmed_key.size());
  out.append(trimmed_key);
  append_varint(out, recno);
  append_varint(out, child);
}

void read_separator(InFile& in, std::string& trimmed_key, uint32_t& recno, uint64_t& child) {
  trimmed_key.resize(in.varint());
  in.read(trimmed_key.data(), trimmed_key.size());
  recno = static_cast<uint32_t>(in.varint());
  child = in.varint();
}

std::string encode_header(const Header& header) {
  // The block starts as zeros, so the bytes after the key type and everything after the expression
  // stay zero.
  std::string block(header.block_size, '\0');
  char* at = block.data();
  const IndexKey& spec = header.spec;
  std::memcpy(at + kMagicAt, kMagic, sizeof kMagic);
  put_u32(at + kVersionAt, kVersion);
  put_u32(at + kBlockSizeAt, header.block_size);
  at[kKeyTypeAt] = spec.type == KeyType::kNumeric ? 1 : 0;
  put_u32(at + kKeyLengthAt, static_cast<uint32_t>(spec.key_length));
  put_u64(at + kEntryCountAt, header.entry_count);
  put_u64(at + kLeafCountAt, header.leaf_count);
  put_u64(at + kRootAt, header.root);
  put_u32(at + kHeightAt, header.height);
  put_u32(at + kExpressionLengthAt, static_cast<uint32_t>(spec.expression.size()));
  std::memcpy(at + kExpressionAt, spec.expression.data(), spec.expression.size());
  return block;
}

bool decode_header(std::string_view fixed, Header& h, uint32_t& expression_length) {
  // `fixed` must hold every byte before the expression.
  if (fixed.size() < kExpressionAt) return false;
  const char* at = fixed.data();
  if (std::memcmp(at + kMagicAt, kMagic, sizeof kMagic) != 0 || get_u32(at + kVersionAt) != kVersion) return false;
  h.block_size = get_u32(at + kBlockSizeAt);
  // A power of two has one bit set, so x & (x - 1) is zero only then. Example: 4096 & 4095 is 0,
  // while 6144 & 6143 is not.
  if (h.block_size < kMinBlockSize || h.block_size > kMaxBlockSize || (h.block_size & (h.block_size - 1)) != 0)
    return false;
  auto type = static_cast<unsigned char>(at[kKeyTypeAt]);
  uint32_t key_length = get_u32(at + kKeyLengthAt);
  if (type > 1 || key_length < 1 || key_length > static_cast<uint32_t>(kMaxKeyLength)) return false;
  h.spec.type = type == 1 ? KeyType::kNumeric : KeyType::kCharacter;
  h.spec.key_length = static_cast<int>(key_length);
  if (h.spec.type == KeyType::kNumeric && h.spec.key_length != kNumericKeyLength) return false;
  // The block must be at least as large as a writer would choose for this key length, so that
  // eight entries of the longest key fit.
  if (block_size_for(h.spec.key_length) > h.block_size) return false;
  h.entry_count = get_u64(at + kEntryCountAt);
  h.leaf_count = get_u64(at + kLeafCountAt);
  h.root = get_u64(at + kRootAt);
  h.height = get_u32(at + kHeightAt);
  expression_length = get_u32(at + kExpressionLengthAt);
  // The expression must fit in block 0 after the fixed fields.
  return expression_length <= h.block_size - kExpressionAt;
}

bool header_fits(const Header& h, uint64_t file_size) {
  // The file must be a whole number of blocks.
  if (file_size % h.block_size != 0) return false;
  uint64_t blocks = file_size / h.block_size;
  // An empty index is the header block alone.
  if (h.root == 0) return h.entry_count == 0 && h.leaf_count == 0 && h.height == 0 && blocks == 1;
  // The root is the last block. Leaves are blocks 1 to leaf_count, so there are no more of them
  // than the root's number. Height 1 holds exactly when the root is the only leaf. Example: 3
  // leaves and one branch give blocks 0 to 4, root 4, height 2.
  return h.root + 1 == blocks && h.leaf_count >= 1 && h.leaf_count <= h.root && h.height >= 1 && h.height <= 64 &&
         h.entry_count >= h.leaf_count && (h.height == 1) == (h.root == h.leaf_count);
}

}  // namespace platform::index_format
