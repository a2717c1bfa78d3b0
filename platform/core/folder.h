#pragma once
// Files of a folder by name, with names matched regardless of letter case. A name may
// carry a folder part; only its last component is matched that way.

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/file_system.h"

namespace platform::folder {

// The existing file that `name` means: the exact spelling when it exists, else the
// first case-insensitive match in byte order; nullopt when there is none. A link
// counts as a file; a folder does not.
std::optional<std::string> find(FileSystem& fs, const std::string& name);

bool exists(FileSystem& fs, const std::string& name);

// Where a new file called `name` goes: the name it replaces when one matches
// regardless of case, else `name` itself.
std::string create_path(FileSystem& fs, const std::string& name);

// `name` with `extension` (".dbf") added when its last component has no extension.
std::string with_default_extension(const std::string& name, std::string_view extension);

// The folder part of `name`: "" for the current folder, else up to and including the
// last '/'.
std::string parent(const std::string& name);

// The last component without its extension: "sub/Words.DBF" gives "Words".
std::string stem(const std::string& name);

}  // namespace platform::folder
