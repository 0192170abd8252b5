#pragma once
// The path the data takes: the legacy work log (in the install folder of Edit1,
// or its "projects\" subfolder) is read into the history grid, one row per
// project; the conversion turns the grid's rows into project files and a Ver.4
// work log in the projects folder of Edit2.
//
// TForm1 is the one window. It owns the form state and the history grid, lends
// both to the core operations for the length of one call, and serves them as
// their FormPort (pump, status panels, progress, unit price, check boxes). Its
// handlers only guard, frame and delegate; the rules live in the core.

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

#include "BusyFrame.h"
#include "HistoryModel.h"
#include "HistoryView.h"
#include "convert/conversion_run.h"
#include "history/form_state.h"
#include "history/history_loader.h"
#include "history/history_grid.h"
#include "platform/platform.h"

class TForm1 : public QWidget, public history::FormPort {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // ---------------------------------------------------------------- controls
  QLabel* Label1;
  QLineEdit* Edit1;  // legacy install folder
  QPushButton* BitBtn1;
  QLabel* Label2;
  QLineEdit* Edit2;  // Ver.4 projects folder
  QPushButton* BitBtn2;
  QPushButton* BitBtn3;
  QPushButton* BitBtn4;  // the default button
  QLabel* Label4;
  QLineEdit* Edit3;  // unit price
  QLabel* Label3;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  app::HistoryView* StringGrid1;
  QProgressBar* ProgressBar1;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel[2];
  QTimer* Timer1;

  // ---------------------------------------------------------------- state
  history::FormState& State() { return state_; }
  bool& Starting() { return state_.Starting; }
  bool& Busy() { return state_.Busy; }
  bool& AbortRequested() { return state_.AbortRequested; }
  int32_t& RecordCount() { return state_.RecordCount; }
  int32_t& SelectedRow() { return state_.SelectedRow; }
  int32_t& SelectedCol() { return state_.SelectedCol; }
  platform::Text& HistorySubfolder() { return state_.HistorySubfolder; }
  platform::Text& WorkLogName() { return state_.WorkLogName; }
  platform::Text& DefaultProjectFolder() { return state_.DefaultProjectFolder; }
  platform::Text& TitleText() { return state_.TitleText; }
  history::HistoryGrid& Grid() { return grid_; }
  app::HistoryModel& Model() { return *model_; }

  // ---------------------------------------------------------------- handlers
  void FormCreate();
  void FormShow();
  void FormResize();
  void FormKeyUp(int key, Qt::KeyboardModifiers shift);
  void Timer1Timer();
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void StringGrid1SelectCell(int ACol, int ARow, bool& CanSelect);
  void StringGrid1DblClick();
  void ClearGrid();

  // ---------------------------------------------------------------- the core's operations
  history::LoadResult LoadProjectHistory();
  convert::ConvertResult ConvertToVer4();
  static platform::Text NormalizeFolder(platform::TextView folder, bool addSeparator);

  // ---------------------------------------------------------------- FormPort
  void Pump() override;
  void SetPanel(int panel, const platform::Text& text) override;
  void SetUnitPriceVisible(bool visible) override;
  void SetProgress(int position) override;
  platform::Text UnitPrice() const override;
  bool SkipMissingFolders() const override;
  bool SkipMissingFiles() const override;
  void GridChanged() override;

  // The longest stretch of the last operation without a turn of the event loop.
  std::chrono::nanoseconds LongestPumpGap() const { return std::chrono::nanoseconds(longestGapNs_); }

  // ---------------------------------------------------------------- test hooks
  // Answers the open dialog instead of the user: the chosen host path, or nothing
  // for a cancel. The dialog arrives set up as it would be shown.
  std::function<std::optional<QString>(QFileDialog&)> OpenDialogHook;
  // Receives the host folder the shell would open, instead of the file manager.
  std::function<void(const QString& hostFolder)> ShellOpenHook;
  // Runs on every Pump() call, due or not.
  std::function<void()> PumpHook;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void CreateControls();
  void CreateGrid();
  void CreateStatusBar();
  void SetTabOrder();
  void ConnectHandlers();
  void SetGridColumns();
  void ApplyInstallProbe();
  void ApplyClientLayout();
  bool PressDefaultButton(QWidget* focus);
  void OpenInShell(platform::TextView folder);
  std::optional<QString> AskForInstallFile();
  app::BusyFrame::Buttons Buttons() const;
  void BeginPumpWatch();
  void EndPumpWatch();
  void PumpTurn();

  history::FormState state_;
  history::HistoryGrid grid_;
  app::HistoryModel* model_ = nullptr;
  bool shownOnce_ = false;
  QElapsedTimer pumpClock_;
  int pumpsUntilClockCheck_ = 1;
  qint64 lastTurnNs_ = 0;
  qint64 longestGapNs_ = 0;
};
