// The ANSI code page on POSIX hosts: glibc's iconv with the Windows table of the
// configured code page, independent of the process locale.
//
// glibc's conversion is asked once per byte, per two-byte sequence and per UTF-16
// unit, the first time text is converted, and its answers are kept in tables; the
// conversions then run on the tables alone. The tables hold code pages whose ASCII
// bytes stand for themselves and whose other characters are one or two bytes long
// and lie outside ASCII and the surrogates; any other (UTF-8) keeps calling iconv.
#include <iconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/testing.h"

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

size_t AsciiRun(const char* data, size_t size) {
  size_t i = 0;
  while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
  return i;
}

std::string_view UpToZeroByte(std::string_view bytes) {
  if (const void* zero = std::memchr(bytes.data(), 0, bytes.size()))
    return bytes.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - bytes.data()));
  return bytes;
}

// ---------------------------------------------------------------- iconv, call by call

// Decodes with glibc; a byte that starts no character becomes one substitute (or
// the character Windows gives that byte) and decoding resumes at the next byte.
void DecodeByIconv(std::string_view bytes, Text& out) {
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
  const bool pair = IsHighSurrogate(c) && pos + 1 < text.size() && IsLowSurrogate(text[pos + 1]);
  pos += pair ? 2 : 1;
  return special ? special : '?';
}

// Encodes with glibc; a character the code page cannot hold becomes "?" (or the
// byte Windows gives it).
void EncodeRunByIconv(TextView text, std::string& out) {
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

void EncodeByIconv(TextView text, std::string& out) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] < 0x80) out.push_back(static_cast<char>(text[i++]));
    size_t end = i;
    while (end < text.size() && !IsOneWayLookAlike(text[end])) ++end;
    if (end > i) EncodeRunByIconv(text.substr(i, end - i), out);
    if (end < text.size()) out.push_back('?'), ++end;
    i = end;
  }
}

// ---------------------------------------------------------------- tables

// What glibc made of each byte, each two-byte sequence and each UTF-16 unit.
class Tables {
 public:
  // The decoding tables of the configured code page; null when it has characters
  // of more than two bytes or glibc does not know it.
  static const Tables* Get() {
    static const std::unique_ptr<Tables> tables = Build();
    return tables.get();
  }
  // The same with the encoding table, built on first use (only paths are encoded).
  static const Tables* GetWithEncoding() {
    static Tables* const tables = [] {
      auto* built = const_cast<Tables*>(Get());
      return built && built->BuildEncoding() ? built : nullptr;
    }();
    return tables;
  }

  void Decode(std::string_view bytes, Text& out) const {
    const size_t start = out.size();
    out.resize(start + bytes.size());
    char16_t* to = out.data() + start;
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = from + bytes.size();
    while (from != end) {
      const unsigned char b = *from++;
      const Byte& byte = bytes_[b];
      if (byte.kind == Kind::Lead && from != end) {
        if (const char16_t pair = pairs_[static_cast<size_t>(byte.row) * 256 + *from]) {
          *to++ = pair;
          ++from;
          continue;
        }
      }
      *to++ = byte.character;
    }
    out.resize(static_cast<size_t>(to - out.data()));
  }

  // The same characters as Decode, as UTF-8: built in a buffer of its own and
  // appended a few kilobytes at a time (no zeroed room in `out`). A byte gives at
  // most three bytes, so a piece of the input always fits the buffer.
  void DecodeToUtf8(std::string_view bytes, std::string& out) const {
    constexpr size_t kPiece = 1365;
    unsigned char buffer[3 * (kPiece + 1)];
    const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = from + bytes.size();
    while (from != end) {
      unsigned char* to = buffer;
      const auto* pieceEnd = from + std::min<size_t>(kPiece, static_cast<size_t>(end - from));
      while (from < pieceEnd) {
        const unsigned char b = *from++;
        if (b < 0x80) {
          *to++ = b;
          continue;
        }
        const Byte& byte = bytes_[b];
        uint32_t utf8 = byte.utf8;
        if (byte.kind == Kind::Lead && from != end) {
          if (const uint32_t pair = pairsUtf8_[static_cast<size_t>(byte.row) * 256 + *from]) {
            utf8 = pair;
            ++from;
          }
        }
        to[0] = static_cast<unsigned char>(utf8);
        to[1] = static_cast<unsigned char>(utf8 >> 8);
        to[2] = static_cast<unsigned char>(utf8 >> 16);
        to += utf8 >> 24;
      }
      out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(to - buffer));
    }
  }

  void Encode(TextView text, std::string& out) const {
    for (size_t i = 0; i < text.size(); ++i) {
      const char16_t c = text[i];
      if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
        EncodeByIconv(text.substr(i, 2), out);  // beyond the tables, and rare
        ++i;
        continue;
      }
      const uint16_t bytes = encoded_[c];
      if (bytes > 0xFF) out.push_back(static_cast<char>(bytes >> 8));
      out.push_back(static_cast<char>(bytes & 0xFF));
    }
  }

 private:
  enum class Kind : uint8_t { Single, Lead };
  struct Byte {
    Kind kind = Kind::Single;
    uint8_t row = 0;        // a lead byte's row in pairs_
    char16_t character = 0;  // a single byte's character; for a lead byte, the one it gives alone
    uint32_t utf8 = 0;       // `character` as Utf8Of packs it
  };

  // A character of the basic plane as its UTF-8 bytes in the low three bytes (first
  // byte lowest) and their count in the high byte.
  static uint32_t Utf8Of(char16_t c) {
    if (c < 0x80) return 1u << 24 | c;
    if (c < 0x800) return 2u << 24 | (0x80u | (c & 0x3F)) << 8 | (0xC0u | c >> 6);
    return 3u << 24 | (0x80u | (c & 0x3F)) << 16 | (0x80u | ((c >> 6) & 0x3F)) << 8 | (0xE0u | c >> 12);
  }

  static std::unique_ptr<Tables> Build() {
    auto tables = std::make_unique<Tables>();
    if (!tables->BuildDecoding()) return nullptr;
    return tables;
  }

  enum class Probe { Whole, FailsAtFirstByte, Incomplete, Beyond };

  // What glibc's decoder makes of `bytes` from a fresh state: one character of all of
  // them (Whole, in `unit`), a failure at the first byte, more bytes wanted, or
  // anything these tables cannot hold.
  static Probe ProbeDecoder(std::string_view bytes, char16_t& unit) {
    iconv_t cd = ThreadConverters().Decoder();
    char16_t units[4] = {};
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* out = reinterpret_cast<char*>(units);
    size_t outLeft = sizeof units;
    const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    const int error = errno;
    const size_t produced = static_cast<size_t>(out - reinterpret_cast<char*>(units)) / sizeof(char16_t);
    if (result != static_cast<size_t>(-1)) {
      unit = units[0];
      return inLeft == 0 && produced == 1 && unit != 0 ? Probe::Whole : Probe::Beyond;
    }
    if (in != bytes.data()) return Probe::Beyond;
    return error == EINVAL ? Probe::Incomplete : error == EILSEQ ? Probe::FailsAtFirstByte : Probe::Beyond;
  }

  // A byte that decodes alone (or fails alone) is a single byte; one that glibc
  // calls incomplete alone starts two-byte sequences, each of which decodes whole
  // or fails at its first byte. Anything else is beyond these tables.
  bool BuildDecoding() {
    if (ThreadConverters().Decoder() == kNoConverter) return false;
    for (int b = 1; b < 256; ++b) {
      Byte& byte = bytes_[static_cast<size_t>(b)];
      const std::string one(1, static_cast<char>(b));
      const char16_t failed = WindowsOnlyByte(static_cast<unsigned char>(b)) ? WindowsOnlyByte(static_cast<unsigned char>(b)) : kSubstituteChar;
      char16_t unit = 0;
      const Probe alone = ProbeDecoder(one, unit);
      if (alone == Probe::Whole || alone == Probe::FailsAtFirstByte) {
        byte.character = alone == Probe::Whole ? unit : failed;
        byte.utf8 = Utf8Of(byte.character);
        if ((b < 0x80) != (byte.character < 0x80) || (b < 0x80 && byte.character != b)) return false;
        continue;
      }
      if (alone != Probe::Incomplete || pairs_.size() / 256 >= 255) return false;
      if (b < 0x80) return false;
      byte.kind = Kind::Lead;
      byte.character = failed;
      byte.utf8 = Utf8Of(failed);
      byte.row = static_cast<uint8_t>(pairs_.size() / 256);
      pairs_.resize(pairs_.size() + 256, 0);
      pairsUtf8_.resize(pairs_.size(), 0);
      for (int t = 1; t < 256; ++t) {
        const std::string two{static_cast<char>(b), static_cast<char>(t)};
        const Probe pair = ProbeDecoder(two, unit);
        const size_t at = static_cast<size_t>(byte.row) * 256 + static_cast<size_t>(t);
        if (pair == Probe::Whole && unit >= 0x80 && !IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
          pairs_[at] = unit;
          pairsUtf8_[at] = Utf8Of(unit);
        } else if (pair != Probe::FailsAtFirstByte) {
          return false;
        }
      }
    }
    return true;
  }

  // Every UTF-16 unit that is no surrogate is encoded alone as EncodeByIconv would;
  // a lone surrogate stands for one "?" (a pair is encoded where it stands).
  bool BuildEncoding() {
    encoded_.assign(0x10000, '?');
    std::string bytes;
    for (uint32_t c = 0; c < 0x10000; ++c) {
      if (IsHighSurrogate(static_cast<char16_t>(c)) || IsLowSurrogate(static_cast<char16_t>(c))) continue;
      const char16_t unit = static_cast<char16_t>(c);
      bytes.clear();
      EncodeByIconv(TextView(&unit, 1), bytes);
      if (bytes.size() == 1) {
        encoded_[c] = static_cast<unsigned char>(bytes[0]);
      } else if (bytes.size() == 2 && bytes[0] != '\0') {
        encoded_[c] = static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]));
      } else {
        return false;
      }
    }
    return true;
  }

  std::array<Byte, 256> bytes_{};
  std::vector<char16_t> pairs_;    // 256 per lead byte, by trail byte; 0: the pair fails at its lead
  std::vector<uint32_t> pairsUtf8_;  // the same characters as Utf8Of packs them
  std::vector<uint16_t> encoded_;  // by UTF-16 unit: one byte, or lead << 8 | trail
};

}  // namespace

int AnsiCodePage() { return LUMORA_ANSI_CODE_PAGE; }

void AppendAnsiAsText(std::string_view bytes, Text& out) {
  bytes = UpToZeroByte(bytes);
  const size_t ascii = AsciiRun(bytes.data(), bytes.size());
  const size_t start = out.size();
  out.resize(start + ascii);
  for (size_t i = 0; i < ascii; ++i) out[start + i] = static_cast<unsigned char>(bytes[i]);
  if (ascii == bytes.size()) return;
  if (const Tables* tables = Tables::Get())
    tables->Decode(bytes.substr(ascii), out);
  else
    DecodeByIconv(bytes.substr(ascii), out);
}

void AppendAnsiAsUtf8(std::string_view bytes, std::string& out) {
  bytes = UpToZeroByte(bytes);
  const size_t ascii = AsciiRun(bytes.data(), bytes.size());
  out.append(bytes.data(), ascii);
  if (ascii == bytes.size()) return;
  if (const Tables* tables = Tables::Get()) return tables->DecodeToUtf8(bytes.substr(ascii), out);
  Text text;
  DecodeByIconv(bytes.substr(ascii), text);
  AppendTextAsUtf8(text, out);
}

std::string TextToAnsi(TextView text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size() && text[i] < 0x80) out.push_back(static_cast<char>(text[i++]));
  if (i == text.size()) return out;
  if (const Tables* tables = Tables::GetWithEncoding())
    tables->Encode(text.substr(i), out);
  else
    EncodeByIconv(text.substr(i), out);
  return out;
}

namespace detail {
Text AnsiToTextByIconvForTesting(std::string_view bytes) {
  Text text;
  DecodeByIconv(UpToZeroByte(bytes), text);
  return text;
}
std::string TextToAnsiByIconvForTesting(TextView text) {
  std::string bytes;
  EncodeByIconv(text, bytes);
  return bytes;
}
bool AnsiTablesInUseForTesting() { return Tables::GetWithEncoding() != nullptr; }
}  // namespace detail

}  // namespace platform
