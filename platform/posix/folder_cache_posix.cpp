// Listings of large host folders, kept by the resolver. A kept listing serves
// only while the folder's device, inode, modification and change times are those
// it was read with, or those this process's own change left when the folder had
// the listing's stamp right before it: a change of another program's at any other
// moment (while a writer pumps between the pieces of a file, say) sends the next
// lookup back to the folder.

#include "platform/posix/folder_cache_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/codepage.h"
#include "platform/internal.h"
#include "platform/open_table.h"
#include "platform/path_pieces.h"
#include "platform/posix/host_posix.h"

namespace platform::detail {

namespace {

// Folders with at most this many entries are read on every lookup: cheap enough,
// and a reading that walks thousands of small folders keeps nothing.
constexpr std::size_t kSmallFolder = 64;
// Names read between two calls of the caller's pump.
constexpr std::size_t kNamesBetweenSteps = 4096;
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

std::optional<Stamp> StampOf(const HostReach& reach, const std::string& folder) {
  struct stat info;
  if (reach.OnHost(folder, [&](int at, const char* name) { return fstatat(at, name, &info, 0); }) != 0 ||
      !S_ISDIR(info.st_mode))
    return std::nullopt;
  return Stamp{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

// The hash of a name's folded form (Windows' rule for names that differ only in case).
uint64_t FoldedHash(std::string_view name) {
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the folded UTF-16 units
  auto mix = [&hash](char16_t c) { hash = (hash ^ FoldCase(c)) * 1099511628211ull; };
  size_t ascii = 0;
  for (; ascii < name.size() && static_cast<unsigned char>(name[ascii]) < 0x80; ++ascii) mix(name[ascii]);
  if (ascii < name.size())
    for (char16_t c : Utf8ToText(name.substr(ascii))) mix(c);
  return hash;
}

bool FoldAlike(std::string_view a, std::string_view b) { return SameNameIgnoringCase(Utf8ToText(a), Utf8ToText(b)); }

}  // namespace

// One folder's names as read: the hashes of their folded forms, 8 bytes a name, so
// a folder of 100,000 names costs under 2 MB. A hash that is not there proves the
// name absent; one that is there sends the lookup back to the folder, which tells
// the real name in the host's order. The names this process added since are kept
// whole, so they are found without a reading.
class FolderListings::Listing {
 public:
  explicit Listing(size_t names) : hashes_(names) {}

  // A name read from the folder.
  void AddRead(uint64_t hash) { hashes_.Add(Key(hash)); }
  // A name this process put there.
  void AddOwn(std::string name) {
    const uint64_t hash = FoldedHash(name);
    own_.emplace(hash, std::move(name));
  }
  void Remove(const std::string& name) {
    const auto [first, last] = own_.equal_range(FoldedHash(name));
    for (auto it = first; it != last; ++it)
      if (it->second == name) return void(own_.erase(it));
  }

  // What the listing knows of a name: absent, the real name this process gave it,
  // or that only the folder can tell.
  enum class Answer { Absent, Own, AskTheFolder };
  Answer Find(std::string_view wanted, const std::string*& own) const {
    const uint64_t hash = FoldedHash(wanted);
    if (Holds(hash)) return Answer::AskTheFolder;
    const auto [first, last] = own_.equal_range(hash);
    for (auto it = first; it != last; ++it)
      if (FoldAlike(it->second, wanted)) return own = &it->second, Answer::Own;
    return Answer::Absent;
  }

  Stamp stamp;
  uint64_t lastUse = 0;

 private:
  // A hash as the table keeps it: never 0, which marks a free slot.
  static uint64_t Key(uint64_t hash) { return hash == 0 ? 1 : hash; }
  struct Itself {
    size_t operator()(uint64_t key) const { return static_cast<size_t>(key); }
  };
  bool Holds(uint64_t hash) const {
    const uint64_t key = Key(hash);
    return hashes_.Find(key, [key](uint64_t held) { return held == key; }) != 0;
  }

  OpenTable<uint64_t, Itself> hashes_;
  std::unordered_multimap<uint64_t, std::string> own_;
};

// ---------------------------------------------------------------- FolderListings

FolderListings::FolderListings(const HostReach& reach) : reach_(reach) {}
FolderListings::~FolderListings() = default;

std::optional<std::string> FolderListings::FindIgnoringCase(const std::string& folder, const std::string& name) {
  if (Listing* listing = Current(folder)) {
    const std::string* own = nullptr;
    switch (listing->Find(name, own)) {
      case Listing::Answer::Absent: return std::nullopt;
      case Listing::Answer::Own: {
        struct stat info;
        auto status = [&](int at, const char* path) { return fstatat(at, path, &info, AT_SYMLINK_NOFOLLOW); };
        if (reach_.OnHost(Join(folder, *own), status) == 0) return *own;
        break;
      }
      case Listing::Answer::AskTheFolder: break;
    }
    listings_.erase(folder);
  }
  return ReadAndFind(folder, name);
}

void FolderListings::BeforeChange(const std::string& folder) { Current(folder); }

void FolderListings::AfterChange(const std::string& folder, const std::string& removed, const std::string& added) {
  const auto kept = listings_.find(folder);
  if (kept == listings_.end()) return;
  const std::optional<Stamp> stamp = StampOf(reach_, folder);
  if (!stamp) return void(listings_.erase(kept));
  if (!removed.empty()) kept->second->Remove(removed);
  if (!added.empty()) kept->second->AddOwn(added);
  kept->second->stamp = *stamp;
}

// The kept listing of `folder` when its stamp is still the folder's; a stale one
// is dropped.
FolderListings::Listing* FolderListings::Current(const std::string& folder) {
  const auto kept = listings_.find(folder);
  if (kept == listings_.end()) return nullptr;
  if (StampOf(reach_, folder) != kept->second->stamp) {
    listings_.erase(kept);
    return nullptr;
  }
  kept->second->lastUse = ++uses_;
  return kept->second.get();
}

std::optional<std::string> FolderListings::ReadAndFind(const std::string& folder, const std::string& name) {
  const std::optional<Stamp> stamp = StampOf(reach_, folder);
  const int fd = reach_.OnHost(
      folder, [](int at, const char* path) { return openat(at, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  DIR* dir = fd < 0 ? nullptr : fdopendir(fd);
  if (!dir) {
    if (fd >= 0) close(fd);
    return std::nullopt;
  }
  ++folderReads;
  const uint64_t wanted = FoldedHash(name);
  std::vector<uint64_t> hashes;
  std::optional<std::string> found;
  while (const dirent* entry = readdir(dir)) {
    const uint64_t hash = FoldedHash(entry->d_name);
    if (!found && hash == wanted && FoldAlike(entry->d_name, name)) found = entry->d_name;
    hashes.push_back(hash);
    if (hashes.size() % kNamesBetweenSteps == 0) reach_.BetweenSteps();
  }
  closedir(dir);
  if (!stamp || hashes.size() <= kSmallFolder) return found;
  if (listings_.size() >= kFoldersKept) EvictLeastRecentlyUsed();
  auto listing = std::make_unique<Listing>(hashes.size());
  listing->stamp = *stamp;
  listing->lastUse = ++uses_;
  for (uint64_t hash : hashes) listing->AddRead(hash);
  listings_[folder] = std::move(listing);
  return found;
}

void FolderListings::EvictLeastRecentlyUsed() {
  const auto oldest = std::min_element(listings_.begin(), listings_.end(), [](const auto& a, const auto& b) {
    return a.second->lastUse < b.second->lastUse;
  });
  if (oldest != listings_.end()) listings_.erase(oldest);
}

std::size_t FolderReadsForTesting() { return folderReads; }

}  // namespace platform::detail
