// Operations on text values. Positions count UTF-16 code units from 1.
#include "text/text.h"

#include <cstdio>
#include <limits>
#include <optional>

namespace text {

namespace {

// Widens byte by byte, which is right only for ASCII; a multi-byte character would be split into
// wrong code units.
Text AsciiToText(const char* ascii) {
  Text out;
  for (; *ascii; ++ascii) out.push_back(static_cast<char16_t>(*ascii));
  return out;
}

// `format` must consume exactly one int. The longest plain value, "-2147483648", needs 12 bytes
// with its terminator, so the buffer has room.
Text Formatted(const char* format, int32_t value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, format, static_cast<int>(value));
  return AsciiToText(digits);
}

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Length of a hexadecimal prefix ("$", "x", "X", "0x", "0X") at the start, or 0.
size_t HexPrefixLength(TextView s) {
  if (s.empty()) return 0;
  if (s[0] == u'$' || s[0] == u'x' || s[0] == u'X') return 1;
  if (s.size() >= 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) return 2;
  return 0;
}

// One to eight hex digits, in full, as a 32-bit pattern.
std::optional<uint32_t> ParseHexPattern(TextView digits) {
  // A prefix alone, such as "$", is rejected here. Eight digits fill 32 bits, so the shift below
  // loses none.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  uint32_t value = 0;
  for (char16_t c : digits) {
    int d = HexDigitValue(c);
    if (d < 0) return std::nullopt;
    value = value << 4 | static_cast<uint32_t>(d);
  }
  return value;
}

// Decimal digits, in full; the magnitude is capped just above the 32-bit range.
std::optional<int64_t> ParseDecimalMagnitude(TextView digits) {
  if (digits.empty()) return std::nullopt;
  constexpr int64_t kCap = int64_t{1} << 32;
  int64_t value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
    // Capping keeps the next multiplication from overflowing while still failing the caller's
    // range check. The loop goes on, so a later non-digit is still found.
    if (value > kCap) value = kCap;
  }
  return value;
}

}  // namespace

bool Equal(TextView a, TextView b) { return a == b; }

int Pos(TextView part, TextView text) {
  // Without this test, find would report an empty part at the start and give 1.
  if (part.empty() || text.empty()) return 0;
  size_t at = text.find(part);
  return at == TextView::npos ? 0 : static_cast<int>(at) + 1;
}

Text Copy(TextView text, int start, int count) {
  const int64_t length = static_cast<int64_t>(text.size());
  // Also keeps substr from throwing on a start past the end.
  if (count < 1 || start > length) return {};
  // A low start moves to 1 without shortening the count: Copy("abc", -1, 2) gives "ab".
  const int64_t from = start < 1 ? 1 : start;
  return Text(text.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count)));
}

// A sign before a hexadecimal prefix negates the 32-bit pattern ("-$1" is -1).
int32_t StrToIntDef(TextView text, int32_t defaultValue) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  // Takes one sign only; "+-5" or "- 5" then fails as digits and gives the default.
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  TextView rest = text.substr(i);

  if (size_t prefix = HexPrefixLength(rest)) {
    auto pattern = ParseHexPattern(rest.substr(prefix));
    if (!pattern) return defaultValue;
    // Unsigned subtraction wraps, so "-$FFFFFFFF" gives 1.
    uint32_t bits = negative ? 0u - *pattern : *pattern;
    return static_cast<int32_t>(bits);
  }
  auto magnitude = ParseDecimalMagnitude(rest);
  if (!magnitude) return defaultValue;
  // Negating in 64 bits lets "-2147483648" pass, while "2147483648" gives the default.
  int64_t value = negative ? -*magnitude : *magnitude;
  if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    return defaultValue;
  return static_cast<int32_t>(value);
}

Text IntToText(int32_t value) { return Formatted("%i", value); }
// "%5d" without the C library's formatting: it is made for every row of a reading.
Text RowNumberText(int32_t value) {
  if (value < 0) return Formatted("%5d", value);
  char16_t digits[10];
  size_t count = 0;
  do {
    digits[count++] = static_cast<char16_t>(u'0' + value % 10);
    value /= 10;
  } while (value > 0);
  Text text(count < 5 ? 5 - count : 0, u' ');
  while (count > 0) text.push_back(digits[--count]);
  return text;
}
Text FileNumberText(int32_t value) { return Formatted("%05d", value); }
Text CharText(char16_t c) { return Text(1, c); }

Text NormalizeFolder(TextView folder, bool addSeparator) {
  if (folder.size() < 2) return Text(1, u'\\');
  const bool endsWithSeparator = folder.back() == u'\\';
  if (addSeparator) return endsWithSeparator ? Text(folder) : Text(folder) + u'\\';
  // Drops a single separator, so "C:\" becomes "C:".
  return endsWithSeparator ? Text(folder.substr(0, folder.size() - 1)) : Text(folder);
}

}  // namespace text
