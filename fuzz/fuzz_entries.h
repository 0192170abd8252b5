#pragma once
// The entry functions of the fuzz targets, shared by the libFuzzer targets and by the
// replay test that feeds them every stored regression input. Each entry takes the
// raw input, drives one reader or conversion of the core, checks its properties
// against a reference model written independently here, and returns what broke
// (empty when every property held). An entry never calls abort itself: the fuzz
// target turns a finding into a crash, the replay test into a failure.

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/price_list.h"
#include "history/work_log.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/test_support.h"
#include "text/text.h"
#include "text/text_files.h"

namespace fuzzing {

namespace fs = std::filesystem;
using platform::Text;
using platform::TextView;
using Finding = std::string;
using namespace std::literals;

// A folder on drive C of a prefix of its own; WINEPREFIX names that prefix while it lives.
class Scratch {
 public:
  Scratch() { fs::create_directories(host()); }
  fs::path host() const { return prefix_.drive_c() / "fuzz"; }
  fs::path driveC() const { return prefix_.drive_c(); }
  Text logical(TextView name) const { return Text(u"C:\\fuzz\\") + Text(name); }
  // The flush of the files written here, put off as a run's project files' is.
  platform::DeferredFlush& deferred() const { return deferred_; }

 private:
  testsupport::TempPrefix prefix_;
  mutable platform::DeferredFlush deferred_;  // ended before the folder goes
};

inline std::string Printable(TextView text) {
  std::string out;
  for (char16_t c : text) {
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[12];
      std::snprintf(hex, sizeof hex, "\\u%04X", static_cast<unsigned>(c));
      out += hex;
    }
  }
  return out;
}

// Bytes as text over a small alphabet of the characters that matter to a format, so
// the fuzzer reaches the interesting shapes (an ASCII byte of the alphabet stands for
// itself, so stored inputs stay readable); a byte of 0xF8 or more takes the next
// two bytes as an arbitrary UTF-16 code unit.
inline Text TextOver(std::string_view data, std::u16string_view alphabet) {
  Text text;
  for (size_t i = 0; i < data.size(); ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    if (b >= 0xF8 && i + 2 < data.size()) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i + 1]) << 8 |
                                           static_cast<unsigned char>(data[i + 2])));
      i += 2;
    } else if (b < 0x80 && alphabet.find(static_cast<char16_t>(b)) != std::u16string_view::npos) {
      text.push_back(static_cast<char16_t>(b));
    } else {
      text.push_back(alphabet[b % alphabet.size()]);
    }
  }
  return text;
}

inline bool StartsWith(TextView text, TextView prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// ---------------------------------------------------------------- legacy work log

struct ModelLine {
  int number;
  Text text;
  bool lotAccepted;
};

// CR bytes vanish, the first SUB ends the data, pieces end after LF or at 4999 bytes;
// a piece is cut at its first zero byte and loses a final LF; an empty piece or a
// fifth line without "scode=" ends the reading.
inline std::vector<ModelLine> ModelWorkLog(std::string_view bytes) {
  std::string data;
  for (char c : bytes) {
    if (c == '\x1A') break;
    if (c != '\r') data += c;
  }
  std::vector<ModelLine> lines;
  int number = 1;
  for (size_t pos = 0; pos < data.size();) {
    size_t lf = data.find('\n', pos);
    size_t length = std::min<size_t>(lf == std::string::npos ? data.size() - pos : lf - pos + 1, 4999);
    std::string piece = data.substr(pos, length);
    pos += length;
    piece = piece.substr(0, piece.find('\0'));
    if (!piece.empty() && piece.back() == '\n') piece.pop_back();
    if (piece.empty()) break;
    ModelLine line{number, platform::AnsiToText(piece), false};
    if (number == 5) line.lotAccepted = StartsWith(line.text, u"scode=");
    lines.push_back(line);
    if (number == 5 && !line.lotAccepted) break;
    number = number % 5 + 1;
  }
  return lines;
}

inline Finding WorkLogEntry(std::string_view data, const Scratch& scratch) {
  testsupport::WriteBytes(scratch.host() / "work_log.txt", std::string(data));
  history::WorkLogReader reader;
  if (!reader.Open(scratch.logical(u"work_log.txt"))) return "an existing work log cannot be opened";
  std::vector<ModelLine> expected = ModelWorkLog(data);
  std::vector<history::WorkLogLine> actual;
  while (reader.More()) {
    history::WorkLogLine line;
    if (!reader.Next(line)) break;
    actual.push_back(line);
    if (actual.size() > data.size() + 1) return "reading does not end";
  }
  if (!reader.Close()) return "a read error ended the work log";
  if (actual.size() != expected.size())
    return "read " + std::to_string(actual.size()) + " lines, expected " + std::to_string(expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    const auto& a = actual[i];
    const auto& e = expected[i];
    if (a.number != e.number || a.text != e.text || a.lotAccepted != e.lotAccepted)
      return "line " + std::to_string(i + 1) + ": got " + std::to_string(a.number) + " '" +
             Printable(a.text) + "' " + (a.lotAccepted ? "accepted" : "-") + ", expected " +
             std::to_string(e.number) + " '" + Printable(e.text) + "' " + (e.lotAccepted ? "accepted" : "-");
  }
  return {};
}

// ---------------------------------------------------------------- whole-file reader

// Scanning stops at the first NUL; a line ends at CR, LF or CR LF; no empty line
// after the final break.
inline text::LineList ModelSplit(TextView decoded) {
  TextView t = decoded.substr(0, decoded.find(u'\0'));
  text::LineList lines;
  size_t pos = 0;
  while (pos < t.size()) {
    size_t brk = t.find_first_of(u"\r\n", pos);
    if (brk == TextView::npos) {
      lines.emplace_back(t.substr(pos));
      break;
    }
    lines.emplace_back(t.substr(pos, brk - pos));
    pos = brk;
    if (t[pos] == u'\r') ++pos;
    if (pos < t.size() && t[pos] == u'\n') ++pos;
  }
  return lines;
}

inline std::string ModelOutputFile(const text::LineList& lines) {
  std::string bytes = "\xEF\xBB\xBF";
  for (const auto& line : lines) bytes += platform::TextToUtf8(line) + "\r\n";
  return bytes;
}

inline Finding CompareLines(const char* what, const text::LineList& actual, const text::LineList& expected) {
  if (actual == expected) return {};
  std::string out = std::string(what) + ": " + std::to_string(actual.size()) + " lines, expected " +
                    std::to_string(expected.size());
  for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
    if (actual[i] != expected[i])
      return out + "; line " + std::to_string(i + 1) + " '" + Printable(actual[i]) + "' expected '" +
             Printable(expected[i]) + "'";
  return out;
}

inline Text ModelWiden(TextView line, TextView unitPrice) {
  size_t commas = 0, seventh = 0;
  for (size_t i = 0; i < line.size(); ++i)
    if (line[i] == u',' && ++commas == 7) seventh = i;
  if (commas != 7) return Text(line);
  return Text(line.substr(0, seventh)) + u",2,小," + Text(unitPrice) + Text(line.substr(seventh));
}

inline Finding WholeFileEntry(std::string_view data, const Scratch& scratch) {
  // The cutting rules on text holding every break and NUL.
  Text shaped = TextOver(data, u"a\r\n\0b\r\n\u8868 "sv);
  if (auto f = CompareLines("SplitLines", text::SplitLines(shaped), ModelSplit(shaped)); !f.empty()) return f;

  // The reader on the raw bytes.
  testsupport::WriteBytes(scratch.host() / "serial.csv", std::string(data));
  text::LineList lines{u"left over"};
  if (const text::FileResult read = text::ReadLines(scratch.logical(u"serial.csv"), lines); !read)
    return "ReadLines failed: " + Printable(read.error().message());
  const text::LineList expected = ModelSplit(platform::AnsiToText(data));
  if (auto f = CompareLines("ReadLines", lines, expected); !f.empty()) return f;

  // Written out and read back.
  const std::string encoded = text::EncodeOutputFile(lines);
  if (encoded != ModelOutputFile(lines)) return "EncodeOutputFile differs from BOM + UTF-8 + CR LF";
  if (ModelSplit(platform::Utf8ToText(encoded.substr(3))) != lines) return "output does not read back";
  if (const text::FileResult written =
          text::WriteLines(scratch.logical(u"project.txt"), lines, platform::Replace::Existing, &scratch.deferred());
      !written)
    return "WriteLines failed: " + Printable(written.error().message());
  if (testsupport::ReadBytes(scratch.host() / "project.txt") != encoded) return "written bytes differ";

  // The price list conversion, which cuts lines and fields on the bytes, against the
  // widening of the decoded lines.
  std::error_code ignored;
  fs::remove(scratch.host() / "converted.txt", ignored);
  if (convert::ConvertPriceList(scratch.logical(u"serial.csv"), scratch.logical(u"converted.txt"), u"50",
                                &scratch.deferred()).result != convert::PriceListResult::Written)
    return "ConvertPriceList failed";
  text::LineList widened;
  for (const Text& line : expected) widened.push_back(ModelWiden(line, u"50"));
  if (testsupport::ReadBytes(scratch.host() / "converted.txt") != ModelOutputFile(widened))
    return "ConvertPriceList differs from the widened decoded lines";
  return {};
}

// ---------------------------------------------------------------- code page

// glibc's own decoding, where it decodes every byte.
inline std::optional<Text> ReferenceDecode(std::string_view bytes) {
  std::string in(bytes.substr(0, bytes.find('\0')));
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1) || il != 0) return std::nullopt;
  out.resize(out.size() - ol);
  Text text(out.size() / 2, u'\0');
  std::memcpy(text.data(), out.data(), out.size());
  return text;
}

inline Finding CodePageEntry(std::string_view data, const Scratch&) {
  const Text decoded = platform::AnsiToText(data);
  if (decoded.find(u'\0') != Text::npos) return "decoded text holds NUL";
  Text appended = u"x";
  platform::AppendAnsiAsText(data, appended);
  if (appended != u"x" + decoded) return "AppendAnsiAsText differs from AnsiToText";
  std::string utf8 = "x";
  platform::AppendAnsiAsUtf8(data, utf8);
  if (utf8 != "x" + platform::TextToUtf8(decoded)) return "AppendAnsiAsUtf8 differs from AnsiToText as UTF-8";
  if (auto reference = ReferenceDecode(data); reference && *reference != decoded)
    return "decoded '" + Printable(decoded) + "', glibc decodes '" + Printable(*reference) + "'";
  const std::string encoded = platform::TextToAnsi(decoded);
  if (platform::AnsiToText(encoded) != decoded)
    return "decoded text '" + Printable(decoded) + "' does not survive encoding";

  // Arbitrary code units, NUL excepted: encoding is stable under a round trip.
  Text units;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                          static_cast<unsigned char>(data[i + 1]) << 8);
    if (unit) units.push_back(unit);
  }
  const std::string bytes = platform::TextToAnsi(units);
  if (bytes.find('\0') != std::string::npos) return "encoded bytes hold a zero byte";
  if (platform::TextToAnsi(platform::AnsiToText(bytes)) != bytes)
    return "encoding of '" + Printable(units) + "' is not stable";
  if (platform::Utf8ToText(platform::TextToUtf8(decoded)) != decoded) return "UTF-8 round trip lost text";
  return {};
}

// ---------------------------------------------------------------- price list

inline Finding PriceLineEntry(std::string_view data, const Scratch&) {
  if (data.empty()) return {};
  const size_t priceLength = std::min<size_t>(static_cast<unsigned char>(data[0]) % 7, data.size() - 1);
  const Text price = TextOver(data.substr(1, priceLength), u"0123456789");
  const Text line = TextOver(data.substr(1 + priceLength), u",,,a\"小 \uFF0C");
  const Text widened = convert::WidenPriceLine(line, price);
  const Text expected = ModelWiden(line, price);
  if (widened != expected)
    return "'" + Printable(line) + "' price '" + Printable(price) + "' gave '" + Printable(widened) +
           "', expected '" + Printable(expected) + "'";
  return {};
}

// ---------------------------------------------------------------- paths

inline Text ModelNormalizeFolder(TextView folder, bool addSeparator) {
  if (folder.size() < 2) return u"\\";
  const bool ends = folder.back() == u'\\';
  if (addSeparator) return ends ? Text(folder) : Text(folder) + u"\\";
  return ends ? Text(folder.substr(0, folder.size() - 1)) : Text(folder);
}

inline bool Within(const fs::path& path, const fs::path& folder) {
  auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return end == folder.end();
}

inline Finding PathsEntry(std::string_view data, const Scratch& scratch) {
  const Text text = TextOver(data, u"\\\\/..:Cca\u00E9\u8868 \0fuzz"sv);
  for (bool add : {true, false})
    if (text::NormalizeFolder(text, add) != ModelNormalizeFolder(text, add))
      return "NormalizeFolder('" + Printable(text) + "', " + (add ? "add" : "strip") + ")";

  const fs::path driveC = fs::canonical(scratch.driveC());
  for (const Text& logical : {Text(u"C:\\") + text, Text(u"c:/") + text}) {
    auto host = platform::ResolvePath(logical);
    if (!host) {
      if (text.find(u'\0') == Text::npos) return "drive C does not resolve for '" + Printable(logical) + "'";
      continue;
    }
    if (host->find('\0') != std::string::npos)
      return "'" + Printable(logical) + "' resolves to a host path holding NUL";
    std::error_code ec;
    fs::path real = fs::weakly_canonical(fs::path(*host), ec);
    if (!ec && !Within(real, driveC))
      return "'" + Printable(logical) + "' resolves outside drive C: " + real.string();
  }
  return {};
}

// ---------------------------------------------------------------- whole number

inline bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
inline uint32_t HexValue(char16_t c) {
  if (c <= u'9') return c - u'0';
  return (c | 0x20) - u'a' + 10;
}

// Blanks, a sign, then decimal digits in the 32-bit range or a hex prefix and one to
// eight hex digits taken as a 32-bit pattern (negated after a "-").
inline std::optional<int32_t> ModelStrToInt(TextView text) {
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  TextView rest = text.substr(i);
  size_t prefix = 0;
  if (StartsWith(rest, u"0x") || StartsWith(rest, u"0X")) prefix = 2;
  else if (StartsWith(rest, u"$") || StartsWith(rest, u"x") || StartsWith(rest, u"X")) prefix = 1;
  if (prefix) {
    TextView digits = rest.substr(prefix);
    if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), IsHexDigit))
      return std::nullopt;
    uint32_t pattern = 0;
    for (char16_t c : digits) pattern = pattern << 4 | HexValue(c);
    return static_cast<int32_t>(negative ? 0u - pattern : pattern);
  }
  if (rest.empty()) return std::nullopt;
  int64_t magnitude = 0;
  for (char16_t c : rest) {
    if (c < u'0' || c > u'9') return std::nullopt;
    magnitude = std::min<int64_t>(magnitude * 10 + (c - u'0'), int64_t{1} << 40);
  }
  const int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

inline Finding StrToIntEntry(std::string_view data, const Scratch&) {
  const Text text = TextOver(data, u" +-$xX0123456789abcdefABCDEFg\t\u3000\uFF11");
  const auto expected = ModelStrToInt(text);
  for (int32_t fallback : {INT32_MIN, 7}) {
    const int32_t actual = text::StrToIntDef(text, fallback);
    const int32_t wanted = expected ? *expected : fallback;
    if (actual != wanted)
      return "StrToIntDef('" + Printable(text) + "', " + std::to_string(fallback) + ") = " +
             std::to_string(actual) + ", expected " + std::to_string(wanted);
  }
  return {};
}

// ---------------------------------------------------------------- targets

struct Target {
  const char* name;
  Finding (*entry)(std::string_view data, const Scratch& scratch);
};

inline const std::vector<Target>& Targets() {
  static const std::vector<Target> targets = {
      {"work_log", WorkLogEntry},     {"whole_file", WholeFileEntry}, {"code_page", CodePageEntry},
      {"price_line", PriceLineEntry}, {"paths", PathsEntry},          {"str_to_int", StrToIntEntry},
  };
  return targets;
}

inline const Target* FindTarget(std::string_view name) {
  for (const auto& target : Targets())
    if (name == target.name) return &target;
  return nullptr;
}

}  // namespace fuzzing
