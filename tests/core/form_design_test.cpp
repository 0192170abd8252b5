// The form's design as data: the controls every window builds, the tab order and
// the layout rule.
#include <gtest/gtest.h>

#include "form/form_design.h"

namespace {

using form::ControlId;
using form::Rect;
using form::Size;

// The expected values are written out by hand instead of being read from the form's own table, so
// a deliberate change to a control's name, place or caption has to be made here as well.
TEST(FormDesign, EveryControlHasItsNamePlaceAndCaption) {
  struct Row {
    ControlId id;
    const char* name;
    // In the order left, top, width, height. These are the stored bounds; the layout rule can give
    // other ones even at the designed client size.
    Rect bounds;
    const char16_t* caption;
  };
  const Row rows[] = {
      {ControlId::Label1, "Label1", {8, 11, 124, 13}, u"旧版インストールフォルダー"},
      {ControlId::Edit1, "Edit1", {176, 8, 681, 21}, u""},
      {ControlId::BitBtn1, "BitBtn1", {863, 8, 74, 25}, u"選択"},
      {ControlId::Label2, "Label2", {8, 42, 122, 13}, u"Ver.4プロジェクトフォルダー"},
      {ControlId::BitBtn2, "BitBtn2", {863, 37, 74, 25}, u"開く"},
      {ControlId::BitBtn3, "BitBtn3", {960, 8, 151, 43}, u"プロジェクト履歴読込"},
      {ControlId::BitBtn4, "BitBtn4", {960, 57, 151, 43}, u"Ver.4へ変換保存"},
      {ControlId::Label4, "Label4", {108, 74, 24, 13}, u"単価"},
      {ControlId::Edit3, "Edit3", {176, 66, 63, 21}, u"50"},
      {ControlId::Label3, "Label3", {8, 93, 231, 13}, u"※\u3000処理を中断するにはESCキーを押して下さい。"},
      {ControlId::CheckBox1, "CheckBox1", {8, 112, 497, 17}, u"保存先連番フォルダ・連番情報が存在しないプロジェクトをスキップする"},
      {ControlId::CheckBox2, "CheckBox2", {520, 112, 361, 17}, u"連番ファイルが存在しないプロジェクトをスキップする"},
      {ControlId::StringGrid1, "StringGrid1", {8, 144, 1105, 553}, u""},
      {ControlId::ProgressBar1, "ProgressBar1", {8, 703, 1103, 23}, u""},
      {ControlId::StatusBar1, "StatusBar1", {0, 732, 1119, 19}, u""},
  };
  for (const Row& row : rows) {
    const form::ControlDesign& design = form::Design(row.id);
    // Compares the characters; a plain EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(design.name, row.name);
    EXPECT_EQ(design.bounds, row.bounds) << row.name;
    // Wrapping one side in a std::u16string makes this a comparison of text, not of pointers.
    EXPECT_EQ(std::u16string(design.caption), row.caption) << row.name;
  }
  // The unit price label and its edit are stored as hidden, yet they keep real bounds and Edit3
  // keeps its tab stop.
  EXPECT_FALSE(form::Design(ControlId::Label4).visible);
  EXPECT_FALSE(form::Design(ControlId::Edit3).visible);
  EXPECT_TRUE(form::Design(ControlId::CheckBox1).checked);
  EXPECT_TRUE(form::Design(ControlId::CheckBox2).checked);
}

// The order follows neither the ids nor the positions: BitBtn3 comes after the grid, and CheckBox2
// stands between two buttons.
TEST(FormDesign, TabOrderAsStored) {
  const std::vector<ControlId> expected = {ControlId::Edit1,     ControlId::Edit2,       ControlId::BitBtn1,
                                           ControlId::BitBtn2,   ControlId::CheckBox1,   ControlId::StringGrid1,
                                           ControlId::BitBtn3,   ControlId::CheckBox2,   ControlId::BitBtn4,
                                           ControlId::Edit3};
  const auto order = form::TabOrder();
  // Copied into a vector so that the whole sequence is compared at once, length included.
  EXPECT_EQ(std::vector<ControlId>(order.begin(), order.end()), expected);
}

struct LayoutCase {
  // Becomes the last part of the test's name, so within a suite it must be unique and made of
  // letters, digits or underscores.
  const char* name;
  Size client;
  // Width is the client width less 16 and height the client height less 206: 1184 x 761 gives 1168
  // x 555.
  Rect grid;
  // The top is the client height less 52, which leaves 10 between grid and bar and 10 between bar
  // and status bar: for 751, the grid ends at 689, the bar runs from 699 to 722 and the status bar
  // starts at 732.
  Rect progress;
};

// Empty on purpose: it ties the case type to the suite name that TEST_P and
// INSTANTIATE_TEST_SUITE_P refer to.
class FormLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(FormLayout, GridAndProgressBarFollowTheClientArea) {
  const LayoutCase& c = GetParam();
  const form::ClientLayout layout = form::LayoutForClient(c.client);
  EXPECT_EQ(layout[ControlId::StringGrid1], c.grid);
  EXPECT_EQ(layout[ControlId::ProgressBar1], c.progress);
  // The parentheses around the Rect are needed, because the preprocessor would otherwise split the
  // braces at their commas into extra macro arguments.
  EXPECT_EQ(layout[ControlId::StatusBar1], (Rect{0, c.client.height - 19, c.client.width, 19}));
  // From the designed width upwards, extra room goes to the grid and the two bars; the other
  // controls must not move or grow.
  for (const form::ControlDesign& design : form::Controls())
    if (design.kind != form::ControlKind::StringGrid && design.kind != form::ControlKind::ProgressBar &&
        design.kind != form::ControlKind::StatusBar)
      EXPECT_EQ(layout[design.id], design.bounds) << design.name << " keeps its designed place";
  EXPECT_EQ(layout.statusPanelWidth, 500);
}

// At the designed client area the grid comes out as 1103 x 545, not the stored 1105 x 553, so the
// rule is applied there too and the stored bounds are not passed through.
INSTANTIATE_TEST_SUITE_P(
    Layout, FormLayout,
    testing::Values(LayoutCase{"Enlarged", {1184, 761}, {8, 144, 1168, 555}, {8, 709, 1168, 23}},
                    LayoutCase{"Minimum", {1200, 800}, {8, 144, 1184, 594}, {8, 748, 1184, 23}},
                    LayoutCase{"Designed", {1119, 751}, {8, 144, 1103, 545}, {8, 699, 1103, 23}}),
    [](const auto& info) { return std::string(info.param.name); });

// Narrower than designed, the folder edits give up width and the buttons keep
// their distance to the right edge; narrower still, CheckBox2 goes under CheckBox1.
struct NarrowCase {
  const char* name;
  Size client;
  // Falls by one for each unit the client is narrower than 1119, down to 200: at 889 it is 681 -
  // 230 = 451.
  int editWidth;
  int bitBtn1Left;
  int bitBtn3Left;
  Rect checkBox2;
  Rect grid;
  // Half the client width, rounded down and capped at 500: 889 gives 444, while 1118 would give
  // 559 and so stays at 500.
  int statusPanelWidth;
};

class NarrowLayout : public testing::TestWithParam<NarrowCase> {};

TEST_P(NarrowLayout, TheEditsGiveUpWidthAndTheGridTakesWhatIsLeft) {
  const NarrowCase& c = GetParam();
  const form::ClientLayout layout = form::LayoutForClient(c.client);
  for (ControlId edit : {ControlId::Edit1, ControlId::Edit2}) EXPECT_EQ(layout[edit].width, c.editWidth);
  for (ControlId button : {ControlId::BitBtn1, ControlId::BitBtn2}) EXPECT_EQ(layout[button].left, c.bitBtn1Left);
  for (ControlId button : {ControlId::BitBtn3, ControlId::BitBtn4}) EXPECT_EQ(layout[button].left, c.bitBtn3Left);
  EXPECT_EQ(layout[ControlId::CheckBox2], c.checkBox2);
  EXPECT_EQ(layout[ControlId::StringGrid1], c.grid);
  EXPECT_EQ(layout.statusPanelWidth, c.statusPanelWidth);
  // Edit3 lies below the folder edits' row and takes no part in the narrowing, unlike Edit1 and
  // Edit2.
  EXPECT_EQ(layout[ControlId::Edit3], form::Design(ControlId::Edit3).bounds);
  EXPECT_EQ(layout[ControlId::CheckBox1], form::Design(ControlId::CheckBox1).bounds);
}

// The checkbox limit is 889: CheckBox2 ends at 520 + 361 = 881, and 8 more are kept free. One unit
// less moves it to top 132 and pushes the grid from 144 to 164. Below the minimum, the edits stay
// at 200 and the grid height stops at 0, where 200 - 62 - 164 would be negative.
INSTANTIATE_TEST_SUITE_P(
    Layout, NarrowLayout,
    testing::Values(
        NarrowCase{"OneColumnNarrower", {1118, 751}, 680, 862, 959, {520, 112, 361, 17}, {8, 144, 1102, 545}, 500},
        NarrowCase{"CheckBoxesStillSideBySide", {889, 500}, 451, 633, 730, {520, 112, 361, 17}, {8, 144, 873, 294}, 444},
        NarrowCase{"CheckBox2UnderCheckBox1", {888, 500}, 450, 632, 729, {8, 132, 361, 17}, {8, 164, 872, 274}, 444},
        NarrowCase{"MinimumClientArea", {638, 298}, 200, 382, 479, {8, 132, 361, 17}, {8, 164, 622, 72}, 319},
        NarrowCase{"SmallerThanTheMinimum", {500, 200}, 200, 382, 479, {8, 132, 361, 17}, {8, 164, 484, 0}, 250}),
    [](const auto& info) { return std::string(info.param.name); });

// On every client area the window can have, each control lies inside it and
// none overlaps another (labels in their designed boxes, the hidden unit price
// included: it may be shown).
struct ClientAreaCase {
  const char* name;
  Size client;
};

class LayoutFits : public testing::TestWithParam<ClientAreaCase> {};

// The comparisons are strict, so rectangles that merely share an edge count as apart.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

TEST_P(LayoutFits, EveryControlLiesInsideTheClientAreaAndApart) {
  const Size client = GetParam().client;
  const form::ClientLayout layout = form::LayoutForClient(client);
  for (const form::ControlDesign& a : form::Controls()) {
    const Rect& r = layout[a.id];
    // The limits are inclusive because the status bar reaches the right and bottom edges exactly.
    EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right() <= client.width && r.bottom() <= client.height) << a.name;
    // A control squeezed to nothing could still pass the inside and overlap checks, so its size is
    // tested separately.
    EXPECT_GT(r.width, 0) << a.name;
    EXPECT_GT(r.height, 0) << a.name;
    // Overlap is symmetric, so comparing ids tests a pair once and keeps a control from being
    // compared with itself.
    for (const form::ControlDesign& b : form::Controls())
      if (a.id < b.id) EXPECT_FALSE(Overlap(r, layout[b.id])) << a.name << " and " << b.name;
  }
}

// The screen cases are the screen size divided by the scale, rounded down, less the 16 x 39 that
// MinimumOuter uses: 1366 x 768 at 150 percent is 910 x 512, which leaves 894 x 473.
INSTANTIATE_TEST_SUITE_P(Layout, LayoutFits,
                         testing::Values(ClientAreaCase{"DesignedMinimum", {1184, 761}},
                                         ClientAreaCase{"Designed", {1119, 751}},
                                         ClientAreaCase{"Screen1366x768At125Percent", {1076, 575}},
                                         ClientAreaCase{"Screen1366x768At150Percent", {894, 473}},
                                         ClientAreaCase{"Screen1920x1080At200Percent", {944, 501}},
                                         ClientAreaCase{"Screen1366x768At200Percent", {667, 345}},
                                         ClientAreaCase{"MinimumClientArea", form::MinimumClientSize()}),
                         [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the name FormLayout, since the parameterised suite is registered as
// Layout/FormLayout.
TEST(FormLayout, TheMinimumClientAreaHoldsTheEditsAtTheirMinimumAndAGridOfOneRow) {
  // The edits can give up 681 - 200 = 481, and 1119 - 481 = 638. The height is 164 above the grid,
  // 72 for the grid and 62 below it.
  EXPECT_EQ(form::MinimumClientSize(), (Size{638, 298}));
  const form::ClientLayout layout = form::LayoutForClient(form::MinimumClientSize());
  EXPECT_EQ(layout[ControlId::Edit1].width, form::kMinimumFolderEditWidth);
  EXPECT_EQ(layout[ControlId::StringGrid1].height, form::kMinimumGridHeight);
}

// The window taller than a 1366 x 768 screen: the minimum outer size is the
// designed one or the work area, whichever is smaller, each axis apart.
struct MinimumCase {
  const char* name;
  Size workArea;
  Size minimum;
};

class MinimumOuter : public testing::TestWithParam<MinimumCase> {};

TEST_P(MinimumOuter, IsTheDesignedMinimumOrTheWorkAreaWhicheverIsSmaller) {
  EXPECT_EQ(form::MinimumOuterSize(GetParam().workArea, {16, 39}), GetParam().minimum);
}

// The last case shows the floor: a work area of 400 x 200 does not pull the minimum below 654 x
// 337, the minimum client area plus 16 x 39, so there the window may exceed the work area.
INSTANTIATE_TEST_SUITE_P(
    Layout, MinimumOuter,
    testing::Values(MinimumCase{"LargeScreen", {1920, 1040}, {1200, 800}},
                    MinimumCase{"Screen1366x768At100Percent", {1366, 728}, {1200, 728}},
                    MinimumCase{"Screen1366x768At150Percent", {910, 512}, {910, 512}},
                    MinimumCase{"NarrowerOnly", {1024, 1000}, {1024, 800}},
                    MinimumCase{"SmallerThanTheControlsNeed", {400, 200}, {638 + 16, 298 + 39}}),
    [](const auto& info) { return std::string(info.param.name); });

// The larger value wins on each axis: 1300 x 700 against 1200 x 800 keeps its width and is raised
// to 800 in height.
TEST(FormLayout, AtLeastTakesWidthAndHeightApart) {
  EXPECT_EQ(form::AtLeast({900, 900}, {1200, 800}), (Size{1200, 900}));
  EXPECT_EQ(form::AtLeast({1300, 700}, {1200, 800}), (Size{1300, 800}));
  EXPECT_EQ(form::AtLeast({1300, 900}, {1200, 800}), (Size{1300, 900}));
}

struct PlaceCase {
  const char* name;
  Rect outer;
  // Has its own origin, which need not be 0, 0, as the second monitor case shows.
  Rect workArea;
  Rect placed;
};

class OpeningPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(OpeningPlace, TheWindowOpensInsideTheWorkArea) {
  EXPECT_EQ(form::InsideWorkArea(GetParam().outer, GetParam().workArea), GetParam().placed);
}

// A window that fits is moved and keeps its size: 1366 - 1200 = 166 and 728 - 700 = 28. One that
// is too large is cut to the work area and placed at its origin.
INSTANTIATE_TEST_SUITE_P(
    Layout, OpeningPlace,
    testing::Values(PlaceCase{"AlreadyInside", {100, 20, 1200, 700}, {0, 0, 1366, 728}, {100, 20, 1200, 700}},
                    PlaceCase{"PastTheRightAndBottom", {300, 100, 1200, 700}, {0, 0, 1366, 728}, {166, 28, 1200, 700}},
                    PlaceCase{"LargerThanTheWorkArea", {10, 10, 1216, 790}, {0, 0, 1024, 728}, {0, 0, 1024, 728}},
                    PlaceCase{"SecondMonitor", {0, 0, 800, 600}, {1920, 40, 1366, 728}, {1920, 40, 800, 600}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
