// The price list conversion: one serial info file in, one project file out.
#include "convert/price_list.h"

#include <cstddef>

#include "text/text_files.h"

namespace convert {

namespace {

constexpr size_t kCommasOfAnEightFieldLine = 7;
constexpr char16_t kInsertedFields[] = u",2,小,";

// Index of the seventh comma, or npos when the line has not exactly seven commas.
size_t SeventhCommaOfEightFieldLine(TextView line) {
  size_t commas = 0;
  size_t seventh = TextView::npos;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != u',') continue;
    if (++commas == kCommasOfAnEightFieldLine) seventh = i;
  }
  return commas == kCommasOfAnEightFieldLine ? seventh : TextView::npos;
}

// The widening rule, the one place it is written: hands `append` the pieces of the
// line as the project file holds it (the line itself when it has not eight fields).
template <class Append>
void WidenInPieces(TextView line, TextView unitPrice, Append&& append) {
  const size_t seventh = SeventhCommaOfEightFieldLine(line);
  if (seventh == TextView::npos) {
    append(line);
    return;
  }
  append(line.substr(0, seventh));
  append(TextView(kInsertedFields));
  append(unitPrice);
  append(line.substr(seventh));
}

}  // namespace

Text WidenPriceLine(TextView line, TextView unitPrice) {
  Text widened;
  WidenInPieces(line, unitPrice, [&](TextView piece) { widened.append(piece); });
  return widened;
}

// The serial info file is decoded once and its lines are written straight into the
// project file's bytes, without a string per line.
PriceListResult ConvertPriceList(TextView serialInfoFile, TextView projectFile, TextView unitPrice,
                                 platform::Durability durability, Text* failure) {
  const auto fail = [failure](PriceListResult result, Text why) {
    if (failure) *failure = std::move(why);
    return result;
  };
  if (!platform::FileExists(serialInfoFile, /*followLinks=*/true))
    return fail(PriceListResult::NoSerialInfo, Text(serialInfoFile));
  Text decoded;
  try {
    decoded = text::ReadText(serialInfoFile);
  } catch (const text::FileError& e) {
    return fail(PriceListResult::ReadFailed, e.detail());
  } catch (const std::exception& e) {
    return fail(PriceListResult::ReadFailed, text::CannotReadText(serialInfoFile, platform::Utf8ToText(e.what())));
  }
  std::string bytes(text::kOutputFileStart);
  bytes.reserve(decoded.size() * 2 + 64);
  text::ForEachLine(TextView(decoded), [&](TextView line) {
    WidenInPieces(line, unitPrice, [&](TextView piece) { platform::AppendTextAsUtf8(piece, bytes); });
    text::AppendOutputLine(TextView(), bytes);
    return true;
  });
  try {
    // A file without lines still becomes a project file (the byte-order mark alone),
    // so that 0 always means the project file exists.
    text::WriteOutputFile(projectFile, bytes, platform::Replace::Never, durability);
  } catch (const text::FileError& e) {
    return fail(PriceListResult::WriteFailed, e.detail());
  } catch (const std::exception& e) {
    return fail(PriceListResult::WriteFailed, text::CannotWriteText(projectFile, platform::Utf8ToText(e.what())));
  }
  return PriceListResult::Written;
}

}  // namespace convert
