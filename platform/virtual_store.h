#pragma once
// The files of the legacy program where that program itself sees them. The
// legacy program has no manifest: when it writes below a Program Files folder
// without administrator rights, Windows puts the file (and any folder it creates
// there) into the user's VirtualStore, %LOCALAPPDATA%\VirtualStore\Program Files\…,
// and gives that copy back whenever the program reads the path. This program has
// a manifest and is never redirected, so it asks here for the copy the legacy
// program would read. Nothing is ever written to the VirtualStore.

#include <optional>
#include <vector>

#include "platform/io_result.h"

namespace platform {

// The user's local (not roaming) application-data folder, without a trailing
// backslash; empty when the host has none. Windows: FOLDERID_LocalAppData. POSIX:
// C:\users\<login>\AppData\Local of the prefix when drive C: is mapped.
Text LocalAppDataFolder();

// The real Program Files folders, without a trailing backslash. Windows:
// FOLDERID_ProgramFiles and FOLDERID_ProgramFilesX86. POSIX: Wine's
// C:\Program Files and C:\Program Files (x86).
const std::vector<Text>& ProgramFilesFolders();

// Where Windows keeps the legacy program's copy of `path`: the local
// application-data folder, "\VirtualStore", then the full path after its drive,
// when the path is a Program Files folder or lies in one (whole names, matched
// without regard to case, after "/", "." and ".." are resolved). Nothing for any
// other path, or without a local application-data folder. Says nothing about
// whether anything is there.
std::optional<Text> VirtualStoreTwin(TextView path);

// The file the legacy program reads at `path`: its VirtualStore twin when a file
// is there, else `path` itself.
Text LegacyProgramFile(TextView path);

// The folder the legacy program sees at `path`: `path` itself when it exists as a
// folder (FolderExists), else its VirtualStore twin when that exists as one; the
// program sees both merged. Nothing when neither does.
std::optional<Text> LegacyProgramFolder(TextView path, bool followLinks = true);

}  // namespace platform
