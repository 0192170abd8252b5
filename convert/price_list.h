#pragma once
// ConvertPriceList: a serial info file (ANSI code page) becomes a project file
// (UTF-8), every line of exactly seven commas widened at its seventh comma by
// "2", "小" and the unit price.

#include "platform/platform.h"
#include "text/text.h"

namespace convert {

using platform::Text;
using platform::TextView;

// The line widened, or unchanged when it has not exactly seven commas.
Text WidenPriceLine(TextView line, TextView unitPrice);

// 0: the project file exists at `projectFile` now (a serial info file without lines
// gives a file of no lines); -1: no serial info file; -2: reading it failed;
// -3: writing the project file failed. An existing project file is never replaced.
int ConvertPriceList(TextView serialInfoFile, TextView projectFile, TextView unitPrice,
                     platform::Durability durability = platform::Durability::Flush);

}  // namespace convert
