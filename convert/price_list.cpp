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

// Appends the line, widened when it has eight fields, as a line of the project file.
void AppendProjectLine(TextView line, TextView unitPrice, std::string& out) {
  const size_t seventh = SeventhCommaOfEightFieldLine(line);
  if (seventh != TextView::npos) {
    platform::AppendTextAsUtf8(line.substr(0, seventh), out);
    platform::AppendTextAsUtf8(kInsertedFields, out);
    platform::AppendTextAsUtf8(unitPrice, out);
    line.remove_prefix(seventh);
  }
  text::AppendOutputLine(line, out);
}

}  // namespace

Text WidenPriceLine(TextView line, TextView unitPrice) {
  const size_t seventh = SeventhCommaOfEightFieldLine(line);
  if (seventh == TextView::npos) return Text(line);
  Text widened(line.substr(0, seventh));
  widened.append(kInsertedFields).append(unitPrice).append(line.substr(seventh));
  return widened;
}

// The serial info file is decoded once and its lines are written straight into the
// project file's bytes, without a string per line.
int ConvertPriceList(TextView serialInfoFile, TextView projectFile, TextView unitPrice,
                     platform::Durability durability) {
  if (!platform::FileExists(serialInfoFile, /*followLinks=*/true)) return -1;
  Text decoded;
  try {
    decoded = text::ReadText(serialInfoFile);
  } catch (...) {
    return -2;
  }
  std::string bytes(text::kOutputFileStart);
  bytes.reserve(decoded.size() * 2 + 64);
  text::ForEachLine(TextView(decoded), [&](TextView line) {
    AppendProjectLine(line, unitPrice, bytes);
    return true;
  });
  try {
    // A file without lines still becomes a project file (the byte-order mark alone),
    // so that 0 always means the project file exists.
    text::WriteOutputFile(projectFile, bytes, platform::Replace::Never, durability);
  } catch (...) {
    return -3;
  }
  return 0;
}

}  // namespace convert
