// Temporary names that say who made them, so that what a killed process left
// behind can be told from what a live one is still writing.
//
// A name is <prefix><host>~<pid>~<six characters>: the writing host's name
// (as gethostname gives it, characters other than letters, digits, '.' and
// '-' replaced by '-') and the writing process's id. Such an entry is a
// leftover only when its host is this one, its process no longer runs, it
// belongs to us and it is more than a minute old (a process on another host
// sharing the folder, or one whose pid we cannot see, is never judged).
#pragma once

#include <string>
#include <string_view>

namespace dos {

// The name up to the six characters that mkstemp and mkdtemp fill in: append
// "XXXXXX" to it.
std::string OwnedTempPrefix(std::string_view prefix);

// Removes the leftovers of `prefix` in `folder`: regular files, and with
// `folders` also folders, with what they hold when all of that is ours
// (files, links, which are never followed, and folders of the same); a folder
// holding anything else stays whole. Nothing else is ever removed. The
// number removed.
int RemoveLeftovers(const std::string& folder, std::string_view prefix, bool folders = false,
                    int minAgeSeconds = 60);

// Writes all of `bytes` to `fd` (a temporary file being filled), going on
// after an interrupted or short write; false at the first that fails.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace dos
