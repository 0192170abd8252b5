#pragma once
// Where the grid and the progress bar stand for a given client area, and the
// smallest outer size the main window may take. Everything else keeps its
// designed place.

#include <QRect>
#include <QSize>

namespace app {

inline constexpr int kMinOuterWidth = 1200;
inline constexpr int kMinOuterHeight = 800;

inline constexpr QSize kDesignedClientSize{1119, 751};
inline constexpr int kGridLeft = 8;
inline constexpr int kGridTop = 144;
inline constexpr int kProgressHeight = 23;
inline constexpr int kStatusBarHeight = 19;

struct ClientLayout {
  QRect grid;
  QRect progress;
  QRect statusBar;
};

// The grid keeps 10 px to the progress bar, which keeps 10 px to the status bar.
inline ClientLayout LayoutForClient(QSize client) {
  const int w = client.width();
  const int h = client.height();
  const int width = w - 2 * kGridLeft;
  ClientLayout layout;
  layout.grid = QRect(kGridLeft, kGridTop, width, h - kGridTop - kProgressHeight - kStatusBarHeight - 20);
  layout.progress = QRect(kGridLeft, h - kProgressHeight - kStatusBarHeight - 10, width, kProgressHeight);
  layout.statusBar = QRect(0, h - kStatusBarHeight, w, kStatusBarHeight);
  return layout;
}

}  // namespace app
