// Placeholder definitions, replaced module by module by the real implementations.
#include "platform/platform.h"

namespace platform {

DirSearch::~DirSearch() { Close(); }
bool DirSearch::First(TextView, DirEntry&) { return false; }
bool DirSearch::Next(DirEntry&) { return false; }
void DirSearch::Close() {}

}  // namespace platform
