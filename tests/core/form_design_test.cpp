// The form's design as data: the controls every window builds, the tab order and
// the layout rule.
#include <gtest/gtest.h>

#include "form/form_design.h"

namespace {

using form::ControlId;
using form::Rect;
using form::Size;

TEST(FormDesign, EveryControlHasItsNamePlaceAndCaption) {
  struct Row {
    ControlId id;
    const char* name;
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
    EXPECT_STREQ(design.name, row.name);
    EXPECT_EQ(design.bounds, row.bounds) << row.name;
    EXPECT_EQ(std::u16string(design.caption), row.caption) << row.name;
  }
  EXPECT_FALSE(form::Design(ControlId::Label4).visible);
  EXPECT_FALSE(form::Design(ControlId::Edit3).visible);
  EXPECT_TRUE(form::Design(ControlId::CheckBox1).checked);
  EXPECT_TRUE(form::Design(ControlId::CheckBox2).checked);
}

TEST(FormDesign, TabOrderAsStored) {
  const std::vector<ControlId> expected = {ControlId::Edit1,     ControlId::Edit2,       ControlId::BitBtn1,
                                           ControlId::BitBtn2,   ControlId::CheckBox1,   ControlId::StringGrid1,
                                           ControlId::BitBtn3,   ControlId::CheckBox2,   ControlId::BitBtn4,
                                           ControlId::Edit3};
  const auto order = form::TabOrder();
  EXPECT_EQ(std::vector<ControlId>(order.begin(), order.end()), expected);
}

struct LayoutCase {
  const char* name;
  Size client;
  Rect grid;
  Rect progress;
};

class FormLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(FormLayout, GridAndProgressBarFollowTheClientArea) {
  const LayoutCase& c = GetParam();
  const form::ClientLayout layout = form::LayoutForClient(c.client);
  EXPECT_EQ(layout.grid, c.grid);
  EXPECT_EQ(layout.progress, c.progress);
  EXPECT_EQ(layout.statusBar, (Rect{0, c.client.height - 19, c.client.width, 19}));
}

INSTANTIATE_TEST_SUITE_P(
    Layout, FormLayout,
    testing::Values(LayoutCase{"Enlarged", {1184, 761}, {8, 144, 1168, 555}, {8, 709, 1168, 23}},
                    LayoutCase{"Minimum", {1200, 800}, {8, 144, 1184, 594}, {8, 748, 1184, 23}},
                    LayoutCase{"Designed", {1119, 751}, {8, 144, 1103, 545}, {8, 699, 1103, 23}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FormLayout, MinimumOuterSizeWidthAndHeightApart) {
  EXPECT_EQ(form::AtLeastMinimumOuter({900, 900}), (Size{1200, 900}));
  EXPECT_EQ(form::AtLeastMinimumOuter({1300, 700}), (Size{1300, 800}));
  EXPECT_EQ(form::AtLeastMinimumOuter({1300, 900}), (Size{1300, 900}));
}

}  // namespace
