#pragma once
// The pieces of logical paths, for every layer: "\" and "/" both separate.

#include "platform/io_result.h"

namespace platform {

template <typename Char>
constexpr bool IsSeparator(Char c) {
  return c == Char('\\') || c == Char('/');
}

// A file in a folder: the folder, one backslash and the name; a folder that ends
// with a separator already (a drive's root, "C:\") gets no second one, and an empty
// folder gives the name alone.
Text JoinPath(TextView folder, TextView name);

// The folder part of a file's path, up to and including its last separator (or its
// drive colon, "D:" of "D:name"); empty for a bare name.
Text FolderOfFile(TextView path);

}  // namespace platform
