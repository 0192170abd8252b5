#pragma once
// What the Windows implementations of this layer share: UTF-16 conversions, the
// system's error texts, the fault seam and the path pieces they all take apart.
// Not for other callers.
#ifdef _WIN32

#include "platform/windows_api.h"

#include <string>
#include <string_view>

#include "platform/internal.h"

namespace platform::detail {

std::wstring Wide(TextView text);
Text FromWide(std::wstring_view wide);

// The system's text for an error code, without its line break.
Text ErrorText(DWORD code);

// The injected error for `op` on `path` (0: none), also left as the thread's last error.
DWORD Fault(FileOp op, TextView path);

// A logical path holding a NUL names no file: the system would cut it there and
// reach another one.
bool NamesNoFile(TextView path);

// FolderOfFile of a host path ("C:\a\" of "C:\a\b.txt").
std::wstring FolderPart(const std::wstring& path);
// Trailing separators removed, except the one after a drive colon.
std::wstring WithoutTrailingSeparators(std::wstring path);

// Opens what a path names, following links, without reading or writing it.
HANDLE OpenForQuery(const std::wstring& path);

}  // namespace platform::detail

#endif  // _WIN32
