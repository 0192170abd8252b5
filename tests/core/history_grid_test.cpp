#include <gtest/gtest.h>

#include "history/history_grid.h"

using namespace history;

struct ColourCase {
  const char* name;
  std::u16string status;
  RowColour expected;
};

class StatusColour : public testing::TestWithParam<ColourCase> {};

TEST_P(StatusColour, DecidedByExactStatusText) {
  EXPECT_EQ(ColourForStatus(GetParam().status), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusColour,
    testing::Values(ColourCase{"NoDestination", StatusNoDestination, RowColour::NoDestination},
                    ColourCase{"NoSerialFolder", StatusNoSerialFolder, RowColour::NoSerialFolder},
                    ColourCase{"NoSerialInfo", StatusNoSerialInfo, RowColour::NoSerialInfo},
                    ColourCase{"NoSerialFiles", StatusNoSerialFiles, RowColour::NoSerialFiles},
                    ColourCase{"SerialInfoUnreadable", StatusSerialInfoUnreadable, RowColour::NoSerialInfo},
                    ColourCase{"RecordCutShort", StatusRecordCutShort, RowColour::NoDestination},
                    ColourCase{"Empty", u"", RowColour::Normal},
                    ColourCase{"OneCharacterShort", u"連番情報", RowColour::Normal},
                    ColourCase{"TrailingBlank", u"連番情報無し ", RowColour::Normal}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusColourValues, MatchTheDesignedColours) {
  auto rgb = ColourRgb(RowColour::NoSerialFolder);  // 38911 = 0x0097FF, red in the low byte
  EXPECT_EQ(rgb.r, 255);
  EXPECT_EQ(rgb.g, 151);
  EXPECT_EQ(rgb.b, 0);
  rgb = ColourRgb(RowColour::NoSerialInfo);  // 41120 = 0x00A0A0
  EXPECT_EQ(rgb.r, 160);
  EXPECT_EQ(rgb.g, 160);
  rgb = ColourRgb(RowColour::NoSerialFiles);  // 52479 = 0x00CCFF
  EXPECT_EQ(rgb.r, 255);
  EXPECT_EQ(rgb.g, 204);
  EXPECT_FALSE(CellTakesStatusColour(0, 5));
  EXPECT_FALSE(CellTakesStatusColour(3, 0));
  EXPECT_TRUE(CellTakesStatusColour(1, 1));
}

TEST(ClearGrid, KeepsHeadersRowNumbersAndRowCount) {
  HistoryGrid grid;
  grid.SetRowCount(4);
  grid.SetCell(ColNumber, 0, u"No.");
  grid.SetCell(ColStatus, 0, u"状態");
  grid.SetCell(ColNumber, 2, u"    2");
  grid.SetCell(ColProjectName, 2, u"A");
  grid.SetCell(ColStatus, 3, StatusNoSerialInfo);
  grid.Clear();
  EXPECT_EQ(grid.RowCount(), 4);
  EXPECT_EQ(grid.Cell(ColNumber, 0), u"No.");
  EXPECT_EQ(grid.Cell(ColStatus, 0), u"状態");
  EXPECT_EQ(grid.Cell(ColNumber, 2), u"    2");
  EXPECT_EQ(grid.Cell(ColProjectName, 2), u"");
  EXPECT_EQ(grid.Cell(ColStatus, 3), u"");
}
