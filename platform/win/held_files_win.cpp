// Which failures on Windows mean that another program holds a file for now.
//
// A file another program has open without sharing delete (a scanner, an indexer)
// cannot be renamed or removed: Windows says "sharing violation". When it is the
// target that a rename would replace, Windows says only "access denied", as it does
// for a file about to be deleted (its last handle not yet closed) and for a file
// or folder the user may not change at all. Those are told apart by opening each
// file involved for deletion, sharing everything: that open meets the other
// program's handle (sharing violation) or the pending deletion (NT status
// STATUS_DELETE_PENDING behind "access denied"), and otherwise succeeds or is
// denied for good. A locked range (LockFileEx) gives "lock violation".

#include "platform/win/host_win.h"

namespace platform {

namespace {

constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);

// The NT status behind the calling thread's last failure.
LONG LastNtStatus() {
  using Getter = LONG(WINAPI*)();
  static const auto get =
      reinterpret_cast<Getter>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus"));
  return get ? get() : 0;
}

enum class Hold { None, OpenWithoutSharingDelete, DeletePending };

// What keeps others from renaming, replacing or removing `path` now.
Hold HoldOn(TextView path) {
  HANDLE h = CreateFileW(detail::Wide(path).c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    CloseHandle(h);
    return Hold::None;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION) return Hold::OpenWithoutSharingDelete;
  if (error == ERROR_ACCESS_DENIED && LastNtStatus() == kStatusDeletePending) return Hold::DeletePending;
  return Hold::None;
}

}  // namespace

std::optional<IoResult> detail::HeldFailure(const IoResult& failure, std::initializer_list<TextView> involved) {
  switch (static_cast<DWORD>(failure.code)) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return failure;
    case ERROR_ACCESS_DENIED:
      for (TextView path : involved) {
        if (path.empty()) continue;
        switch (HoldOn(path)) {
          case Hold::OpenWithoutSharingDelete: return Failure(ERROR_SHARING_VIOLATION);
          case Hold::DeletePending: return Failure(ERROR_DELETE_PENDING);
          case Hold::None: break;
        }
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

IoResult detail::InterruptedFailure() { return Failure(ERROR_CANCELLED); }

}  // namespace platform
