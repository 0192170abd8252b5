#pragma once
// Searching a folder with the rules of Windows' file search.

#include <cstdint>

#include "platform/io_result.h"

namespace platform {

struct DirEntry {
  Text name;            // as the host yields it
  bool isFolder = false;
  int64_t size = 0;     // full 64-bit size, links followed; 0 when it cannot be read
};

// FindFirstFileW / FindNextFileW / FindClose: the pattern is a folder, a separator
// and a mask with "*" and "?" matched without regard to case. Entries come in the
// order the host yields them; "." and ".." are yielded as the host yields them.
class DirSearch {
 public:
  DirSearch() = default;
  ~DirSearch();
  DirSearch(const DirSearch&) = delete;
  DirSearch& operator=(const DirSearch&) = delete;

  // Fails when the folder cannot be read or no entry matches (as "not found").
  IoResult First(TextView pattern, DirEntry& entry);
  bool Next(DirEntry& entry);  // false: no more entries
  void Close();

 private:
  struct Impl;
  Impl* impl_ = nullptr;
};

// Wildcard match with the platform's rules ("*", "?", case-insensitive).
bool MatchesMask(TextView name, TextView mask);

}  // namespace platform
