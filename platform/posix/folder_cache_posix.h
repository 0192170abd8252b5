#pragma once
// The listings of large host folders that the resolver keeps for a lookup
// session, so that resolving a name that does not exist yet costs one stat of its
// folder instead of a reading of the folder. Owned by the resolver
// (wine_lookup_posix.h); not for other callers.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/posix/host_posix.h"

namespace platform::detail {

class FolderListings {
 public:
  // Folders are reached through `reach`, whose pump is called during a long reading.
  explicit FolderListings(const HostReach& reach);
  ~FolderListings();
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;

  // The entry of the host folder `folder` whose name equals `name` without regard
  // to case (the first the host lists when several do); nothing when none does or
  // the folder cannot be read. Gives what a fresh reading of the folder gives: a
  // kept listing serves only while the folder's identity and change stamp are
  // those it was read with or those this process's own changes left.
  std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& name);

  // Around one system call of this process that changes the names in `folder`:
  // before it, a listing whose stamp is no longer the folder's is dropped (someone
  // else changed the folder); after it succeeded, a listing still kept takes the
  // change (an empty name: none) and the stamp the folder has now.
  void BeforeChange(const std::string& folder);
  void AfterChange(const std::string& folder, const std::string& removed, const std::string& added);

 private:
  class Listing;
  Listing* Current(const std::string& folder);
  std::optional<std::string> ReadAndFind(const std::string& folder, const std::string& name);
  void EvictLeastRecentlyUsed();

  const HostReach& reach_;
  std::unordered_map<std::string, std::unique_ptr<Listing>> listings_;
  uint64_t uses_ = 0;
};

}  // namespace platform::detail
