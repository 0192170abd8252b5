#pragma once
// TForm1, the one window, in Qt: a view of the form controller. It builds its
// controls from the form's design, forwards every event to the controller's
// handler of the same name and shows what the controller asks (form::FormView).
// The rules (guards, busy frame, pump, layout, start-up) live in the controller.

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSessionManager>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <optional>

#include "HistoryModel.h"
#include "HistoryView.h"
#include "form/form_controller.h"
#include "form/form_view.h"

class TForm1 : public QWidget, private form::FormView {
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
  QLabel* StatusPanel[form::kStatusPanelCount];
  QTimer* Timer1;

  // ---------------------------------------------------------------- the form
  form::FormController& Controller() { return controller_; }
  app::HistoryModel& Model() { return *model_; }

  // ---------------------------------------------------------------- handlers
  void FormCreate() { controller_.FormCreate(); }
  void FormShow() { controller_.FormShow(); }
  void FormResize() { controller_.FormResize(); }
  void FormKeyUp(int key, Qt::KeyboardModifiers shift) { controller_.FormKeyUp(key, shift.toInt()); }
  void Timer1Timer() { controller_.Dispatch(&form::FormController::Timer1Timer); }
  void BitBtn1Click() { controller_.Dispatch(&form::FormController::BitBtn1Click); }
  void BitBtn2Click() { controller_.Dispatch(&form::FormController::BitBtn2Click); }
  void BitBtn3Click() { controller_.Dispatch(&form::FormController::BitBtn3Click); }
  void BitBtn4Click() { controller_.Dispatch(&form::FormController::BitBtn4Click); }
  void StringGrid1SelectCell(int ACol, int ARow, bool& CanSelect) {
    controller_.StringGrid1SelectCell(ACol, ARow, CanSelect);
  }
  void StringGrid1DblClick() { controller_.Dispatch(&form::FormController::StringGrid1DblClick); }

  // ---------------------------------------------------------------- test hooks
  // Answers the open dialog instead of the user: the chosen host path, or nothing
  // for a cancel. The dialog arrives set up as it would be shown.
  std::function<std::optional<QString>(QFileDialog&)> OpenDialogHook;
  // Receives the host folder the shell would open, instead of the file manager.
  std::function<void(const QString& hostFolder)> ShellOpenHook;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // ---------------------------------------------------------------- form::FormView
  platform::Text EditText(form::ControlId edit) const override;
  void SetEditText(form::ControlId edit, platform::TextView text) override;
  bool IsChecked(form::ControlId checkBox) const override;
  void SetCaption(platform::TextView caption) override;
  void SetUnitPriceVisible(bool visible) override;
  void SetButtonEnabled(form::ControlId button, bool enabled) override;
  std::optional<form::ControlId> FocusedControl() const override;
  void FocusForm() override;
  void BeginBusyCursor() override;
  void EndBusyCursor() override;
  bool StartTimer1(int intervalMs) override;
  void StopTimer1() override;
  std::optional<platform::Text> AskForInstallFile(const form::OpenDialogDesign& design,
                                                  const std::function<bool(platform::TextView)>& folderExists) override;
  void OpenInFileManager(platform::TextView folder) override;
  void BlockSessionEnd(platform::TextView reason) override;
  void AllowSessionEnd() override;
  void ProcessPendingEvents() override;
  void SyncGrid() override;
  void RepaintGrid() override;
  void ShowSelectedCell(int col, int row) override;
  void SetPanel(int panel, platform::TextView text) override;
  void SetProgress(int position) override;
  void ShowError(platform::TextView message) override;
  form::Size OuterSize() const override;
  form::Size ClientSize() const override;
  form::Size WorkAreaSize() const override;
  void SetMinimumOuterSize(form::Size minimum) override;
  void SetOuterSize(form::Size outer) override;
  void ApplyLayout(const form::ClientLayout& layout) override;
  void CloseWindow() override;

  // ---------------------------------------------------------------- construction
  void CreateControls();
  void CreateGrid();
  void CreateStatusBar();
  void SetTabOrder();
  void ConnectHandlers();
  QWidget* Control(form::ControlId id) const;
  QLineEdit* EditControl(form::ControlId id) const;
  bool OnEnter(QWidget* focus, bool autoRepeat);
  void CommitDataRequest(QSessionManager& manager);
  form::Size FrameExtra() const;
  QRect WorkArea() const;
  void MoveIntoWorkArea();

  form::FormController controller_{*this};
  app::HistoryModel* model_ = nullptr;
  std::map<QWidget*, form::ControlId> ids_;
  form::Size minimumOuter_;
  bool shownOnce_ = false;
};
