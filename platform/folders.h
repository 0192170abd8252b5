#pragma once
// Whether files and folders exist, and the folders this layer makes and names.

#include <optional>

#include "platform/io_result.h"
#include "platform/paths.h"

namespace platform {

// A folder exists when its attributes can be read and carry the folder attribute;
// a query that fails for another reason than a missing path or an invalid name
// (for instance access denied) also counts as an existing folder.
// followLinks: a link counts only when its target is a folder that can be opened;
// otherwise a link that carries the folder attribute counts without being followed.
bool FolderExists(TextView path, bool followLinks = true);
// A file exists when the path names something that is not a folder.
// followLinks: a link counts only when its target exists.
bool FileExists(TextView path, bool followLinks = true);
// Whether anything at the path takes its name: a file, a folder, a link (a dangling
// one included).
bool NameTaken(TextView path);

// With every missing parent; succeeds when the folder exists afterwards. A folder
// another program holds (one being removed) is waited for (platform/held_files.h).
IoResult CreateFolders(TextView path);
IoResult SetCurrentFolder(TextView path);  // the process's current folder
// The roaming application-data folder, without trailing backslash; empty on failure.
// POSIX: C:\users\<login>\AppData\Roaming when drive C: is mapped, else the
// logical form of $XDG_DATA_HOME or ~/.local/share.
Text AppDataFolder();
// The host folder a logical folder names, for the desktop's file manager.
std::optional<HostPath> ShellOpenTarget(TextView folder);

}  // namespace platform
