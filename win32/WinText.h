#pragma once
// The system's text values (UTF-16 code units) as the Win32 API takes them. On
// Windows wchar_t is the same 16-bit unit, so these are views, not conversions.

#include <string>

#include "platform/io_result.h"

namespace win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 text is UTF-16");

inline const wchar_t* Wide(const platform::Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

inline platform::Text FromWide(const wchar_t* text, size_t length) {
  return platform::Text(reinterpret_cast<const char16_t*>(text), length);
}

inline platform::Text FromWide(const std::wstring& text) { return FromWide(text.data(), text.size()); }

inline std::wstring ToWide(platform::TextView text) {
  return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

}  // namespace win32
