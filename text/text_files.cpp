// The whole-file reader for legacy text files and the writer of output text files.
#include "text/text_files.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/path_limit.h"

namespace text {

namespace {

// The same three bytes the writer puts at the start of its output, so reading and writing cannot
// disagree about the mark.
constexpr std::string_view kUtf8ByteOrderMark = kOutputFileStart;
constexpr int kUtf8CodePage = 65001;

// The legacy bytes that decode to text. A byte-order mark means nothing in an 8-bit
// code page and is decoded like any other bytes; only a UTF-8 code page knows it.
void KeepDecodedBytes(std::string& bytes) {
  // Without a NUL, find gives npos, the largest size_t, so min picks the full size and nothing is
  // cut. With the bytes "ab", NUL, "cd" it gives 2 and keeps "ab".
  bytes.resize(std::min(bytes.find('\0'), bytes.size()));
  if (platform::AnsiCodePage() == kUtf8CodePage && bytes.starts_with(kUtf8ByteOrderMark))
    bytes.erase(0, kUtf8ByteOrderMark.size());
}

// `cause` follows `what` with no separator, so each `what` passed in ends with its own full stop.
Text FileText(TextView path, TextView what, TextView cause) {
  return u"ファイル \"" + Text(path) + u"\" " + Text(what) + Text(cause);
}

const Text kWriteErrorText = u"ストリームへの書き込みエラー";

}  // namespace

Text CannotOpenText(TextView path, TextView cause) { return FileText(path, u"を開けません。", cause); }
Text CannotReadText(TextView path, TextView cause) { return FileText(path, u"を読み込めません。", cause); }
Text CannotCreateText(TextView path, TextView cause) { return FileText(path, u"を作成できません。", cause); }
Text CannotWriteText(TextView path, TextView cause) { return FileText(path, u"に書き込めません。", cause); }
Text ReplacedNotDurableText(TextView path, TextView cause) {
  return FileText(path, u"は新しい内容に置き換わりましたが、ディスクへの記録を確かめられません。", cause);
}

Text ReasonText(TextView path, const platform::IoResult& failure) {
  if (failure.kind == platform::IoResult::Kind::NotARegularFile) return u"通常のファイルではありません。";
  return platform::FailureReason(path, failure);
}

// The base class is initialised before the members, so what() gets its UTF-8 copy while `message`
// is still intact; only then is it moved into message_.
FileError::FileError(Text message, Text detail)
    : std::runtime_error(platform::TextToUtf8(message)), message_(std::move(message)), detail_(std::move(detail)) {}

// The callback returns true each time, so cutting runs to the end of the text. "a", CR LF, CR LF,
// "b" gives three entries, the middle one empty; "a", LF gives just one.
LineList SplitLines(TextView decoded) {
  LineList lines;
  ForEachLine(decoded, [&](TextView line) {
    lines.emplace_back(line);
    return true;
  });
  return lines;
}

namespace {
FileResult ReadRawBytes(TextView path, std::string& bytes) {
  const platform::IoResult read = platform::ReadWholeFile(path, platform::Share::ReadOnly, bytes);
  if (!read) return FileError(CannotOpenText(path, ReasonText(path, read)));
  return {};
}
}  // namespace

// Works on a local string and moves it out as the last step, which leaves the caller's `bytes`
// untouched on failure.
FileResult ReadLegacyBytes(TextView path, std::string& bytes) {
  std::string read;
  if (FileResult result = ReadRawBytes(path, read); !result) return result;
  KeepDecodedBytes(read);
  bytes = std::move(read);
  return {};
}

FileResult ReadText(TextView path, Text& text) {
  std::string bytes;
  if (FileResult result = ReadLegacyBytes(path, bytes); !result) return result;
  text = platform::AnsiToText(bytes);
  return {};
}

FileResult ReadLines(TextView path, LineList& lines) {
  Text decoded;
  if (FileResult result = ReadText(path, decoded); !result) return result;
  lines = SplitLines(decoded);
  return {};
}

FileResult ForEachLineCommaCount(TextView path, const std::function<bool(int commas)>& visit) {
  platform::WholeFileReader reader;
  return ForEachLineCommaCount(path, reader, visit);
}

FileResult ForEachLineCommaCount(TextView path, platform::WholeFileReader& reader,
                                 const std::function<bool(int commas)>& visit) {
  if (const platform::IoResult read = reader.Read(path, platform::Share::ReadOnly); !read)
    return FileError(CannotOpenText(path, ReasonText(path, read)));
  // A stop asked for by `visit` ends the loop early but is still a success. The line "a,b,,c" is
  // reported as 3, an empty line as 0.
  ForEachLine(reader.Bytes(), [&](std::string_view line) {
    return visit(static_cast<int>(std::count(line.begin(), line.end(), ',')));
  });
  return {};
}

void AppendOutputLine(TextView line, std::string& out) {
  platform::AppendTextAsUtf8(line, out);
  out += "\r\n";
}

std::string EncodeOutputFile(const LineList& lines) {
  // An empty list still yields the three mark bytes, so the file written is never zero bytes long.
  std::string bytes(kOutputFileStart);
  for (const Text& line : lines) AppendOutputLine(line, bytes);
  return bytes;
}

// The file is written beside its target and renamed over it, so a failure leaves
// the previous content in place instead of a truncated file.
FileResult WriteOutputFile(TextView path, std::string_view bytes, platform::Replace replace,
                           platform::DeferredFlush* deferred, const std::function<void()>& betweenPieces) {
  const platform::IoResult written = platform::WriteFileAtomically(path, bytes, replace, deferred, betweenPieces);
  if (written) return {};
  const Text reason = ReasonText(path, written);
  // No separate detail is passed here, so detail() falls back to the message, which already names
  // the file and the reason.
  if (written.stage == platform::IoResult::Stage::Create) return FileError(CannotCreateText(path, reason));
  // At this stage the new content already stands under the target's name. The error carries that
  // flag so a caller does not assume the old file survived; the detail omits the general
  // write-error prefix.
  if (written.stage == platform::IoResult::Stage::Placed) {
    const Text replaced = ReplacedNotDurableText(path, reason);
    return FileError(kWriteErrorText + u" " + replaced, replaced).WithTargetReplaced();
  }
  const Text cannotWrite = CannotWriteText(path, reason);
  return FileError(kWriteErrorText + u" " + cannotWrite, cannotWrite);
}

FileResult WriteLines(TextView path, const LineList& lines, platform::Replace replace,
                      platform::DeferredFlush* deferred) {
  // The encoded string is a temporary that lives until the call returns, so the view passed on
  // stays valid throughout it.
  return WriteOutputFile(path, EncodeOutputFile(lines), replace, deferred);
}

}  // namespace text
