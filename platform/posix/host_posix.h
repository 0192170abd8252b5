#pragma once
// What the POSIX implementations of this layer share: the pieces of host paths, how
// a lookup reaches them, and host calls retried after a signal. Not for other callers.

#include <fcntl.h>

#include <cerrno>
#include <string>

namespace platform::detail {

// A name in a host folder ("/" + name in the root).
inline std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The folder of an absolute host path, without its slash ("/" for a name in the root).
inline std::string FolderOf(const std::string& host) {
  const size_t slash = host.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : host.substr(0, slash);
}

// A host path as the *at() calls take it.
struct HostAt {
  int folder = AT_FDCWD;
  const char* name = nullptr;
};

// How host paths are reached for a lookup: relative to a folder kept open, or as
// they stand. Given by the lookup session (paths_posix.h) to the resolver and its
// listings (wine_lookup_posix.h, folder_cache_posix.h).
class HostReach {
 public:
  // `host`, an absolute host path, named for one *at() call made before anything
  // else is looked up.
  virtual HostAt At(const std::string& host) const = 0;
  // Calls the operation's pump, if any: for long host calls.
  virtual void BetweenSteps() const = 0;

  // Runs `call(folder, name)` on a host path, from where At names it.
  template <typename Call>
  auto OnHost(const std::string& host, Call call) const {
    const HostAt at = At(host);
    return call(at.folder, at.name);
  }

 protected:
  ~HostReach() = default;
};

// The user's home folder: $HOME, else the user database's.
std::string HomeFolder();

// The last name of a host path.
inline std::string NameOf(const std::string& host) { return host.substr(host.rfind('/') + 1); }

// Runs a host call again while a signal interrupts it (-1 with EINTR).
template <typename Call>
auto Retrying(Call call) {
  decltype(call()) result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace platform::detail
