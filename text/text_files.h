#pragma once
// How legacy text files are read and output text files are written.
//  - LegacyLineReader: the legacy work log, line by line as raw 8-bit lines.
//  - ReadLines: a whole legacy text file as a line list, decoded with the ANSI code page.
//  - WriteLines: a line list as UTF-8 with byte-order mark and CR LF after every entry.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "text/text.h"

namespace text {

// An error of the file layer; `message` is the user-visible text. `detail` names
// the file and the host's reason (the message itself when that already does).
class FileError : public std::runtime_error {
 public:
  explicit FileError(Text message, Text detail = {});
  const Text& message() const { return message_; }
  const Text& detail() const { return detail_.empty() ? message_ : detail_; }
  // Whether the write that failed had put its new file under the target's name
  // already (platform::IoResult::Stage::Placed): the old file is gone.
  bool TargetReplaced() const { return targetReplaced_; }
  FileError& WithTargetReplaced() {
    targetReplaced_ = true;
    return *this;
  }

 private:
  Text message_;
  Text detail_;
  bool targetReplaced_ = false;
};

// How every file operation of this layer reports: ok, or the error the user is
// told. Nothing here throws it; callers above may.
class [[nodiscard]] FileResult {
 public:
  FileResult() = default;
  FileResult(FileError error) : error_(std::move(error)) {}  // NOLINT: a failure converts
  explicit operator bool() const { return !error_.has_value(); }
  const FileError& error() const { return *error_; }  // only for a failure

 private:
  std::optional<FileError> error_;
};

// User-visible texts of a failed file operation: the file's path and the host's reason.
Text CannotOpenText(TextView path, TextView cause);    // ファイル "<path>" を開けません。<cause>
Text CannotReadText(TextView path, TextView cause);    // ファイル "<path>" を読み込めません。<cause>
Text CannotCreateText(TextView path, TextView cause);  // ファイル "<path>" を作成できません。<cause>
Text CannotWriteText(TextView path, TextView cause);   // ファイル "<path>" に書き込めません。<cause>
// ファイル "<path>" は新しい内容に置き換わりましたが、ディスクへの記録を確かめられません。<cause>
Text ReplacedNotDurableText(TextView path, TextView cause);
// The reason to show for `failure`, met by a call on `path`: "通常のファイルではありません。"
// for what is no file on a disk, else the host's (platform::FailureReason).
Text ReasonText(TextView path, const platform::IoResult& failure);

inline constexpr size_t kLegacyLineBufferSize = 5000;  // one read gives at most 4999 bytes
using LegacyLineBuffer = std::array<char, kLegacyLineBufferSize>;

// Reads the file in fixed blocks. Every CR byte is removed wherever it stands; the
// first SUB byte (0x1A) ends the data. A line is copied up to and including its LF,
// at most 4999 bytes, followed by a zero byte. The end-of-file indicator is set only
// when a refill finds no more data. No allocation per line.
class LegacyLineReader {
 public:
  LegacyLineReader();
  ~LegacyLineReader();
  LegacyLineReader(const LegacyLineReader&) = delete;
  LegacyLineReader& operator=(const LegacyLineReader&) = delete;

  // Opens by the path's full Unicode name; others may read and write the file meanwhile.
  // A failure tells the path and why: ファイル "<path>" を開けません。<cause>
  FileResult Open(TextView path);
  // Copies the next line into `buffer` (which the caller has zeroed); false when the
  // data ended before a single byte could be copied. A read error counts as the end,
  // and Close tells it.
  bool ReadLine(LegacyLineBuffer& buffer);
  bool Eof() const { return eof_; }
  // Bytes the last ReadLine copied (zero bytes inside the line included).
  size_t LastLineSize() const { return lastLineSize_; }
  // Releases the file. A failure is the read error that ended the data:
  // ファイル "<path>" を読み込めません。<cause>
  FileResult Close();

  static constexpr size_t kDefaultBlockSize = 64 * 1024;
  // Tests use small blocks to put line ends and CR LF pairs on block boundaries.
  void SetBlockSizeForTesting(size_t size);

 private:
  bool Refill();
  size_t TranslateBlock(size_t size);

  platform::InputFile file_;
  Text path_;
  platform::IoResult readError_;
  std::string block_;
  size_t blockSize_ = kDefaultBlockSize;
  size_t blockEnd_ = 0;  // translated bytes in block_
  size_t pos_ = 0;
  size_t lastLineSize_ = 0;
  bool eof_ = false;
  bool dataEnded_ = false;  // SUB seen or read error: nothing more is delivered
};

// Reads a whole legacy text file: no byte-order mark recognised, decoded with the
// ANSI code page, cut at CR, LF or CR LF, stopped for good at the first NUL.
// On success `lines` is replaced; on failure it is left unchanged and the result
// tells: ファイル "<path>" を開けません。<cause>
FileResult ReadLines(TextView path, LineList& lines);
// The whole decoded text of a legacy file, before it is cut into lines; fails as
// ReadLines does, `text` then unchanged.
FileResult ReadText(TextView path, Text& text);
// The bytes ReadText decodes: the file's bytes up to its first zero byte, without a
// UTF-8 byte-order mark where the ANSI code page is UTF-8. Fails as ReadText does.
FileResult ReadLegacyBytes(TextView path, std::string& bytes);
// The cutting rules alone, on decoded text.
LineList SplitLines(TextView decoded);

// Calls onLine(line) for every line of `text` by the cutting rules of ReadLines: a
// line ends at CR, at LF or at CR LF; the first NUL ends the text; a break at the
// very end adds no empty line. onLine returns false to stop.
// Where the line that starts at `i` ends (at CR or LF), or `end`.
template <class Char>
size_t LineEnd(std::basic_string_view<Char> text, size_t i, size_t end) {
  while (i < end && text[i] != Char('\r') && text[i] != Char('\n')) ++i;
  return i;
}
inline size_t LineEnd(std::string_view text, size_t i, size_t end) {
  // An LF, then a CR before it, each found a machine word at a time; in windows,
  // so a text without one of them is not searched to its end for every line.
  constexpr size_t kWindow = 256;
  const char* base = text.data();
  for (size_t from = i; from < end; from += kWindow) {
    const size_t to = std::min(end, from + kWindow);
    const void* lf = std::memchr(base + from, '\n', to - from);
    const size_t stop = lf ? static_cast<size_t>(static_cast<const char*>(lf) - base) : to;
    if (const void* cr = std::memchr(base + from, '\r', stop - from))
      return static_cast<size_t>(static_cast<const char*>(cr) - base);
    if (lf) return stop;
  }
  return end;
}

template <class Char, class OnLine>
void ForEachLine(std::basic_string_view<Char> text, OnLine&& onLine) {
  const size_t end = std::min(text.find(Char(0)), text.size());
  size_t i = 0;
  while (i < end) {
    size_t j = LineEnd(text, i, end);
    if (!onLine(text.substr(i, j - i))) return;
    if (j < end && text[j] == Char('\r')) ++j;
    if (j < end && text[j] == Char('\n')) ++j;
    i = j;
  }
}

// Reads a legacy text file and calls visit(commas) for each of its lines, in the
// order and number ReadLines gives them, with the count of half-width commas in
// the line; visit returns false to stop. The bytes are not decoded: in every ANSI
// code page the bytes below 0x40 (comma, CR, LF, NUL) stand for themselves and are
// never part of another character. Fails as ReadLines does.
FileResult ForEachLineCommaCount(TextView path, const std::function<bool(int commas)>& visit);
// The same, the file read into `reader`'s storage (for a loop over many files).
FileResult ForEachLineCommaCount(TextView path, platform::WholeFileReader& reader,
                                 const std::function<bool(int commas)>& visit);

// Writes UTF-8 with byte-order mark, every entry followed by CR LF, replacing the
// file at the path atomically (never a truncated file in place of the old one).
// The folder must exist already. A failure tells the user-visible texts
// "ファイル "<path>" を作成できません。<cause>" or "ストリームへの書き込みエラー ファイル "<path>" に書き込めません。<cause>";
// when the new file stands already, its name not durable, the error says TargetReplaced
// and its text says so: "ストリームへの書き込みエラー ファイル "<path>" は新しい内容に置き換わりましたが、…<cause>".
// With `deferred` the file's flush is left to it (platform::AtomicFile).
FileResult WriteLines(TextView path, const LineList& lines,
                platform::Replace replace = platform::Replace::Existing,
                platform::DeferredFlush* deferred = nullptr);
// The exact bytes WriteLines writes: the byte-order mark, then every entry as
// UTF-8 followed by CR LF.
std::string EncodeOutputFile(const LineList& lines);
inline constexpr std::string_view kOutputFileStart = "\xEF\xBB\xBF";
void AppendOutputLine(TextView line, std::string& out);
// Writes bytes made of kOutputFileStart and AppendOutputLine as WriteLines does;
// with `betweenPieces`, in pieces with that call between them (platform::AtomicFile).
FileResult WriteOutputFile(TextView path, std::string_view bytes,
                     platform::Replace replace = platform::Replace::Existing,
                     platform::DeferredFlush* deferred = nullptr,
                     const std::function<void()>& betweenPieces = {});

}  // namespace text
