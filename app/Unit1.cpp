#include "Unit1.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextEdit>
#include <QUrl>
#include <algorithm>

#include "Application.h"
#include "FormLayout.h"
#include "Pictures.h"
#include "QtText.h"
#include "convert/conversion_run.h"
#include "convert/price_list.h"
#include "history/folder_scan.h"
#include "history/folder_settings.h"
#include "history/history_loader.h"
#include "text/text.h"

using app::ToQString;
using app::ToText;
using app::FromHostPath;
using app::ToHostPath;
using platform::Text;
using platform::TextView;

namespace {

constexpr int kEscapeKey = 27;
constexpr int kTimer1Interval = 2000;
constexpr int kStatusPanelWidth = 500;
constexpr int kUnitPriceMaxLength = 5;
constexpr qint64 kPumpIntervalNs = 15'000'000;
// Reading the clock costs about 100 ns on these hosts, more than the rest of a
// pump that is not due: look at it only on every few calls.
constexpr int kPumpsPerClockCheck = 8;

QFont FormFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  return font;
}

// Labels size themselves to their caption, as designed labels do, but never
// below their designed box.
void PlaceLabel(QLabel* label, int left, int top, int width, int height) {
  label->move(left, top);
  const QSize hint = label->sizeHint();
  label->resize(std::max(width, hint.width()), std::max(height, hint.height()));
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, app::ButtonPicture picture,
                        QRect geometry, int iconSize) {
  auto* button = new QPushButton(app::PictureFor(picture), caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIconSize(QSize(iconSize, iconSize));
  button->setGeometry(geometry);
  button->setAutoDefault(false);
  return button;
}

bool UsesEnterItself(QWidget* widget) {
  return qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
         qobject_cast<QAbstractSpinBox*>(widget);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  pumpClock_.start();
  CreateControls();
  ConnectHandlers();
  FormCreate();
  qApp->installEventFilter(this);
}

// The grid view and its model borrow grid_, which dies before the QWidget base
// would delete its children: they go first.
TForm1::~TForm1() {
  qApp->removeEventFilter(this);
  delete StringGrid1;
  delete model_;
}

// ---------------------------------------------------------------- construction

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setFont(FormFont());
  setWindowIcon(app::ProgramIcon());
  resize(app::kDesignedClientSize);

  Label1 = new QLabel(QStringLiteral("旧版インストールフォルダー"), this);
  PlaceLabel(Label1, 8, 11, 124, 13);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(176, 8, 681, 21);
  BitBtn1 = MakeButton(this, "BitBtn1", QStringLiteral("選択"), app::ButtonPicture::Choose, {863, 8, 74, 25}, 16);

  Label2 = new QLabel(QStringLiteral("Ver.4プロジェクトフォルダー"), this);
  PlaceLabel(Label2, 8, 42, 122, 13);
  Edit2 = new QLineEdit(this);
  Edit2->setGeometry(176, 39, 681, 21);
  BitBtn2 = MakeButton(this, "BitBtn2", QStringLiteral("開く"), app::ButtonPicture::Open, {863, 37, 74, 25}, 16);

  BitBtn3 = MakeButton(this, "BitBtn3", QStringLiteral("プロジェクト履歴読込"), app::ButtonPicture::Read,
                       {960, 8, 151, 43}, 24);
  BitBtn4 = MakeButton(this, "BitBtn4", QStringLiteral("Ver.4へ変換保存"), app::ButtonPicture::Convert,
                       {960, 57, 151, 43}, 24);
  BitBtn4->setDefault(true);

  Label4 = new QLabel(QStringLiteral("単価"), this);
  PlaceLabel(Label4, 108, 74, 24, 13);
  Edit3 = new QLineEdit(QStringLiteral("50"), this);
  Edit3->setGeometry(176, 66, 63, 21);
  Edit3->setMaxLength(kUnitPriceMaxLength);
  Edit3->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), Edit3));

  Label3 = new QLabel(QStringLiteral("※\u3000処理を中断するにはESCキーを押して下さい。"), this);
  Label3->setObjectName(QStringLiteral("Label3"));
  QPalette red = Label3->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  Label3->setPalette(red);
  PlaceLabel(Label3, 8, 93, 231, 13);

  CheckBox1 = new QCheckBox(QStringLiteral("保存先連番フォルダ・連番情報が存在しないプロジェクトをスキップする"), this);
  CheckBox1->setGeometry(8, 112, 497, 17);
  CheckBox1->setChecked(true);
  CheckBox2 = new QCheckBox(QStringLiteral("連番ファイルが存在しないプロジェクトをスキップする"), this);
  CheckBox2->setGeometry(520, 112, 361, 17);
  CheckBox2->setChecked(true);

  CreateGrid();

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setGeometry(8, 703, 1103, 23);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);

  CreateStatusBar();

  Timer1 = new QTimer(this);
  Timer1->setSingleShot(true);
  Timer1->setInterval(kTimer1Interval);

  Label1->setObjectName(QStringLiteral("Label1"));
  Label2->setObjectName(QStringLiteral("Label2"));
  Label4->setObjectName(QStringLiteral("Label4"));
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit3->setObjectName(QStringLiteral("Edit3"));
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  Timer1->setObjectName(QStringLiteral("Timer1"));
  SetTabOrder();
}

void TForm1::CreateGrid() {
  StringGrid1 = new app::HistoryView(this);
  StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
  StringGrid1->setGeometry(8, 144, 1105, 553);
  model_ = new app::HistoryModel(grid_, this);
  StringGrid1->setModel(model_);
}

void TForm1::CreateStatusBar() {
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(true);
  StatusBar1->setGeometry(0, 732, 1119, app::kStatusBarHeight);
  for (int panel = 0; panel < 2; ++panel) {
    StatusPanel[panel] = new QLabel(StatusBar1);
    StatusPanel[panel]->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
    StatusPanel[panel]->setFixedWidth(kStatusPanelWidth);
    StatusBar1->addWidget(StatusPanel[panel]);
  }
}

void TForm1::SetTabOrder() {
  QWidget* order[] = {Edit1, Edit2, BitBtn1, BitBtn2, CheckBox1, StringGrid1, BitBtn3, CheckBox2, BitBtn4, Edit3};
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void TForm1::ConnectHandlers() {
  auto guarded = [this](void (TForm1::*handler)()) { return [this, handler] { app::RunGuarded([&] { (this->*handler)(); }); }; };
  connect(BitBtn1, &QPushButton::clicked, this, guarded(&TForm1::BitBtn1Click));
  connect(BitBtn2, &QPushButton::clicked, this, guarded(&TForm1::BitBtn2Click));
  connect(BitBtn3, &QPushButton::clicked, this, guarded(&TForm1::BitBtn3Click));
  connect(BitBtn4, &QPushButton::clicked, this, guarded(&TForm1::BitBtn4Click));
  connect(Timer1, &QTimer::timeout, this, guarded(&TForm1::Timer1Timer));
  StringGrid1->selectCell = [this](int col, int row) {
    bool canSelect = true;
    StringGrid1SelectCell(col, row, canSelect);
    return canSelect;
  };
  StringGrid1->dblClick = [this] { app::RunGuarded([this] { StringGrid1DblClick(); }); };
}

// ---------------------------------------------------------------- form events

void TForm1::FormCreate() {
  state_.Starting = true;
  state_.RecordCount = 0;
  state_.TitleText = ToText(app::ApplicationTitle());
  setWindowTitle(ToQString(state_.TitleText));

  state_.DefaultProjectFolder = history::DefaultProjectFolderFor(platform::AppDataFolder());
  Edit2->setText(ToQString(state_.DefaultProjectFolder));
  state_.WorkLogName = history::kWorkLogName;
  state_.HistorySubfolder = history::kProjectsSubfolder;

  SetUnitPriceVisible(false);
  ApplyInstallProbe();
  SetGridColumns();
  state_.SelectedRow = 1;
  state_.SelectedCol = 1;
  ApplyClientLayout();
}

void TForm1::ApplyInstallProbe() {
  const history::ProbeResult probe = history::ProbeInstall();
  state_.HistorySubfolder = probe.historySubfolder;
  if (probe.installFolder.empty()) return;
  Edit1->setText(ToQString(probe.installFolder));
  if (probe.showUnitPrice) SetUnitPriceVisible(true);
}

void TForm1::SetGridColumns() {
  const auto& columns = history::Columns();
  for (int col = 0; col < history::kColumnCount; ++col) {
    grid_.SetCell(col, 0, columns[static_cast<size_t>(col)].header);
    StringGrid1->horizontalHeader()->resizeSection(col, columns[static_cast<size_t>(col)].width);
  }
  model_->Sync();
}

void TForm1::FormShow() {
  state_.Starting = false;
  Timer1->start();
}

void TForm1::Timer1Timer() {
  Timer1->stop();
  Timer1->setInterval(0);
  if (!Edit1->text().isEmpty()) BitBtn3Click();
}

void TForm1::FormResize() {
  const QSize frame = frameGeometry().size() - size();
  const QSize minClient = QSize(app::kMinOuterWidth, app::kMinOuterHeight) - frame;
  setMinimumSize(minClient);
  if (width() < minClient.width()) resize(minClient.width(), height());
  if (height() < minClient.height()) resize(width(), minClient.height());
  ApplyClientLayout();
}

void TForm1::ApplyClientLayout() {
  const app::ClientLayout layout = app::LayoutForClient(size());
  StringGrid1->setGeometry(layout.grid);
  ProgressBar1->setGeometry(layout.progress);
  StatusBar1->setGeometry(layout.statusBar);
}

void TForm1::FormKeyUp(int key, Qt::KeyboardModifiers) {
  if (key == kEscapeKey) state_.AbortRequested = true;
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shownOnce_) return;
  shownOnce_ = true;
  Edit1->setFocus(Qt::OtherFocusReason);
  FormShow();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// Closing during an operation asks it to stop, as ESC would; the loop then ends
// once the operation has returned.
void TForm1::closeEvent(QCloseEvent* event) {
  if (state_.Busy) state_.AbortRequested = true;
  QWidget::closeEvent(event);
}

// The window previews its controls' keys: ESC released anywhere in it reaches
// FormKeyUp, and Enter presses the default button.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || widget->window() != this) return false;
  QWidget* focus = QApplication::focusWidget();
  if (widget != (focus ? focus : this)) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::KeyRelease && key->key() == Qt::Key_Escape && !key->isAutoRepeat()) {
    FormKeyUp(kEscapeKey, key->modifiers());
    return false;
  }
  if (type == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
    return PressDefaultButton(widget);
  return false;
}

bool TForm1::PressDefaultButton(QWidget* focus) {
  if (auto* button = qobject_cast<QPushButton*>(focus)) {
    if (button->isEnabled()) button->click();
    return true;
  }
  if (UsesEnterItself(focus)) return false;
  if (BitBtn4->isEnabled() && BitBtn4->isVisible()) BitBtn4->click();
  return true;
}

// ---------------------------------------------------------------- folder buttons

void TForm1::BitBtn1Click() {
  if (state_.Busy) return;
  const std::optional<QString> chosen = AskForInstallFile();
  if (!chosen) return;
  const Text logical = platform::LogicalPath(ToHostPath(*chosen));
  if (logical.empty()) return;
  const Text folder = history::FolderOfFile(logical);
  Edit1->setText(ToQString(folder));
  state_.HistorySubfolder = history::HistorySubfolderForChosenFolder(folder);
  BitBtn3Click();
}

std::optional<QString> TForm1::AskForInstallFile() {
  QFileDialog dialog(this, QStringLiteral("インストール先フォルダ選択"));
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("Kestrel files (Kestrel*.exe)"));
  dialog.selectFile(QStringLiteral("Kestrel*.exe"));
  dialog.setSizeGripEnabled(true);
  std::optional<QString> chosen;
  if (OpenDialogHook) {
    chosen = OpenDialogHook(dialog);
  } else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    chosen = dialog.selectedFiles().constFirst();
  }
  // The folder of the chosen name must exist; the file itself need not.
  if (chosen && !QFileInfo(*chosen).dir().exists()) return std::nullopt;
  return chosen;
}

void TForm1::BitBtn2Click() {
  if (state_.Busy) return;
  const Text folder = NormalizeFolder(ToText(Edit2->text()), false);
  if (platform::FolderExists(folder, false)) OpenInShell(folder);
}

void TForm1::OpenInShell(TextView folder) {
  const std::optional<platform::HostPath> target = platform::ShellOpenTarget(folder);
  if (!target) return;
  const QString host = FromHostPath(*target);
  if (ShellOpenHook)
    ShellOpenHook(host);
  else
    QDesktopServices::openUrl(QUrl::fromLocalFile(host));
}

// ---------------------------------------------------------------- the two operations

app::BusyFrame::Buttons TForm1::Buttons() const { return {BitBtn1, BitBtn2, BitBtn3, BitBtn4}; }

void TForm1::BitBtn3Click() {
  if (state_.Busy || state_.Starting) return;
  ClearGrid();
  grid_.SetRowCount(history::kInitialRowCount);
  model_->Sync();
  app::BusyFrame frame(Buttons(), state_.Busy, this);
  SetUnitPriceVisible(false);
  BeginPumpWatch();
  LoadProjectHistory();
  EndPumpWatch();
}

void TForm1::BitBtn4Click() {
  if (state_.Busy || state_.Starting) return;
  app::BusyFrame frame(Buttons(), state_.Busy, this);
  BeginPumpWatch();
  ConvertToVer4();
  EndPumpWatch();
}

history::LoadResult TForm1::LoadProjectHistory() {
  const Text installFolder = ToText(Edit1->text());
  const history::LoadResult result = history::LoadProjectHistory(state_, grid_, *this, installFolder);
  GridChanged();
  return result;
}

convert::ConvertResult TForm1::ConvertToVer4() {
  return convert::ConvertToVer4(state_, grid_, *this, ToText(Edit1->text()), ToText(Edit2->text()));
}

Text TForm1::NormalizeFolder(TextView folder, bool addSeparator) { return text::NormalizeFolder(folder, addSeparator); }

// ---------------------------------------------------------------- the grid

void TForm1::StringGrid1SelectCell(int ACol, int ARow, bool& CanSelect) {
  if (state_.Busy || state_.Starting) {
    CanSelect = false;
    return;
  }
  state_.SelectedRow = ARow;
  state_.SelectedCol = ACol;
}

void TForm1::StringGrid1DblClick() {
  if (state_.Busy || state_.Starting) return;
  if (state_.SelectedRow < 1 || state_.SelectedCol < 1 || state_.SelectedRow > state_.RecordCount) return;
  const Text& destination = grid_.Cell(history::ColDestination, state_.SelectedRow);
  if (destination.empty()) return;
  const Text folder = NormalizeFolder(destination, false);
  if (platform::FolderExists(folder, false)) OpenInShell(folder);
}

void TForm1::ClearGrid() {
  grid_.Clear();
  model_->Sync();
}

// ---------------------------------------------------------------- the window services

void TForm1::Pump() {
  if (PumpHook) PumpHook();
  if (--pumpsUntilClockCheck_ > 0) return;
  pumpsUntilClockCheck_ = kPumpsPerClockCheck;
  if (pumpClock_.nsecsElapsed() - lastTurnNs_ < kPumpIntervalNs) return;
  PumpTurn();
}

void TForm1::PumpTurn() {
  longestGapNs_ = std::max(longestGapNs_, pumpClock_.nsecsElapsed() - lastTurnNs_);
  model_->Sync();
  QCoreApplication::processEvents();
  lastTurnNs_ = pumpClock_.nsecsElapsed();
}

void TForm1::BeginPumpWatch() {
  longestGapNs_ = 0;
  lastTurnNs_ = pumpClock_.nsecsElapsed();
}

void TForm1::EndPumpWatch() { longestGapNs_ = std::max(longestGapNs_, pumpClock_.nsecsElapsed() - lastTurnNs_); }

void TForm1::SetPanel(int panel, const Text& text) {
  if (panel == 0 || panel == 1) StatusPanel[panel]->setText(ToQString(text));
}

void TForm1::SetUnitPriceVisible(bool visible) {
  Label4->setVisible(visible);
  Edit3->setVisible(visible);
}

void TForm1::SetProgress(int position) { ProgressBar1->setValue(std::clamp(position, 0, 100)); }

Text TForm1::UnitPrice() const { return ToText(Edit3->text()); }

bool TForm1::SkipMissingFolders() const { return CheckBox1->isChecked(); }

bool TForm1::SkipMissingFiles() const { return CheckBox2->isChecked(); }

void TForm1::GridChanged() {
  model_->Sync();
  StringGrid1->viewport()->update();
}
