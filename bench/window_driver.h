#pragma once
// What the benchmark drives: the two long operations as the window runs them, on
// the offscreen platform, the message pump included.

#include <string>

#include "history/history_grid.h"
#include "platform/io_result.h"

namespace bench {

class WindowDriver {
 public:
  virtual ~WindowDriver() = default;
  // The history reading of "プロジェクト履歴読込" for the install folder (Edit1).
  virtual int Read(const platform::Text& installFolder) = 0;
  // "Ver.4へ変換保存" into the Ver.4 projects folder (Edit2).
  virtual int Convert(const platform::Text& ver4Folder) = 0;
  virtual const history::HistoryGrid& Grid() const = 0;
  virtual int RecordCount() const = 0;
  // The window's own record of its longest pause between two real turns of the
  // event loop during the last operation, in ms; negative when it keeps none.
  virtual double WindowLongestTurnGapMs() const = 0;
  virtual std::string Describe() const = 0;
};

WindowDriver* MakeWindowDriver();

}  // namespace bench
