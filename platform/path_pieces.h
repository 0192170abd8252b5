#pragma once
// The pieces of logical paths, for every layer: "\" and "/" both separate.

#include "platform/io_result.h"

namespace platform {

template <typename Char>
constexpr bool IsSeparator(Char c) {
  return c == Char('\\') || c == Char('/');
}

constexpr bool IsDriveLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
// Whether a path begins with a drive: a letter and a colon ("C:", "c:\x").
constexpr bool StartsWithDrive(TextView path) { return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == u':'; }

// Whether two names are one name on Windows, which compares names by their
// upper-case forms.
bool SameNameIgnoringCase(TextView a, TextView b);

// A file in a folder: the folder, one backslash and the name; a folder that ends
// with a separator already (a drive's root, "C:\") gets no second one, and an empty
// folder gives the name alone.
Text JoinPath(TextView folder, TextView name);

// The folder part of a file's path, up to and including its last separator (or its
// drive colon, "D:" of "D:name"); empty for a bare name.
Text FolderOfFile(TextView path);

}  // namespace platform
