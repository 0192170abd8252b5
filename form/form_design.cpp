/*
 * Holds the design table of the form's controls and computes from it where they stand for a given
 * client size. Lookups use the ControlId as index, so the table's order is checked at compile
 * time. LayoutForClient starts from the designed places and shifts, narrows or stretches some of
 * them; MinimumClientSize adds up the same distances, so the two have to change together. The
 * functions after them work out outer sizes and positions by arithmetic alone.
 */
#include "form/form_design.h"

#include <algorithm>
#include <vector>

namespace form {

namespace {

using enum ControlId;
using enum ControlKind;

// Given to the labels and the status bar, which are no Tab stops.
constexpr int kNoTab = -1;

// clang-format off
constexpr std::array<ControlDesign, kControlCount> kControls = {{
  // id          kind         name           caption                                   bounds                  tab    visible checked picture                  size
  {Label1,       Label,       "Label1",      u"旧版インストールフォルダー",               {8, 11, 124, 13},       kNoTab, true,  false, ButtonPicture::None,    0},
  {Edit1,        Edit,        "Edit1",       u"",                                      {176, 8, 681, 21},      0,      true,  false, ButtonPicture::None,    0},
  {BitBtn1,      BitBtn,      "BitBtn1",     u"選択",                                   {863, 8, 74, 25},       2,      true,  false, ButtonPicture::Choose,  16},
  {Label2,       Label,       "Label2",      u"Ver.4プロジェクトフォルダー",              {8, 42, 122, 13},       kNoTab, true,  false, ButtonPicture::None,    0},
  {Edit2,        Edit,        "Edit2",       u"",                                      {176, 39, 681, 21},     1,      true,  false, ButtonPicture::None,    0},
  {BitBtn2,      BitBtn,      "BitBtn2",     u"開く",                                   {863, 37, 74, 25},      3,      true,  false, ButtonPicture::Open,    16},
  {BitBtn3,      BitBtn,      "BitBtn3",     u"プロジェクト履歴読込",                      {960, 8, 151, 43},      7,      true,  false, ButtonPicture::Read,    24},
  {BitBtn4,      BitBtn,      "BitBtn4",     u"Ver.4へ変換保存",                         {960, 57, 151, 43},     10,     true,  false, ButtonPicture::Convert, 24},
  {Label4,       Label,       "Label4",      u"単価",                                   {108, 74, 24, 13},      kNoTab, false, false, ButtonPicture::None,    0},
  {Edit3,        Edit,        "Edit3",       u"50",                                    {176, 66, 63, 21},      11,     false, false, ButtonPicture::None,    0},
  {Label3,       Label,       "Label3",      u"※\u3000処理を中断するにはESCキーを押して下さい。", {8, 93, 231, 13}, kNoTab, true,  false, ButtonPicture::None,    0},
  {CheckBox1,    CheckBox,    "CheckBox1",   u"保存先連番フォルダ・連番情報が存在しないプロジェクトをスキップする", {8, 112, 497, 17}, 4, true, true, ButtonPicture::None, 0},
  {CheckBox2,    CheckBox,    "CheckBox2",   u"連番ファイルが存在しないプロジェクトをスキップする", {520, 112, 361, 17}, 8,  true,  true,  ButtonPicture::None,    0},
  {StringGrid1,  StringGrid,  "StringGrid1", u"",                                      {8, 144, 1105, 553},    5,      true,  false, ButtonPicture::None,    0},
  {ProgressBar1, ProgressBar, "ProgressBar1", u"",                                     {8, 703, 1103, 23},     9,      true,  false, ButtonPicture::None,    0},
  {StatusBar1,   StatusBar,   "StatusBar1",  u"",                                      {0, 732, 1119, 19},     kNoTab, true,  false, ButtonPicture::None,    0},
}};
// clang-format on

constexpr bool InIdOrder() {
  // With a row out of place, Design would return another control's data. A row left out is caught
  // as well: the last entry would be zeroed, and its id Label1 does not match index 15.
  for (size_t i = 0; i < kControls.size(); ++i)
    if (static_cast<size_t>(kControls[i].id) != i) return false;
  return true;
}
static_assert(InIdOrder(), "the design table is indexed by ControlId");

// A progress bar holds a place in the stored tab order but takes no focus.
bool TakesFocusByTab(const ControlDesign& control) {
  return control.tabOrder != kNoTab && control.kind != ProgressBar;
}

std::vector<ControlId> MakeTabOrder() {
  std::vector<const ControlDesign*> stops;
  for (const ControlDesign& control : kControls)
    if (TakesFocusByTab(control)) stops.push_back(&control);
  // Only the order of the numbers matters, so the gaps at 6 and at the progress bar's 9 do no
  // harm. The numbers must differ, since std::sort leaves equal ones in no fixed order. The result
  // runs Edit1, Edit2, BitBtn1, BitBtn2, CheckBox1, StringGrid1, BitBtn3, CheckBox2, BitBtn4,
  // Edit3; Edit3 is listed even while hidden.
  std::sort(stops.begin(), stops.end(),
            [](const ControlDesign* a, const ControlDesign* b) { return a->tabOrder < b->tabOrder; });
  std::vector<ControlId> order;
  for (const ControlDesign* control : stops) order.push_back(control->id);
  return order;
}

}  // namespace

std::span<const ControlDesign, kControlCount> Controls() { return kControls; }

const ControlDesign& Design(ControlId id) { return kControls[static_cast<size_t>(id)]; }

std::span<const ControlId> TabOrder() {
  // Built on the first call and not changed afterwards, so the returned span stays valid.
  static const std::vector<ControlId> order = MakeTabOrder();
  return order;
}

std::optional<ControlId> LabelOf(ControlId control) {
  // The numbers do not pair up throughout: Edit3 is named by Label4, while Label3 holds the note
  // about ESC.
  switch (control) {
    case Edit1: return Label1;
    case Edit2: return Label2;
    case Edit3: return Label4;
    default: return std::nullopt;
  }
}

namespace {

constexpr int kMargin = 8;                  // between the controls and the client area's left and right edges
// These hold the table to the margin that the layout uses: the grid starts at 8, and BitBtn3 ends
// at 960 + 151 = 1111, 8 short of 1119.
static_assert(kControls[static_cast<size_t>(StringGrid1)].bounds.left == kMargin);
static_assert(kDesignedClientSize.width - kControls[static_cast<size_t>(BitBtn3)].bounds.right() == kMargin);
constexpr int kGapsBesideProgressBar = 20;  // 10 px above it, 10 below
constexpr int kCheckBoxRowStep = 20;        // from one check-box row to the next

// The height below the grid: the progress bar and the status bar with their gaps.
int HeightBelowGrid() {
  // 23 + 19 + 20 = 62 with the designed heights.
  return Design(ProgressBar1).bounds.height + Design(StatusBar1).bounds.height + kGapsBesideProgressBar;
}

// Whether CheckBox2 still fits beside CheckBox1.
bool CheckBoxesSideBySide(int clientWidth) { return clientWidth >= Design(CheckBox2).bounds.right() + kMargin; }

}  // namespace

ClientLayout LayoutForClient(Size client) {
  ClientLayout layout;
  // What is not changed below keeps its designed place: the labels, Edit3 and CheckBox1.
  for (const ControlDesign& control : kControls) layout[control.id] = control.bounds;

  const int editWidth = Design(Edit1).bounds.width;
  // A client 1000 wide gives 119: the edits shrink from 681 to 562 and the buttons move 119 to the
  // left. Wider than designed gives 0, and the limit of 481 is reached at a width of 638.
  const int give = std::clamp(kDesignedClientSize.width - client.width, 0, editWidth - kMinimumFolderEditWidth);
  for (ControlId edit : {Edit1, Edit2}) layout[edit].width -= give;
  for (ControlId button : {BitBtn1, BitBtn2, BitBtn3, BitBtn4}) layout[button].left -= give;

  int gridTop = Design(StringGrid1).bounds.top;
  // CheckBox2 ends at 520 + 361 = 881, so with the margin the boxes share a row from a width of
  // 889 up.
  if (!CheckBoxesSideBySide(client.width)) {
    const Rect& first = Design(CheckBox1).bounds;
    layout[CheckBox2].left = first.left;
    layout[CheckBox2].top = first.top + kCheckBoxRowStep;
    gridTop += kCheckBoxRowStep;
  }

  // A client area narrower than both margins would otherwise give a negative width.
  const int width = std::max(0, client.width - 2 * kMargin);
  const int progressHeight = Design(ProgressBar1).bounds.height;
  const int statusHeight = Design(StatusBar1).bounds.height;
  // Computed from the client area, not from the table's width and height: 1119 x 751 gives a width
  // of 1103 and a height of 751 - 144 - 62 = 545.
  layout[StringGrid1] = {kMargin, gridTop, width, std::max(0, client.height - gridTop - HeightBelowGrid())};
  // Half of the gaps lies below the bar. At a height of 751 its top is 699, 10 under the grid's
  // end at 689, and its bottom is 722, 10 above the status bar.
  layout[ProgressBar1] = {kMargin, client.height - progressHeight - statusHeight - kGapsBesideProgressBar / 2, width,
                          progressHeight};
  layout[StatusBar1] = {0, client.height - statusHeight, client.width, statusHeight};
  // Two panels of 500 fit from a width of 1000 up; at 900 each takes 450.
  layout.statusPanelWidth = std::min(kStatusPanelWidth, client.width / kStatusPanelCount);
  return layout;
}

Size MinimumClientSize() {
  // The distance from the edits' right edge to BitBtn3's, 1111 - 857 = 254, stays the same while
  // the edits shrink. The width comes to 176 + 200 + 254 + 8 = 638, where LayoutForClient reaches
  // its limit. That is too narrow for both check boxes in one row, so the height includes the
  // second row: 144 + 20 + 72 + 62 = 298.
  const int besideEdit = Design(BitBtn3).bounds.right() - Design(Edit1).bounds.right();
  return {Design(Edit1).bounds.left + kMinimumFolderEditWidth + besideEdit + kMargin,
          Design(StringGrid1).bounds.top + kCheckBoxRowStep + kMinimumGridHeight + HeightBelowGrid()};
}

Size MinimumOuterSize(Size workArea, Size frame) {
  // With a frame of 16 x 39 the floor is 654 x 337. A work area of 1920 x 1040 then gives 1200 x
  // 800, and one of 1024 x 728 gives 1024 x 728.
  const Size least = MinimumClientSize();
  return {std::max(least.width + frame.width, std::min(kMinimumOuterSize.width, workArea.width)),
          std::max(least.height + frame.height, std::min(kMinimumOuterSize.height, workArea.height))};
}

Size AtLeast(Size outer, Size minimum) {
  return {std::max(outer.width, minimum.width), std::max(outer.height, minimum.height)};
}

Rect InsideWorkArea(Rect outer, Rect workArea) {
  Rect inside = outer;
  // The size is cut before the place is chosen: std::clamp needs an upper bound no lower than the
  // lower one, which holds only once the window is no larger than the work area. A window 1200
  // wide at left 900 on a work area from 0 to 1920 moves to 720.
  inside.width = std::min(outer.width, workArea.width);
  inside.height = std::min(outer.height, workArea.height);
  inside.left = std::clamp(outer.left, workArea.left, workArea.right() - inside.width);
  inside.top = std::clamp(outer.top, workArea.top, workArea.bottom() - inside.height);
  return inside;
}

}  // namespace form
