// The configured directories as texts that names are joined onto.
#pragma once

#include <string>
#include <string_view>

namespace core {

// The root of a mounted drive ("E:\"). DOS's find-first finds no entry for
// it, yet it is a directory like any other: as AnimDir or ShellDir it is usable.
bool IsDriveRoot(std::string_view dir);
// A directory setting that can be used: an existing path (the exact-text
// existence test) or a drive root.
bool DirUsable(std::string_view dir);
// The directory, a backslash and the name; a drive root already ends in its
// backslash, so it gets no second one ("E:\A.GL", not "E:\\A.GL").
std::string InDir(std::string_view dir, std::string_view name);

}  // namespace core
