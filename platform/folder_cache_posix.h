#pragma once
// Case-insensitive name lookup in host folders, with the listings of large folders
// kept between calls. Shared by the POSIX implementations of this layer; not for
// other callers.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::detail {

// The entry of the host folder `folder` whose name equals `name` without regard
// to case (the first the host lists when several do); nothing when none does or
// the folder cannot be read. Gives what a fresh reading of the folder gives: a
// kept listing serves only while the folder's identity and change stamp are those
// it was read or last edited with.
std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& name);

// This process's own change to the names in a host folder: begun before the
// change, finished (destroyed) after it. It keeps the folder's kept listing in
// step without a new reading; when someone else changed the folder since the
// listing was last checked, the listing is dropped instead.
class FolderEdit {
 public:
  explicit FolderEdit(std::string folder);
  ~FolderEdit();
  FolderEdit(const FolderEdit&) = delete;
  FolderEdit& operator=(const FolderEdit&) = delete;

  void Added(std::string name);
  void Removed(std::string name);

 private:
  std::string folder_;
  bool tracked_ = false;  // the folder has a kept listing, current when the edit began
  std::vector<std::pair<bool, std::string>> changes_;  // (added, name) in order
};

// How many times a folder has been read for a case-insensitive lookup.
std::size_t FolderReadsForTesting();

}  // namespace platform::detail

