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

void WidenInPlace(Text& line, TextView unitPrice) {
  const size_t seventh = SeventhCommaOfEightFieldLine(line);
  if (seventh == TextView::npos) return;
  Text inserted(kInsertedFields);
  inserted.append(unitPrice);
  line.insert(seventh, inserted);
}

}  // namespace

Text WidenPriceLine(TextView line, TextView unitPrice) {
  Text widened(line);
  WidenInPlace(widened, unitPrice);
  return widened;
}

int ConvertPriceList(TextView serialInfoFile, TextView projectFile, TextView unitPrice,
                     platform::Durability durability) {
  if (!platform::FileExists(serialInfoFile, /*followLinks=*/true)) return -1;
  text::LineList lines;
  try {
    text::ReadLines(serialInfoFile, lines);
  } catch (...) {
    return -2;
  }
  for (Text& line : lines) WidenInPlace(line, unitPrice);
  try {
    // A file without lines still becomes a project file (the byte-order mark alone),
    // so that 0 always means the project file exists.
    text::WriteLines(projectFile, lines, platform::Replace::Never, durability);
  } catch (...) {
    return -3;
  }
  return 0;
}

}  // namespace convert
