// Placeholder definitions, replaced module by module by the real implementations.
#include "platform/platform.h"

namespace platform {

int AnsiCodePage() { return LUMORA_ANSI_CODE_PAGE; }
Text AnsiToText(std::string_view bytes) { Text t; AppendAnsiAsText(bytes, t); return t; }
void AppendAnsiAsText(std::string_view bytes, Text& out) {
  for (char c : bytes) { if (!c) break; out.push_back(static_cast<unsigned char>(c)); }
}
std::string TextToAnsi(TextView text) {
  std::string s;
  for (char16_t c : text) s.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  return s;
}
std::string TextToUtf8(TextView text) { return TextToAnsi(text); }
Text Utf8ToText(std::string_view utf8) { return AnsiToText(utf8); }
std::optional<HostPath> ResolvePath(TextView) { return std::nullopt; }
Text LogicalPath(const HostPath&) { return {}; }
bool FolderExists(TextView, bool) { return false; }
bool FileExists(TextView, bool) { return false; }
bool CreateFolders(TextView) { return false; }
bool SetCurrentFolder(TextView) { return false; }
Text AppDataFolder() { return {}; }
std::optional<HostPath> ShellOpenTarget(TextView) { return std::nullopt; }
DirSearch::~DirSearch() { Close(); }
bool DirSearch::First(TextView, DirEntry&) { return false; }
bool DirSearch::Next(DirEntry&) { return false; }
void DirSearch::Close() {}
bool MatchesMask(TextView, TextView) { return false; }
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
LocalTime Now() { return {}; }
void SetClockForTesting(std::function<LocalTime()>) {}
void SetFaultHookForTesting(FaultHook) {}
int ErrorNoSpace() { return 28; }
int ErrorAccessDenied() { return 13; }
int ErrorSharingViolation() { return 16; }
int ErrorNotFound() { return 2; }

}  // namespace platform
