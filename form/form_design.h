#pragma once
// The main form as designed: every control's kind, name, caption, place and size,
// the tab order, the font, the timer, the open dialog's texts, and the layout rule
// that places the controls for the window's size and keeps the window on its
// screen. Plain data in integer pixels at 96 DPI; every window builds itself from
// it and lays itself out by it.

#include <array>
#include <optional>
#include <span>

#include "history/history_grid.h"
#include "platform/io_result.h"

namespace form {

using platform::Text;
using platform::TextView;

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  constexpr int right() const { return left + width; }
  constexpr int bottom() const { return top + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class ControlKind { Label, Edit, BitBtn, CheckBox, StringGrid, ProgressBar, StatusBar };

// The form's controls, in the order they are created (which is the designed order).
enum class ControlId {
  Label1,
  Edit1,
  BitBtn1,
  Label2,
  Edit2,
  BitBtn2,
  BitBtn3,
  BitBtn4,
  Label4,
  Edit3,
  Label3,
  CheckBox1,
  CheckBox2,
  StringGrid1,
  ProgressBar1,
  StatusBar1,
};
inline constexpr int kControlCount = 16;

// The picture a bitmap button shows beside its caption.
enum class ButtonPicture { None, Choose, Open, Read, Convert };

struct ControlDesign {
  ControlId id;
  ControlKind kind;
  const char* name;         // "Edit1"
  const char16_t* caption;  // caption or initial text; empty for none
  Rect bounds;              // designed place and size in the client area
  int tabOrder;             // 0 first; -1 when the control takes no focus by Tab
  bool visible;             // shown when the form is created
  bool checked;             // check boxes: checked when the form is created
  ButtonPicture picture;
  int pictureSize;          // pixels, square; 0 without a picture
};

// All controls, in ControlId order.
std::span<const ControlDesign, kControlCount> Controls();
const ControlDesign& Design(ControlId id);
// The controls that take the focus by Tab, in tab order.
std::span<const ControlId> TabOrder();
// The label that names a control for screen readers (Label1 names Edit1), if any.
std::optional<ControlId> LabelOf(ControlId control);

// The four buttons the busy frame disables, in the order it disables them.
inline constexpr std::array<ControlId, 4> kFrameButtons = {ControlId::BitBtn1, ControlId::BitBtn2,
                                                           ControlId::BitBtn3, ControlId::BitBtn4};
inline constexpr ControlId kDefaultButton = ControlId::BitBtn4;

// ---------------------------------------------------------------- the form itself
inline constexpr char16_t kTitleText[] = u"LumoraⅢコンバーター";
inline constexpr Size kDesignedClientSize{1119, 751};
inline constexpr Size kMinimumOuterSize{1200, 800};  // on a work area at least this large

struct FontDesign {
  const char16_t* face;
  int pixelHeight;  // character height in pixels (the designer's Height of -11)
};
inline constexpr FontDesign kFormFont{u"Tahoma", 11};

struct Rgb {
  int r, g, b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};
inline constexpr Rgb kEscapeNoteColour{255, 0, 0};  // Label3's text

// What the desktop shows beside the program's name while a logoff or shutdown
// waits for an operation.
inline constexpr char16_t kReadingBlocksSessionEnd[] = u"プロジェクト履歴を読込中です。";
inline constexpr char16_t kConvertingBlocksSessionEnd[] = u"Ver.4へ変換保存中です。";

inline constexpr int kTimer1IntervalMs = 2000;
inline constexpr int kUnitPriceMaxLength = 5;  // Edit3 takes digits only
inline constexpr int kStatusPanelCount = 2;
inline constexpr int kStatusPanelWidth = 500;
inline constexpr int kProgressMin = 0;
inline constexpr int kProgressMax = 100;
inline constexpr int kEscapeKey = 27;  // virtual-key code of ESC

// ---------------------------------------------------------------- the grid
inline constexpr char16_t kGridAccessibleName[] = u"プロジェクト履歴";  // what a screen reader calls it
inline constexpr int kGridFixedRows = 1;
inline constexpr int kGridFixedCols = 1;
inline constexpr int kGridDefaultColWidth = 50;
inline constexpr int kGridRowHeight = 24;
inline constexpr int kGridTextIndent = 2;  // text starts this far right of a cell's left edge
// How long a view may hold back rows added at the end of the grid: each new row
// count lays the grid out and redraws its scroll bar, while the rows a reading adds
// lie below the ones on show but for the first screenful.
inline constexpr int kGridGrowthIntervalMs = 250;

struct GridColumnDesign {
  const char16_t* header;  // row 0's text
  int width;
};
// The header texts and widths that FormCreate sets, column by column.
inline constexpr std::array<GridColumnDesign, history::kColumnCount> kGridColumns{{
    {u"No.", 50},
    {u"プロジェクト名", 300},
    {u"作成年月日", 150},
    {u"project情報", 300},
    {u"保存先フォルダ", 300},
    {u"LOT番号", 100},
    {u"保存回数", 80},
    {u"状態", 200},
}};

// ---------------------------------------------------------------- the open dialog
struct OpenDialogDesign {
  const char16_t* title;
  const char16_t* filterName;  // the filter's one entry as shown
  const char16_t* filterMask;  // the files it lists
  const char16_t* initialName;
};
inline constexpr OpenDialogDesign kOpenDialog{u"インストール先フォルダ選択", u"Kestrel files (Kestrel*.exe)",
                                              u"Kestrel*.exe", u"Kestrel*.exe"};

// ---------------------------------------------------------------- layout
// Where every control stands for a client area. From the designed width up, only
// the grid, the progress bar and the status bar follow the window: the grid keeps
// its designed left and top and 10 px to the progress bar, which keeps 10 px to
// the status bar along the bottom edge. In a narrower client area the two folder
// edits give up the difference, down to kMinimumFolderEditWidth, and the four
// buttons right of them keep their distance to the right edge; narrower than
// CheckBox2's designed right edge and margin, CheckBox2 moves under CheckBox1 and
// the grid starts one check-box row lower. The grid takes what is left, never
// less than nothing. Labels keep their designed place (a view may widen them to
// their caption).
struct ClientLayout {
  std::array<Rect, kControlCount> bounds{};  // in ControlId order
  int statusPanelWidth = 0;                  // each of the two panels, from the left
  const Rect& operator[](ControlId id) const { return bounds[static_cast<size_t>(id)]; }
  Rect& operator[](ControlId id) { return bounds[static_cast<size_t>(id)]; }
  friend bool operator==(const ClientLayout&, const ClientLayout&) = default;
};
ClientLayout LayoutForClient(Size client);

inline constexpr int kMinimumFolderEditWidth = 200;
// The grid's header row, one project row and a scroll bar.
inline constexpr int kMinimumGridHeight = 3 * kGridRowHeight;
// The smallest client area in which the layout holds every control whole and the
// grid at its minimum height.
Size MinimumClientSize();

// The outer size the window may not be made smaller than on a monitor whose work
// area is `workArea`, for a frame of `frame` (outer minus client): the designed
// minimum or the work area, whichever is smaller, each axis apart, but never less
// than the minimum client area with its frame (on a work area smaller than that
// the window is larger than the work area). All in designed pixels at the
// window's DPI.
Size MinimumOuterSize(Size workArea, Size frame);

// The outer size a window of `outer` is set to: at least `minimum`, each axis apart.
Size AtLeast(Size outer, Size minimum);

// Where a window placed at `outer` opens on a work area: no larger than the work
// area, each axis apart, and moved the least that puts it inside. Any pixels, as
// long as both rectangles use the same.
Rect InsideWorkArea(Rect outer, Rect workArea);

}  // namespace form
