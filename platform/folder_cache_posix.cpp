// Listings of large host folders, kept so that resolving a name that does not
// exist yet costs one stat of its folder instead of a reading of the folder.
// A kept listing serves only while the folder's device, inode, modification and
// change times are those it was read or last edited with; the process's own
// changes edit it in place (FolderEdit). One UI thread uses it.

#include "platform/folder_cache_posix.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "platform/platform.h"

namespace platform::detail {

namespace {

// Folders with at most this many entries are read on every lookup: cheap enough,
// and a reading that walks thousands of small folders keeps nothing.
constexpr std::size_t kSmallFolder = 64;
// Large folders kept at most; the least recently used one goes first.
constexpr std::size_t kFoldersKept = 16;

std::size_t folderReads = 0;

struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{}, changed{};

  bool operator==(const Stamp& other) const {
    return device == other.device && inode == other.inode &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
};

std::optional<Stamp> StampOf(const std::string& folder) {
  struct stat info;
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return Stamp{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

Text Folded(std::string_view name) {
  Text folded = Utf8ToText(name);
  for (char16_t& c : folded) c = FoldCase(c);
  return folded;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool Exists(const std::string& host) {
  struct stat info;
  return lstat(host.c_str(), &info) == 0;
}

// The names of one folder by their folded form; names that fold alike keep the
// order the host listed them in.
class Listing {
 public:
  void Add(std::string name, Text folded) {
    std::vector<std::string>& alike = names_[std::move(folded)];
    if (std::find(alike.begin(), alike.end(), name) == alike.end()) alike.push_back(std::move(name));
  }
  void Add(std::string name) {
    Text folded = Folded(name);
    Add(std::move(name), std::move(folded));
  }
  void Remove(const std::string& name) {
    const auto found = names_.find(Folded(name));
    if (found == names_.end()) return;
    std::erase(found->second, name);
    if (found->second.empty()) names_.erase(found);
  }
  const std::string* Find(const Text& folded) const {
    const auto found = names_.find(folded);
    return found == names_.end() ? nullptr : &found->second.front();
  }

  Stamp stamp;
  uint64_t lastUse = 0;

 private:
  std::unordered_map<Text, std::vector<std::string>> names_;
};

class FolderCache {
 public:
  std::optional<std::string> Find(const std::string& folder, const std::string& name) {
    const Text wanted = Folded(name);
    if (Listing* listing = Current(folder)) {
      const std::string* real = listing->Find(wanted);
      if (!real) return std::nullopt;
      if (Exists(Join(folder, *real))) return *real;
      listings_.erase(folder);
    }
    return ReadAndFind(folder, wanted);
  }

  // The kept listing of `folder` when its stamp is still the folder's; a stale
  // one is dropped.
  Listing* Current(const std::string& folder) {
    const auto kept = listings_.find(folder);
    if (kept == listings_.end()) return nullptr;
    if (StampOf(folder) != kept->second.stamp) {
      listings_.erase(kept);
      return nullptr;
    }
    kept->second.lastUse = ++uses_;
    return &kept->second;
  }

  Listing* Kept(const std::string& folder) {
    const auto kept = listings_.find(folder);
    return kept == listings_.end() ? nullptr : &kept->second;
  }

  void Drop(const std::string& folder) { listings_.erase(folder); }

 private:
  std::optional<std::string> ReadAndFind(const std::string& folder, const Text& wanted) {
    const std::optional<Stamp> stamp = StampOf(folder);
    DIR* dir = opendir(folder.c_str());
    if (!dir) return std::nullopt;
    ++folderReads;
    std::vector<std::pair<std::string, Text>> entries;
    std::optional<std::string> found;
    while (const dirent* entry = readdir(dir)) {
      Text folded = Folded(entry->d_name);
      if (!found && folded == wanted) found = entry->d_name;
      entries.emplace_back(entry->d_name, std::move(folded));
    }
    closedir(dir);
    if (stamp && entries.size() > kSmallFolder) Keep(folder, *stamp, entries);
    return found;
  }

  void Keep(const std::string& folder, const Stamp& stamp, std::vector<std::pair<std::string, Text>>& entries) {
    if (listings_.size() >= kFoldersKept) EvictLeastRecentlyUsed();
    Listing& listing = listings_[folder];
    listing.stamp = stamp;
    listing.lastUse = ++uses_;
    for (auto& [name, folded] : entries) listing.Add(std::move(name), std::move(folded));
  }

  void EvictLeastRecentlyUsed() {
    const auto oldest = std::min_element(listings_.begin(), listings_.end(), [](const auto& a, const auto& b) {
      return a.second.lastUse < b.second.lastUse;
    });
    if (oldest != listings_.end()) listings_.erase(oldest);
  }

  std::unordered_map<std::string, Listing> listings_;
  uint64_t uses_ = 0;
};

FolderCache& Cache() {
  static FolderCache cache;
  return cache;
}

}  // namespace

std::optional<std::string> FindIgnoringCase(const std::string& folder, const std::string& name) {
  return Cache().Find(folder, name);
}

FolderEdit::FolderEdit(std::string folder) : folder_(std::move(folder)) {
  tracked_ = Cache().Current(folder_) != nullptr;
}

FolderEdit::~FolderEdit() {
  if (!tracked_ || changes_.empty()) return;
  Listing* listing = Cache().Kept(folder_);
  const std::optional<Stamp> stamp = StampOf(folder_);
  if (!listing || !stamp) {
    Cache().Drop(folder_);
    return;
  }
  for (auto& [added, name] : changes_) {
    if (added)
      listing->Add(std::move(name));
    else
      listing->Remove(name);
  }
  listing->stamp = *stamp;
}

void FolderEdit::Added(std::string name) {
  if (tracked_) changes_.emplace_back(true, std::move(name));
}

void FolderEdit::Removed(std::string name) {
  if (tracked_) changes_.emplace_back(false, std::move(name));
}

std::size_t FolderReadsForTesting() { return folderReads; }

}  // namespace platform::detail

