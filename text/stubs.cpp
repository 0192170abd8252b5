// Placeholder definitions, replaced by the real implementations.
#include "text/text.h"
#include "text/text_files.h"

namespace text {

bool Equal(TextView a, TextView b) { return a == b; }
// Zero is the answer for an absent part, so callers take their not-found path whatever they search
// for.
int Pos(TextView, TextView) { return 0; }
Text Copy(TextView, int, int) { return {}; }
// Handing back the default treats each input as unparsable, even "12".
int32_t StrToIntDef(TextView, int32_t d) { return d; }
Text IntToText(int32_t v) { return platform::Utf8ToText(std::to_string(v)); }
// No padding here: 7 gives "7", not a five-character column.
Text RowNumberText(int32_t v) { return IntToText(v); }
Text FileNumberText(int32_t v) { return IntToText(v); }
Text CharText(char16_t c) { return Text(1, c); }
Text NormalizeFolder(TextView f, bool) { return Text(f); }

FileError::FileError(Text message) : std::runtime_error("file error"), message_(std::move(message)) {}
LegacyLineReader::LegacyLineReader() = default;
LegacyLineReader::~LegacyLineReader() = default;
// Fails before touching a file; ReadLine also returns false, so a read loop ends at once.
bool LegacyLineReader::Open(TextView) { return false; }
bool LegacyLineReader::ReadLine(LegacyLineBuffer&) { return false; }
void LegacyLineReader::Close() {}
bool LegacyLineReader::Refill() { return false; }
// Throws before touching the list, so the caller's lines stay as they were.
void ReadLines(TextView, LineList&) { throw FileError(u"stub"); }
LineList SplitLines(TextView) { return {}; }
void WriteLines(TextView, const LineList&, platform::Replace, platform::Durability) {
  throw FileError(u"stub");
}
std::string EncodeOutputFile(const LineList&) { return {}; }

}  // namespace text
