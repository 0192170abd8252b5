#pragma once
// The system ANSI code page, UTF-8 and UTF-16.

#include <string>
#include <string_view>

#include "platform/io_result.h"

namespace platform {

// The system ANSI code page: Windows' own on Windows, the build setting
// LUMORA_ANSI_CODE_PAGE (default 932) elsewhere.
int AnsiCodePage();

// Character that stands for a byte that forms no character of the code page.
inline constexpr char16_t kSubstituteChar = u'\u30FB';

// Decodes the bytes up to the first zero byte. Never fails: a byte that forms no
// character becomes one kSubstituteChar and decoding resumes at the next byte.
Text AnsiToText(std::string_view bytes);
// Appends the decoded text to `out` (for hot loops that reuse one buffer).
void AppendAnsiAsText(std::string_view bytes, Text& out);
// Appends the decoded text as UTF-8: the bytes AppendTextAsUtf8 gives for AnsiToText.
void AppendAnsiAsUtf8(std::string_view bytes, std::string& out);

// Encodes in the ANSI code page. Never fails: a character the code page cannot
// hold becomes "?".
std::string TextToAnsi(TextView text);

// UTF-8 <-> UTF-16, lossless for well-formed input; an unpaired surrogate or a
// malformed byte becomes U+FFFD.
std::string TextToUtf8(TextView text);
void AppendTextAsUtf8(TextView text, std::string& out);  // for hot loops reusing one buffer
Text Utf8ToText(std::string_view utf8);

// The halves of a UTF-16 surrogate pair: a high one followed by a low one is one
// character; either alone is none.
inline constexpr bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline constexpr bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace platform
