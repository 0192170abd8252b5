// The shipped Windows program on the screens its users have: under Wine in an X
// server, with a virtual desktop of each size at each DPI, on the sample
// installation. For every screen the window opens inside the work area, every
// control lies inside the client area and none overlaps another, the grid's
// column lines are grabbed as far from the line as the DPI makes 2 designed
// pixels, and a picture of the screen is kept for a person to look at
// (LUMORA_SCREENS_DIR/<row>.png).
//
// Run by scripts/test-windows-e2e, which provides the X server (DISPLAY) and names
// the program, the window probe and a work folder: LUMORA_WIN32_EXE,
// LUMORA_WIN32_PROBE, LUMORA_SCREENS_DIR. Each row restarts the wineserver (the
// desktop's size and the DPI take effect only then).

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "win32/wine_session.h"

namespace {

namespace fs = std::filesystem;
using winesession::Env;
using winesession::Session;
using winesession::WaitFor;

const std::string kReadDone = "プロジェクト履歴を読込みました。";
constexpr int kDragPixels = 40;  // how far the probe drags a column line

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool Inside(const Box& outer) const {
    return left >= outer.left && top >= outer.top && right <= outer.right && bottom <= outer.bottom;
  }
  bool Overlaps(const Box& other) const {
    return left < other.right && other.left < right && top < other.bottom && other.top < bottom;
  }
};

Box ParseBox(const std::string& edges) {
  Box box;
  std::sscanf(edges.c_str(), "%d,%d,%d,%d", &box.left, &box.top, &box.right, &box.bottom);
  return box;
}

std::string Describe(const Box& box) {
  std::ostringstream out;
  out << "(" << box.left << "," << box.top << ")-(" << box.right << "," << box.bottom << ")";
  return out.str();
}

struct ScreenRow {
  const char* name;
  int dpi;
  int width;
  int height;
};

// The program on a row's screen, once it has read the sample's history. One
// prefix serves every row; it is made once and its wineserver ends with the test.
class WineScreens : public testing::TestWithParam<ScreenRow> {
 protected:
  static void SetUpTestSuite() {
    if (session_) return;
    const std::string exe = Env("LUMORA_WIN32_EXE"), probe = Env("LUMORA_WIN32_PROBE");
    shots_ = Env("LUMORA_SCREENS_DIR");
    ASSERT_FALSE(exe.empty() || probe.empty() || shots_.empty() || Env("DISPLAY").empty())
        << "run through scripts/test-windows-e2e";
    fs::create_directories(shots_);
    session_ = std::make_unique<Session>(shots_ / "sample-prefix", exe, probe);
    ASSERT_TRUE(session_->Make());
  }

  void SetUp() override {
    ASSERT_TRUE(session_);
    const ScreenRow& row = GetParam();
    ASSERT_TRUE(session_->SetScreen({row.dpi, row.width, row.height}));
    ASSERT_TRUE(session_->Start());
    ASSERT_TRUE(WaitFor([] { return session_->Shows("panel0", kReadDone); }, std::chrono::seconds(60)));
  }

  void TearDown() override {
    if (!session_) return;
    session_->Probe("close");
    EXPECT_EQ(session_->WaitForExit(std::chrono::seconds(20)), 0);
  }

  // The screen as a PNG file named after the row.
  static void KeepPicture(const std::string& name) {
    const fs::path bmp = shots_ / (name + ".bmp"), png = shots_ / (name + ".png");
    ASSERT_TRUE(session_->Shot(bmp));
    QImage picture(QString::fromStdString(bmp.string()));
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(png.string())));
    fs::remove(bmp);
  }

  static inline std::unique_ptr<Session> session_;
  static inline fs::path shots_;
};

std::string RowName(const testing::TestParamInfo<ScreenRow>& info) { return info.param.name; }

// Every control inside the client area and apart; the pointer 2 designed pixels
// right of one of the grid's column lines grabs it, as far from the line as the
// DPI makes them, and a drag then widens the column.
TEST_P(WineScreens, TheWindowFitsTheScreenAndTheGridsLinesAreGrabbedAtItsDpi) {
  const ScreenRow& row = GetParam();
  const auto layout = session_->Probe("layout");
  ASSERT_EQ(layout.count("client"), 1u) << "no window";
  EXPECT_EQ(layout.at("dpi"), std::to_string(row.dpi));
  EXPECT_EQ(layout.at("monitor"), "0,0," + std::to_string(row.width) + "," + std::to_string(row.height));
  const Box window = ParseBox(layout.at("window"));
  EXPECT_TRUE(window.Inside(ParseBox(layout.at("workarea"))))
      << "window " << Describe(window) << ", work area " << layout.at("workarea");

  const Box client = ParseBox(layout.at("client"));
  std::vector<std::pair<std::string, Box>> shown;
  for (const auto& [key, value] : layout) {
    if (key.rfind("control.", 0) != 0 || value.rfind("visible,", 0) != 0) continue;
    const std::string name = key.substr(8);
    const Box box = ParseBox(value.substr(8));
    EXPECT_TRUE(box.Inside(client)) << name << " " << Describe(box) << " outside the client area " << Describe(client);
    EXPECT_TRUE(box.right > box.left && box.bottom > box.top) << name << " " << Describe(box);
    for (const auto& [other, otherBox] : shown)
      EXPECT_FALSE(box.Overlaps(otherBox)) << name << " " << Describe(box) << " overlaps " << other << " "
                                           << Describe(otherBox);
    shown.emplace_back(name, box);
  }
  EXPECT_GE(shown.size(), 14u);
  KeepPicture(row.name);

  const auto sized = session_->Probe("size-column");
  ASSERT_EQ(sized.count("colwidth_after"), 1u) << "no window";
  const int grown = std::stoi(sized.at("colwidth_after")) - std::stoi(sized.at("colwidth_before"));
  EXPECT_NEAR(grown, (kDragPixels * 96 + row.dpi / 2) / row.dpi, 1) << "the column line was not grabbed";
}

// Each DPI on each screen. The Windows display settings offer only some of them
// (a 1366 x 768 screen up to 125 %); the others come from custom scaling.
INSTANTIATE_TEST_SUITE_P(
    Screens, WineScreens,
    testing::Values(ScreenRow{"Dpi96_1366x768", 96, 1366, 768}, ScreenRow{"Dpi120_1366x768", 120, 1366, 768},
                    ScreenRow{"Dpi144_1366x768", 144, 1366, 768}, ScreenRow{"Dpi192_1366x768", 192, 1366, 768},
                    ScreenRow{"Dpi96_1920x1080", 96, 1920, 1080}, ScreenRow{"Dpi120_1920x1080", 120, 1920, 1080},
                    ScreenRow{"Dpi144_1920x1080", 144, 1920, 1080}, ScreenRow{"Dpi192_1920x1080", 192, 1920, 1080},
                    ScreenRow{"Dpi96_2560x1440", 96, 2560, 1440}, ScreenRow{"Dpi120_2560x1440", 120, 2560, 1440},
                    ScreenRow{"Dpi144_2560x1440", 144, 2560, 1440}, ScreenRow{"Dpi192_2560x1440", 192, 2560, 1440}),
    RowName);

}  // namespace
