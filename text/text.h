#pragma once
// Text values and the operations on them that the rest of the system uses.
// Comparisons are exact and case-sensitive, nothing is trimmed, positions count from 1.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codepage.h"

namespace text {

using platform::Text;
using platform::TextView;
using LineList = std::vector<Text>;  // in file order, or the order lines were appended

// ASCII/UTF-8 literal to a text value (for code that holds UTF-8 literals).
inline Text FromUtf8(std::string_view utf8) { return platform::Utf8ToText(utf8); }
inline std::string ToUtf8(TextView t) { return platform::TextToUtf8(t); }

bool Equal(TextView a, TextView b);
// 1-based position of the first occurrence of `part`; 0 when absent or either is empty.
int Pos(TextView part, TextView text);
// `count` characters from 1-based `start`; see the rules in text.cpp.
Text Copy(TextView text, int start, int count);
// Whole number from text with a default: leading blanks, sign, decimal in the 32-bit
// range, or "$", "x", "X", "0x", "0X" and one to eight hex digits as a 32-bit pattern.
int32_t StrToIntDef(TextView text, int32_t defaultValue);
Text IntToText(int32_t value);           // "%i"
Text RowNumberText(int32_t value);       // "%5d"
Text FileNumberText(int32_t value);      // "%05d"
Text CharText(char16_t c);               // one-character text

// The folder with a trailing backslash added (addSeparator) or one removed;
// fewer than two characters gives "\" in either mode.
Text NormalizeFolder(TextView folder, bool addSeparator);

}  // namespace text
