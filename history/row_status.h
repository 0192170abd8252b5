#pragma once
// What the history loader's checks found for a project row, as a typed value, and
// everything derived from it in one table: the status text the grid shows, the
// tooltip, the colour the row is drawn in and which check box keeps the
// conversion off the row.

#include <cstdint>

#include "platform/io_result.h"

namespace history {

using platform::Text;
using platform::TextView;

inline constexpr char16_t StatusNoDestination[] = u"保存先フォルダ無し";
inline constexpr char16_t StatusNoSerialFolder[] = u"連番フォルダ無し";
inline constexpr char16_t StatusNoSerialInfo[] = u"連番情報無し";
inline constexpr char16_t StatusNoSerialFiles[] = u"連番ファイル無し";
// The work log ended (or the reading was stopped) before this row's record was
// complete: the row is never converted, whatever the check boxes say.
inline constexpr char16_t StatusRecordCutShort[] = u"作業記録不完全";
// The serial info file is there but cannot be read (locked, denied, not a regular
// file); skipped as a missing one is.
inline constexpr char16_t StatusSerialInfoUnreadable[] = u"連番情報読込不可";

// The failed check a row's status names: the last one that failed for the row
// (a later record's passed checks leave it). None: no check failed.
enum class RowStatus : uint8_t {
  None,
  NoDestination,
  NoSerialFolder,
  NoSerialInfo,
  NoSerialFiles,
  SerialInfoUnreadable,
  RecordCutShort,
};
inline constexpr int kRowStatusCount = 7;

// The colour a row is drawn in.
enum class RowColour { Normal, NoDestination, NoSerialFolder, NoSerialInfo, NoSerialFiles };
// The colour as red, green, blue.
struct Rgb {
  int r, g, b;
};
Rgb ColourRgb(RowColour colour);  // Normal has no colour of its own: {-1,-1,-1}

// The check box that, when checked, keeps the conversion off a row of a status.
enum class SkippedBy { Nothing, CheckBox1, CheckBox2 };

struct RowStatusRule {
  RowStatus status;
  TextView text;  // shown in ColStatus; empty for None
  TextView hint;  // shown when the pointer rests on one of the row's cells
  RowColour colour;
  SkippedBy skippedBy;
};
const RowStatusRule& RuleOf(RowStatus status);

inline TextView StatusText(RowStatus status) { return RuleOf(status).text; }
inline TextView StatusHint(RowStatus status) { return RuleOf(status).hint; }
inline RowColour ColourOf(RowStatus status) { return RuleOf(status).colour; }
// Whether the status alone keeps the conversion off the row, with CheckBox1 and
// CheckBox2 as given.
bool SkippedForStatus(RowStatus status, bool checkBox1, bool checkBox2);

}  // namespace history
