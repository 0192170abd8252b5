// The system ANSI code page on Windows. Decoding and encoding go through tables
// taken once from the system, so a byte sequence decodes the same way on every
// host: a byte that forms no character is one substitute character and decoding
// resumes at the next byte (also after a lead byte whose trail byte is invalid);
// a character the code page cannot hold is "?" (never a look-alike).

#include "platform/windows_api.h"

#include <array>
#include <vector>

#include "platform/codepage.h"

namespace platform {
namespace {

constexpr UINT kJapaneseCodePage = 932;

// Decoding tables of a single- or double-byte code page; 0 marks no character.
struct DecodeTable {
  UINT codePage = 0;
  bool usable = false;  // false for code pages with longer sequences (UTF-8, GB18030)
  std::array<bool, 256> lead{};
  std::array<char16_t, 256> single{};
  std::vector<char16_t> pair;  // indexed by lead * 256 + trail

  explicit DecodeTable(UINT cp) : codePage(cp) {
    CPINFO info{};
    usable = GetCPInfo(cp, &info) && info.MaxCharSize <= 2;
    if (!usable) return;
    pair.assign(256 * 256, 0);
    for (int b = 1; b < 256; ++b) {
      lead[b] = IsDBCSLeadByteEx(cp, static_cast<BYTE>(b));
      if (lead[b]) {
        for (int t = 1; t < 256; ++t) pair[b * 256 + t] = DecodeOne({char(b), char(t)}, 2);
      } else {
        single[b] = DecodeOne({char(b), 0}, 1);
      }
    }
    if (cp == kJapaneseCodePage) AddWindowsSingleBytes();
  }

  char16_t DecodeOne(std::array<char, 2> bytes, int length) const {
    wchar_t out[2] = {};
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), length, out, 2);
    return n == 1 ? static_cast<char16_t>(out[0]) : char16_t(0);
  }

  // The single bytes code page 932 gives to private characters on Windows, whatever
  // the system's table says.
  void AddWindowsSingleBytes() {
    single[0x80] = u'\u0080';
    single[0xA0] = u'\uF8F0';
    single[0xFD] = u'\uF8F1';
    single[0xFE] = u'\uF8F2';
    single[0xFF] = u'\uF8F3';
    lead[0x80] = lead[0xA0] = lead[0xFD] = lead[0xFE] = lead[0xFF] = false;
  }
};

const DecodeTable& Table() {
  static const DecodeTable table(GetACP());
  return table;
}

void AppendWithSystem(UINT cp, std::string_view bytes, Text& out) {
  if (bytes.empty()) return;
  int n = MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(n > 0 ? n : 0));
  if (n > 0)
    MultiByteToWideChar(cp, 0, bytes.data(), static_cast<int>(bytes.size()),
                        reinterpret_cast<wchar_t*>(out.data() + at), n);
}

// The bytes of one character, or "?" when the code page cannot hold it.
void AppendEncoded(UINT cp, char16_t c, std::string& out) {
  if (cp == kJapaneseCodePage) {
    switch (c) {
      case u'\u0080': out.push_back('\x80'); return;
      case u'\uF8F0': out.push_back('\xA0'); return;
      case u'\uF8F1': out.push_back('\xFD'); return;
      case u'\uF8F2': out.push_back('\xFE'); return;
      case u'\uF8F3': out.push_back('\xFF'); return;
      default: break;
    }
  }
  wchar_t in = static_cast<wchar_t>(c);
  char bytes[8];
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, &in, 1, bytes, sizeof bytes, "?",
                              &usedDefault);
  if (n <= 0 || usedDefault)
    out.push_back('?');
  else
    out.append(bytes, static_cast<size_t>(n));
}

}  // namespace

int AnsiCodePage() { return static_cast<int>(GetACP()); }

void AppendAnsiAsText(std::string_view bytes, Text& out) {
  size_t end = bytes.find('\0');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  const DecodeTable& table = Table();
  if (!table.usable) {
    if (table.codePage == CP_UTF8)
      out.append(Utf8ToText(bytes));
    else
      AppendWithSystem(table.codePage, bytes, out);
    return;
  }
  out.reserve(out.size() + bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    char16_t c = 0;
    size_t length = 1;
    if (!table.lead[b]) {
      c = table.single[b];
    } else if (i + 1 < bytes.size()) {
      c = table.pair[b * 256 + static_cast<unsigned char>(bytes[i + 1])];
      if (c) length = 2;
    }
    out.push_back(c ? c : kSubstituteChar);
    i += length;
  }
}

// A text of its own per call, not one kept per thread: mingw-w64 frees a thread's
// storage before the destructors of its thread_local objects run, and the form may
// convert on a thread that then ends.
void AppendAnsiAsUtf8(std::string_view bytes, std::string& out) {
  Text text;
  text.reserve(bytes.size());
  AppendAnsiAsText(bytes, text);
  AppendTextAsUtf8(text, out);
}

std::string TextToAnsi(TextView text) {
  UINT cp = GetACP();
  if (cp == CP_UTF8) return TextToUtf8(text);
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) ++i;
      out.push_back('?');
    } else {
      AppendEncoded(cp, c, out);
    }
  }
  return out;
}

}  // namespace platform

