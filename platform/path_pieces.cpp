/*
 * Joins and cuts logical paths by their characters alone, so the results say nothing about whether
 * a file or folder exists.
 */
#include "platform/path_pieces.h"

namespace platform {

Text JoinPath(TextView folder, TextView name) {
  Text path(folder);
  if (!path.empty() && !IsSeparator(path.back())) path.push_back(u'\\');
  path.append(name);
  return path;
}

Text FolderOfFile(TextView path) {
  size_t cut = path.find_last_of(u"\\/");
  if (cut == TextView::npos && path.size() >= 2 && path[1] == u':') cut = 1;
  return cut == TextView::npos ? Text() : Text(path.substr(0, cut + 1));
}

}  // namespace platform
