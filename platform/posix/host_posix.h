#pragma once
// What the POSIX implementations of this layer share: the pieces of host paths and
// host calls retried after a signal. Not for other callers.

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
