// The ANSI code page on POSIX hosts: glibc's iconv with the Windows table of the
// configured code page, independent of the process locale.

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

constexpr const char* kUtf16 = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

std::string IconvName(int codePage) {
  if (codePage == 932) return "CP932";
  if (codePage == 65001) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// One pair of converters per thread, opened on first use and kept.
class Converters {
 public:
  Converters()
      : decoder_(iconv_open(kUtf16, IconvName(AnsiCodePage()).c_str())),
        encoder_(iconv_open(IconvName(AnsiCodePage()).c_str(), kUtf16)) {}
  ~Converters() {
    if (decoder_ != kNoConverter) iconv_close(decoder_);
    if (encoder_ != kNoConverter) iconv_close(encoder_);
  }
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;

  iconv_t Decoder() { return Reset(decoder_); }
  iconv_t Encoder() { return Reset(encoder_); }

 private:
  static iconv_t Reset(iconv_t cd) {
    if (cd != kNoConverter) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }
  iconv_t decoder_;
  iconv_t encoder_;
};

Converters& ThreadConverters() {
  thread_local Converters converters;
  return converters;
}

// Single bytes of code page 932 that glibc rejects and Windows maps into the
// private use area (or onto U+0080); 0 for every other byte.
char16_t WindowsOnlyByte(unsigned char byte) {
  if (AnsiCodePage() != 932) return 0;
  switch (byte) {
    case 0x80: return u'\u0080';
    case 0xA0: return u'\uF8F0';
    case 0xFD: return u'\uF8F1';
    case 0xFE: return u'\uF8F2';
    case 0xFF: return u'\uF8F3';
    default: return 0;
  }
}

char WindowsOnlyChar(char16_t c) {
  if (AnsiCodePage() != 932) return 0;
  switch (c) {
    case u'\u0080': return '\x80';
    case u'\uF8F0': return '\xA0';
    case u'\uF8F1': return '\xFD';
    case u'\uF8F2': return '\xFE';
    case u'\uF8F3': return '\xFF';
    default: return 0;
  }
}

size_t AsciiRun(const char* data, size_t size) {
  size_t i = 0;
  while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

// Decodes bytes that start with a non-ASCII byte; a byte that starts no character
// becomes one substitute and decoding resumes at the next byte.
void DecodeSlow(std::string_view bytes, Text& out) {
  iconv_t cd = ThreadConverters().Decoder();
  const size_t start = out.size();
  if (cd == kNoConverter) {
    for (unsigned char b : bytes) out.push_back(b);
    return;
  }
  size_t written = 0;
  out.resize(start + bytes.size() + 8);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (true) {
    char* outBase = reinterpret_cast<char*>(out.data() + start + written);
    char* outPtr = outBase;
    size_t outLeft = (out.size() - start - written) * sizeof(char16_t);
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    written += static_cast<size_t>(outPtr - outBase) / sizeof(char16_t);
    if (result != static_cast<size_t>(-1)) break;
    if (error == E2BIG || start + written == out.size()) {
      out.resize(out.size() + inLeft + 8);
      continue;
    }
    const char16_t special = WindowsOnlyByte(static_cast<unsigned char>(*in));
    out[start + written++] = special ? special : kSubstituteChar;
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(start + written);
}

// The byte that stands for the character at `pos`; steps past it (a surrogate
// pair counts as one character).
char ReplacementAt(TextView text, size_t& pos) {
  const char16_t c = text[pos];
  const char special = WindowsOnlyChar(c);
  const bool pair = c >= 0xD800 && c <= 0xDBFF && pos + 1 < text.size() &&
                    text[pos + 1] >= 0xDC00 && text[pos + 1] <= 0xDFFF;
  pos += pair ? 2 : 1;
  return special ? special : '?';
}

// Encodes text that starts with a non-ASCII character; a character the code page
// cannot hold becomes "?".
void EncodeSlow(TextView text, std::string& out) {
  iconv_t cd = ThreadConverters().Encoder();
  const size_t start = out.size();
  size_t written = 0;
  size_t pos = 0;
  out.resize(start + text.size() * 2 + 8);
  while (pos < text.size()) {
    if (cd == kNoConverter) {
      out.resize(start + written);
      for (; pos < text.size(); ++pos) out.push_back(text[pos] < 0x100 ? char(text[pos]) : '?');
      return;
    }
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data() + pos));
    size_t inLeft = (text.size() - pos) * sizeof(char16_t);
    char* outBase = out.data() + start + written;
    char* outPtr = outBase;
    size_t outLeft = out.size() - start - written;
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    const int error = errno;
    written += static_cast<size_t>(outPtr - outBase);
    pos = text.size() - inLeft / sizeof(char16_t);
    if (result != static_cast<size_t>(-1)) break;
    if (error == E2BIG) {
      out.resize(out.size() + (text.size() - pos) * 4 + 8);
      continue;
    }
    const char replacement = ReplacementAt(text, pos);
    if (start + written + 1 > out.size()) out.resize(out.size() + 16);
    out[start + written++] = replacement;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(start + written);
}

}  // namespace

int AnsiCodePage() { return LUMORA_ANSI_CODE_PAGE; }

Text AnsiToText(std::string_view bytes) {
  Text text;
  AppendAnsiAsText(bytes, text);
  return text;
}

void AppendAnsiAsText(std::string_view bytes, Text& out) {
  if (const void* zero = std::memchr(bytes.data(), 0, bytes.size()))
    bytes = bytes.substr(0, static_cast<const char*>(zero) - bytes.data());
  const size_t ascii = AsciiRun(bytes.data(), bytes.size());
  const size_t start = out.size();
  out.resize(start + ascii);
  for (size_t i = 0; i < ascii; ++i) out[start + i] = static_cast<unsigned char>(bytes[i]);
  if (ascii < bytes.size()) DecodeSlow(bytes.substr(ascii), out);
}

namespace {

// Characters that glibc's CP932 maps one way to a look-alike (the yen sign to "\"
// among them, which would turn a yen in a path into a separator). Windows' code
// page 932 holds none of them, so they become "?" like any other character the
// code page cannot hold, and both hosts agree byte for byte.
bool IsOneWayLookAlike(char16_t c) {
  if (LUMORA_ANSI_CODE_PAGE != 932) return false;
  switch (c) {
    case 0x00A2: case 0x00A3: case 0x00A5: case 0x00AC: case 0x2014:
    case 0x2016: case 0x203E: case 0x2212: case 0x301C:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string TextToAnsi(TextView text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] < 0x80) out.push_back(static_cast<char>(text[i++]));
    size_t end = i;
    while (end < text.size() && !IsOneWayLookAlike(text[end])) ++end;
    if (end > i) EncodeSlow(text.substr(i, end - i), out);
    if (end < text.size()) out.push_back('?'), ++end;
    i = end;
  }
  return out;
}

}  // namespace platform

