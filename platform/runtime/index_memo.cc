#include "platform/runtime/index_memo.h"

#include <sys/stat.h>

namespace platform {

bool IndexMemo::state_of(const std::string& path, FileState& state) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  state.id = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  state.size = static_cast<int64_t>(st.st_size);
  state.modified_ns = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
  return true;
}

void IndexMemo::remember(const std::string& index_path, const IndexKey& spec, const DbfTable& table) {
  Built built{spec, {}, table.changes(), {}};
  bool known = state_of(table.path(), built.table) && built.table.id == table.file_id() &&
               table.file_id() != change_counts::FileId{} && state_of(index_path, built.index);
  if (known) {
    built_[index_path] = built;
  } else {
    built_.erase(index_path);
  }
}

bool IndexMemo::current(const std::string& index_path, const IndexKey& spec, const DbfTable& table) const {
  auto it = built_.find(index_path);
  if (it == built_.end()) return false;
  const Built& built = it->second;
  FileState table_now, index_now;
  return built.spec == spec && built.table.id == table.file_id() && built.table_changes == table.changes() &&
         state_of(table.path(), table_now) && table_now == built.table && state_of(index_path, index_now) &&
         index_now == built.index;
}

}  // namespace platform
