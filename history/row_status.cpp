/*
 * Answers what follows from a row's status out of one constant table, indexed by the status's
 * number. RuleOf does the lookup, SkippedForStatus weighs the check boxes by the rule it returns,
 * and ColourRgb turns a rule's colour into numbers. Nothing here changes at run time, so calls may
 * come in any order.
 */
#include "history/row_status.h"

#include <array>

namespace history {

namespace {

// One row per status, in the order of RowStatus.
constexpr std::array<RowStatusRule, kRowStatusCount> kRules = {{
    {RowStatus::None, u"", u"", RowColour::Normal, SkippedBy::Nothing},
    {RowStatus::NoDestination, StatusNoDestination, StatusNoDestination, RowColour::NoDestination,
     SkippedBy::CheckBox1},
    {RowStatus::NoSerialFolder, StatusNoSerialFolder, StatusNoSerialFolder, RowColour::NoSerialFolder,
     SkippedBy::CheckBox1},
    {RowStatus::NoSerialInfo, StatusNoSerialInfo, StatusNoSerialInfo, RowColour::NoSerialInfo, SkippedBy::CheckBox1},
    {RowStatus::NoSerialFiles, StatusNoSerialFiles, StatusNoSerialFiles, RowColour::NoSerialFiles,
     SkippedBy::CheckBox2},
    {RowStatus::SerialInfoUnreadable, StatusSerialInfoUnreadable, StatusSerialInfoUnreadable, RowColour::NoSerialInfo,
     SkippedBy::CheckBox1},
    // Never converted, by the row the reading cut short (FormState::CutShortRow).
    {RowStatus::RecordCutShort, StatusRecordCutShort, StatusRecordCutShort, RowColour::NoDestination,
     SkippedBy::Nothing},
}};

constexpr bool InStatusOrder() {
  for (size_t i = 0; i < kRules.size(); ++i)
    if (static_cast<size_t>(kRules[i].status) != i) return false;
  return true;
}
// Swapping rows 3 and 4 stops the build, and so does leaving out the last row: its zeroed slot 6
// would read as None.
static_assert(InStatusOrder());

}  // namespace

const RowStatusRule& RuleOf(RowStatus status) {
  const auto index = static_cast<size_t>(status);
  // A value past the table, such as 7, gets None's row, so the reference is always valid.
  return index < kRules.size() ? kRules[index] : kRules[0];
}

bool SkippedForStatus(RowStatus status, bool checkBox1, bool checkBox2) {
  switch (RuleOf(status).skippedBy) {
    case SkippedBy::CheckBox1: return checkBox1;
    case SkippedBy::CheckBox2: return checkBox2;
    case SkippedBy::Nothing: break;
  }
  // RecordCutShort also ends here, so false alone does not mean the row may be converted.
  return false;
}

Rgb ColourRgb(RowColour colour) {
  switch (colour) {
    case RowColour::NoDestination: return {255, 0, 0};
    case RowColour::NoSerialFolder: return {255, 151, 0};
    case RowColour::NoSerialInfo: return {160, 160, 0};
    case RowColour::NoSerialFiles: return {255, 204, 0};
    case RowColour::Normal: break;
  }
  // Negative parts keep this apart from black, {0, 0, 0}.
  return {-1, -1, -1};
}

}  // namespace history
