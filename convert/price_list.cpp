// The price list conversion: one serial info file in, one project file out.
#include "convert/price_list.h"

#include <algorithm>
#include <cstddef>

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "text/text_files.h"

namespace convert {

namespace {

constexpr size_t kCommasOfAnEightFieldLine = 7;
constexpr char16_t kInsertedFields[] = u",2,小,";

// Index of the seventh comma, or npos when the line has not exactly seven commas.
template <class Char>
size_t SeventhCommaOfEightFieldLine(std::basic_string_view<Char> line) {
  constexpr size_t npos = std::basic_string_view<Char>::npos;
  if (static_cast<size_t>(std::count(line.begin(), line.end(), Char(','))) != kCommasOfAnEightFieldLine) return npos;
  size_t seventh = npos;
  for (size_t commas = 0; commas < kCommasOfAnEightFieldLine; ++commas) seventh = line.find(Char(','), seventh + 1);
  return seventh;
}

// The widening rule, the one place it is written: hands `appendPart` the parts of
// the line as the project file holds them (the line itself when it has not eight
// fields) and calls `appendInserted` where ",2,小," and the unit price go.
template <class Char, class AppendPart, class AppendInserted>
void WidenInPieces(std::basic_string_view<Char> line, AppendPart&& appendPart, AppendInserted&& appendInserted) {
  const size_t seventh = SeventhCommaOfEightFieldLine(line);
  if (seventh == std::basic_string_view<Char>::npos) {
    appendPart(line);
    return;
  }
  appendPart(line.substr(0, seventh));
  appendInserted();
  appendPart(line.substr(seventh));
}

}  // namespace

Text WidenPriceLine(TextView line, TextView unitPrice) {
  Text widened;
  WidenInPieces(
      line, [&](TextView part) { widened.append(part); },
      [&] { widened.append(kInsertedFields).append(unitPrice); });
  return widened;
}

// The serial info file is decoded straight into UTF-8, where a line break or a comma
// is a byte of its own, and its lines are widened into the project file's bytes,
// without a text per line.
PriceListOutcome ConvertPriceList(TextView serialInfoFile, TextView projectFile, TextView unitPrice,
                                  platform::DeferredFlush* deferred) {
  const auto fail = [](PriceListResult result, Text why) { return PriceListOutcome{result, std::move(why)}; };
  if (!platform::FileExists(serialInfoFile, /*followLinks=*/true))
    return fail(PriceListResult::NoSerialInfo, Text(serialInfoFile));
  std::string legacy;
  if (const text::FileResult read = text::ReadLegacyBytes(serialInfoFile, legacy); !read)
    return fail(PriceListResult::ReadFailed, read.error().detail());
  std::string decoded;
  platform::AppendAnsiAsUtf8(legacy, decoded);
  std::string inserted;
  platform::AppendTextAsUtf8(kInsertedFields, inserted);
  platform::AppendTextAsUtf8(unitPrice, inserted);
  std::string bytes(text::kOutputFileStart);
  bytes.reserve(decoded.size() + decoded.size() / 8 + 64);
  text::ForEachLine(std::string_view(decoded), [&](std::string_view line) {
    WidenInPieces(line, [&](std::string_view part) { bytes += part; }, [&] { bytes += inserted; });
    bytes += "\r\n";
    return true;
  });
  // A file without lines still becomes a project file (the byte-order mark alone),
  // so that 0 always means the project file exists.
  if (const text::FileResult written = text::WriteOutputFile(projectFile, bytes, platform::Replace::Never, deferred);
      !written)
    return fail(PriceListResult::WriteFailed, written.error().detail());
  return {};
}

}  // namespace convert
