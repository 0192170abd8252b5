// Placeholder definitions, replaced module by module by the real implementations.
#include "platform/platform.h"

namespace platform {

DirSearch::~DirSearch() { Close(); }
bool DirSearch::First(TextView, DirEntry&) { return false; }
bool DirSearch::Next(DirEntry&) { return false; }
void DirSearch::Close() {}
InputFile::~InputFile() { Close(); }
InputFile::InputFile(InputFile&&) noexcept {}
InputFile& InputFile::operator=(InputFile&&) noexcept { return *this; }
IoResult InputFile::Open(TextView, Share) { return {false, 2, u"stub"}; }
int64_t InputFile::Read(void*, size_t) { return -1; }
bool InputFile::IsOpen() const { return false; }
void InputFile::Close() {}
IoResult ReadWholeFile(TextView, Share, std::string&) { return {false, 2, u"stub"}; }
WriteResult WriteFileAtomically(TextView, std::string_view, Replace, Durability) {
  WriteResult r; r.ok = false; r.stage = WriteResult::Create; return r;
}
IoResult CopyFileNoReplace(TextView, TextView) { return {false, 2, u"stub"}; }
void FlushAll() {}

}  // namespace platform
