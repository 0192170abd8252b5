#pragma once
// How the POSIX implementations of this layer find logical paths on the host and
// change host folders: one lookup session at a time per thread, over the resolver
// with Wine's rules (wine_lookup_posix.h). Shared by those implementations; not
// for other callers.

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/io_result.h"
#include "platform/posix/host_posix.h"
#include "platform/posix/wine_lookup_posix.h"

namespace platform::detail {

// Everything a lookup keeps, for the length of one operation (a reading, a
// conversion): each drive's mapping, read once; the folders paths are looked up
// below, kept open; the listings of large folders, trusted while the folder's
// stamp is the one this session read or made itself. A session is opened by the
// operation's KeepResolvedFolders (with its pump) or, when none runs, by the call
// that needs one, for that call (then no folder is kept open: one lookup would
// not pay for the opening). Nested scopes join the open session. This process
// changes folders only through the session's changes below, so its own are
// learnt; another program's change is seen by the stamps, at any moment but
// within the one system call of a change of ours. For the UI thread. It reaches
// host paths for its resolver and for the calls above (HostReach): OnHost runs a
// call from the deepest kept folder that holds the path.
class LookupSession final : public HostReach {
 public:
  // ResolvePath.
  std::optional<std::string> Resolve(TextView logical) { return wine_.Resolve(logical); }
  // A drive path ("X:...") with every component taken as written: what Resolve
  // gives whenever that host path exists, found without looking at any folder.
  // Nothing for other paths, a NUL, or a drive without a mapping.
  std::optional<std::string> ExactHost(TextView logical);

  // Runs `call(folder, name)`, an *at() call that returns a negative number on
  // failure, on the path as written and, when that fails, on the path Resolve
  // gives. `result` receives the last call's result (errno as it left it); gives
  // the host path of that call, or nothing (result -1, errno ENOENT) when the
  // path cannot be resolved.
  template <typename Result, typename Call>
  std::optional<std::string> OnPath(TextView logical, Result& result, Call call) {
    if (auto exact = Exact(logical); exact && (result = call(exact->folder, exact->name())) >= 0)
      return std::move(exact->host);
    auto host = Resolve(logical);
    if (!host) return errno = ENOENT, result = -1, std::nullopt;
    result = OnHost(*host, call);
    return host;
  }

  // The resolver's (wine_lookup_posix.h).
  std::optional<std::string> MappedDrive(char letter) { return wine_.MappedDrive(letter); }
  char DriveOf(const std::string& host, std::string& rest) { return wine_.DriveOf(host, rest); }
  std::optional<std::string> DriveRootOf(TextView logical) { return wine_.DriveRootOf(logical); }

  // This process's changes to host folders: each is one system call on full host
  // paths and returns what that call returns (errno as it left it). The listing
  // of a folder changed stays trusted only when the folder's stamp before the
  // call is still the one the session knows; it then takes the change and the
  // stamp after it, else it is read again at its next use.
  // (A file opened with O_TMPFILE changes no name: OnHost opens it.)
  int CreateFile(const std::string& path, int flags, mode_t mode);  // with O_CREAT | O_EXCL: the open file
  int LinkOpenFile(int fd, const std::string& path);  // names an open file, never replacing
  int Link(const std::string& from, const std::string& to);
  int Rename(const std::string& from, const std::string& to, unsigned flags = 0);  // renameat2's flags
  int Unlink(const std::string& path);
  int MakeFolder(const std::string& path);

  // Calls the operation's pump, if any: for long host calls.
  void BetweenSteps() const override;

  LookupSession(std::function<void()> betweenSteps, bool keepFolders);
  ~LookupSession();
  LookupSession(const LookupSession&) = delete;
  LookupSession& operator=(const LookupSession&) = delete;

 private:
  // The path as written, named relative to a kept folder: `folder` and `name()`
  // are for one *at() call before anything else is looked up.
  struct ExactPath {
    std::string host;
    int folder = AT_FDCWD;
    size_t nameAt = 0;
    const char* name() const { return host.c_str() + nameAt; }
  };
  struct OpenFolder {
    std::string host;
    int fd = -1;
    uint64_t lastUse = 0;
  };

  std::optional<ExactPath> Exact(TextView logical, bool keepFolder = true);
  HostAt At(const std::string& host) const;
  int KeptFolder(std::string_view host);
  template <typename Call>
  int Change(const std::string& removed, const std::string& added, Call call);

  std::function<void()> betweenSteps_;
  bool keepFolders_;
  std::vector<OpenFolder> folders_;
  uint64_t uses_ = 0;
  WineLookup wine_{*this};
};

// The thread's open session, or one opened for this scope (and closed with it).
class LookupScope {
 public:
  explicit LookupScope(std::function<void()> betweenSteps = {}, bool keepFolders = false);
  ~LookupScope();
  LookupScope(const LookupScope&) = delete;
  LookupScope& operator=(const LookupScope&) = delete;
  LookupSession* operator->() const { return session_; }
  LookupSession& operator*() const { return *session_; }

 private:
  std::optional<LookupSession> own_;
  LookupSession* session_;
};

}  // namespace platform::detail
