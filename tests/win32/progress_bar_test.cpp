// ProgressBar1's paint rule (win32/ProgressBar.h): a change of position draws
// again only the stretch it changes, a slice at a time, and at the next turn of
// the event loop. A spy beneath the rule sees what the control is asked to draw:
// the width of each paint's update rectangle, or of each bitmap it draws into.

#include "ProgressBar.h"

#include <gtest/gtest.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int kWidth = 600, kHeight = 23;  // inside the null display driver's screen
constexpr UINT_PTR kSpyId = 0x5350;

// The widths the control was asked to draw, in the order asked.
LRESULT CALLBACK SpyProc(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto& widths = *reinterpret_cast<std::vector<int>*>(data);
  if (message == WM_PAINT && !wParam) {
    RECT update{};
    if (GetUpdateRect(bar, &update, FALSE)) widths.push_back(update.right - update.left);
  } else if (message == WM_PRINTCLIENT) {
    BITMAP bitmap{};
    if (GetObjectW(GetCurrentObject(reinterpret_cast<HDC>(wParam), OBJ_BITMAP), sizeof bitmap, &bitmap))
      widths.push_back(bitmap.bmWidth);
  }
  return DefSubclassProc(bar, message, wParam, lParam);
}

// Turns of the event loop until nothing of the bar waits to be drawn (a slice
// left for later waits on a timer).
void TurnUntilDrawn(HWND bar) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < giveUp) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (!GetUpdateRect(bar, nullptr, FALSE)) {
      Sleep(30);  // a timer for an owed slice comes due
      if (!PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) && !GetUpdateRect(bar, nullptr, FALSE)) return;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
}

class ProgressBarPaint : public testing::Test {
 protected:
  void SetUp() override {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    owner_ = CreateWindowExW(0, WC_STATICW, L"", WS_POPUP | WS_VISIBLE, 0, 0, kWidth + 20, kHeight + 20, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(owner_);
    bar_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, kWidth, kHeight, owner_, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(bar_);
    ASSERT_TRUE(SetWindowSubclass(bar_, SpyProc, kSpyId, reinterpret_cast<DWORD_PTR>(&widths_)));
    win32::PaintProgressChangesOnly(bar_);
    SendMessageW(bar_, PBM_SETRANGE32, 0, 100);
    UpdateWindow(owner_);
    TurnUntilDrawn(bar_);
  }
  void TearDown() override {
    if (owner_) DestroyWindow(owner_);
  }
  void MoveTo(int position) {
    SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
  }

  HWND owner_ = nullptr, bar_ = nullptr;
  std::vector<int> widths_;
};

struct StepRow {
  const char* name;
  int from, to;
};

class ProgressSteps : public ProgressBarPaint, public testing::WithParamInterface<StepRow> {};

// The stretch between the two ends, and a margin of a block beside each end.
TEST_P(ProgressSteps, DrawOnlyTheStretchTheyChangeASliceAtATime) {
  const StepRow& row = GetParam();
  MoveTo(row.from);
  TurnUntilDrawn(bar_);
  widths_.clear();
  MoveTo(row.to);
  EXPECT_TRUE(widths_.empty()) << "drawn before the event loop turned";
  TurnUntilDrawn(bar_);
  ASSERT_FALSE(widths_.empty());
  const int changed = std::abs(row.to - row.from) * kWidth / 100;
  int drawn = 0;
  for (int width : widths_) {
    EXPECT_LE(width, 6000 / kHeight) << "a paint wider than a slice";
    drawn += width;
  }
  EXPECT_GE(drawn, changed);
  EXPECT_LE(drawn, changed + 2 * (kHeight + 2) + 2);
  EXPECT_EQ(SendMessageW(bar_, PBM_GETPOS, 0, 0), row.to);
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgressSteps,
                         testing::Values(StepRow{"OnePercent", 50, 51}, StepRow{"EightPercent", 20, 28},
                                         StepRow{"WholeBar", 0, 100}, StepRow{"BackToTheStart", 100, 0}),
                         [](const testing::TestParamInfo<StepRow>& info) { return info.param.name; });

// Several changes between two turns are drawn together, once.
TEST_F(ProgressBarPaint, ChangesBetweenTwoTurnsAreDrawnOnce) {
  MoveTo(10);
  TurnUntilDrawn(bar_);
  widths_.clear();
  for (int position : {12, 14, 16, 18}) MoveTo(position);
  TurnUntilDrawn(bar_);
  int drawn = 0;
  for (int width : widths_) drawn += width;
  EXPECT_LE(drawn, 8 * kWidth / 100 + 2 * (kHeight + 2) + 2);
}

// What else is to be drawn (the bar uncovered) is drawn whole, at once.
TEST_F(ProgressBarPaint, AnUncoveredBarIsDrawnWhole) {
  MoveTo(40);
  TurnUntilDrawn(bar_);
  widths_.clear();
  InvalidateRect(bar_, nullptr, TRUE);
  TurnUntilDrawn(bar_);
  EXPECT_EQ(widths_, (std::vector<int>{kWidth}));
}

}  // namespace
