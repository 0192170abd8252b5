#pragma once
// ConvertPriceList: a serial info file (ANSI code page) becomes a project file
// (UTF-8), every line of exactly seven commas widened at its seventh comma by
// "2", "小" and the unit price.

#include "platform/files.h"
#include "text/text.h"

namespace convert {

using platform::Text;
using platform::TextView;

// The line widened, or unchanged when it has not exactly seven commas.
Text WidenPriceLine(TextView line, TextView unitPrice);

// The outcome of one conversion, with the values it has always returned.
enum class PriceListResult : int {
  Written = 0,        // the project file exists at its path now (no lines: a file of no lines)
  NoSerialInfo = -1,  // no file at the serial info path
  ReadFailed = -2,    // reading the serial info file failed
  WriteFailed = -3,   // writing the project file failed
};

// The result, and on failure what the user is told: the file that failed and the
// host's reason.
struct PriceListOutcome {
  PriceListResult result = PriceListResult::Written;
  Text failure;
};

// An existing project file is never replaced; with `deferred` its flush is left
// to it.
PriceListOutcome ConvertPriceList(TextView serialInfoFile, TextView projectFile, TextView unitPrice,
                                  platform::DeferredFlush* deferred = nullptr);

}  // namespace convert
