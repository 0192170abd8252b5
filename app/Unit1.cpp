#include "Unit1.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScreen>
#include <QValidator>
#include <QTextEdit>
#include <QUrl>
#include <QWindow>
#include <algorithm>

#include "Application.h"
#include "Pictures.h"
#include "QtText.h"
#include "form/input_rules.h"
#include "platform/folders.h"
#include "platform/paths.h"

using app::FromHostPath;
using app::ToHostPath;
using app::ToQString;
using app::ToText;
using form::ControlId;
using form::ControlKind;

namespace {

QRect ToQRect(const form::Rect& r) { return QRect(r.left, r.top, r.width, r.height); }
QString Q(const char16_t* text) { return ToQString(text); }

QFont FormFont() {
  QFont font(Q(form::kFormFont.face));
  font.setPixelSize(form::kFormFont.pixelHeight);
  return font;
}

// Labels size themselves to their caption, as designed labels do, but never
// below their designed box.
void PlaceLabel(QLabel* label, const form::Rect& bounds) {
  label->move(bounds.left, bounds.top);
  const QSize hint = label->sizeHint();
  label->resize(std::max(bounds.width, hint.width()), std::max(bounds.height, hint.height()));
}

bool UsesEnter(QWidget* widget) {
  return qobject_cast<QTextEdit*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
         qobject_cast<QAbstractSpinBox*>(widget);
}

// Edit3 takes what the form's unit price rule accepts, in the form the rule gives
// it, whichever way the text arrives: Qt asks the validator after typing, the input
// method's commit, a paste and a drop alike, and keeps the old text when refused.
class UnitPriceValidator : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& /*pos*/) const override {
    const std::optional<platform::Text> accepted = form::AcceptedUnitPrice(ToText(input));
    if (!accepted) return Invalid;
    input = ToQString(*accepted);
    return Acceptable;
  }
};

// The open dialog refuses a typed name whose folder does not exist, and stays open.
class InstallFileDialog : public QFileDialog {
 public:
  InstallFileDialog(QWidget* parent, const QString& title, std::function<bool(platform::TextView)> folderExists)
      : QFileDialog(parent, title), folderExists_(std::move(folderExists)) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (!files.isEmpty() && !folderExists_(platform::LogicalPath(ToHostPath(files.constFirst())))) return;
    QFileDialog::accept();
  }

 private:
  std::function<bool(platform::TextView)> folderExists_;
};

// A panel that cuts its text short shows the whole text as its tooltip; one that
// shows it whole has none.
void TipWhereCut(QLabel* panel) {
  const bool cut = panel->fontMetrics().horizontalAdvance(panel->text()) > panel->contentsRect().width();
  panel->setToolTip(cut ? panel->text() : QString());
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent) {
  CreateControls();
  ConnectHandlers();
  FormCreate();
  qApp->installEventFilter(this);
  connect(qApp, &QGuiApplication::commitDataRequest, this, &TForm1::CommitDataRequest, Qt::DirectConnection);
}

// The grid view and its model borrow the controller's grid, which dies before the
// QWidget base would delete its children: they go first.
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
  resize(form::kDesignedClientSize.width, form::kDesignedClientSize.height);

  for (const form::ControlDesign& design : form::Controls()) {
    QWidget* widget = nullptr;
    switch (design.kind) {
      case ControlKind::Label: {
        auto* label = new QLabel(Q(design.caption), this);
        PlaceLabel(label, design.bounds);
        widget = label;
        break;
      }
      case ControlKind::Edit: widget = new QLineEdit(Q(design.caption), this); break;
      case ControlKind::BitBtn: {
        auto* button = new QPushButton(app::PictureFor(design.picture), Q(design.caption), this);
        button->setIconSize(QSize(design.pictureSize, design.pictureSize));
        button->setAutoDefault(false);
        widget = button;
        break;
      }
      case ControlKind::CheckBox: {
        auto* box = new QCheckBox(Q(design.caption), this);
        box->setChecked(design.checked);
        widget = box;
        break;
      }
      case ControlKind::StringGrid: CreateGrid(); widget = StringGrid1; break;
      case ControlKind::ProgressBar: widget = ProgressBar1 = new QProgressBar(this); break;
      case ControlKind::StatusBar: CreateStatusBar(); widget = StatusBar1; break;
    }
    widget->setObjectName(QString::fromLatin1(design.name));
    if (design.kind != ControlKind::Label) widget->setGeometry(ToQRect(design.bounds));
    widget->setVisible(design.visible);
    ids_[widget] = design.id;
  }
  Label1 = static_cast<QLabel*>(Control(ControlId::Label1));
  Label2 = static_cast<QLabel*>(Control(ControlId::Label2));
  Label3 = static_cast<QLabel*>(Control(ControlId::Label3));
  Label4 = static_cast<QLabel*>(Control(ControlId::Label4));
  Edit1 = EditControl(ControlId::Edit1);
  Edit2 = EditControl(ControlId::Edit2);
  Edit3 = EditControl(ControlId::Edit3);
  BitBtn1 = static_cast<QPushButton*>(Control(ControlId::BitBtn1));
  BitBtn2 = static_cast<QPushButton*>(Control(ControlId::BitBtn2));
  BitBtn3 = static_cast<QPushButton*>(Control(ControlId::BitBtn3));
  BitBtn4 = static_cast<QPushButton*>(Control(ControlId::BitBtn4));
  CheckBox1 = static_cast<QCheckBox*>(Control(ControlId::CheckBox1));
  CheckBox2 = static_cast<QCheckBox*>(Control(ControlId::CheckBox2));

  BitBtn4->setDefault(true);
  Edit3->setValidator(new UnitPriceValidator(Edit3));
  QPalette red = Label3->palette();
  red.setColor(QPalette::WindowText,
               QColor(form::kEscapeNoteColour.r, form::kEscapeNoteColour.g, form::kEscapeNoteColour.b));
  Label3->setPalette(red);
  ProgressBar1->setRange(form::kProgressMin, form::kProgressMax);
  ProgressBar1->setValue(form::kProgressMin);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFocusPolicy(Qt::NoFocus);

  // Screen readers name each edit after its label, and the grid by its own name.
  for (const form::ControlDesign& design : form::Controls())
    if (const std::optional<ControlId> label = form::LabelOf(design.id))
      static_cast<QLabel*>(Control(*label))->setBuddy(Control(design.id));
  StringGrid1->setAccessibleName(Q(form::kGridAccessibleName));

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setSingleShot(true);
  Timer1->setInterval(form::kTimer1IntervalMs);
  SetTabOrder();
}

void TForm1::CreateGrid() {
  StringGrid1 = new app::HistoryView(this);
  model_ = new app::HistoryModel(controller_.Grid(), this);
  model_->hint = [this](int col, int row) { return controller_.CellHint(col, row); };
  StringGrid1->setModel(model_);
}

void TForm1::CreateStatusBar() {
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(true);
  for (int panel = 0; panel < form::kStatusPanelCount; ++panel) {
    StatusPanel[panel] = new QLabel(StatusBar1);
    StatusPanel[panel]->setObjectName(QStringLiteral("StatusPanel%1").arg(panel));
    StatusPanel[panel]->setFixedWidth(form::kStatusPanelWidth);
    StatusBar1->addWidget(StatusPanel[panel]);
  }
}

void TForm1::SetTabOrder() {
  const auto order = form::TabOrder();
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(Control(order[i - 1]), Control(order[i]));
}

void TForm1::ConnectHandlers() {
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  StringGrid1->selectCell = [this](int col, int row) {
    bool canSelect = true;
    StringGrid1SelectCell(col, row, canSelect);
    return canSelect;
  };
  StringGrid1->dblClick = [this] { StringGrid1DblClick(); };
  StringGrid1->rowsText = [this](int first, int last) {
    return ToQString(form::RowsAsTabSeparated(controller_.Grid(), first, last, u"\n"));
  };
}

QWidget* TForm1::Control(ControlId id) const {
  for (const auto& [widget, known] : ids_)
    if (known == id) return widget;
  return nullptr;
}

QLineEdit* TForm1::EditControl(ControlId id) const { return static_cast<QLineEdit*>(Control(id)); }

// ---------------------------------------------------------------- window events

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  SetMinimumOuterSize(minimumOuter_);  // the frame is known now
  if (shownOnce_) return;
  shownOnce_ = true;
  // The window opens at its designed size, at least the minimum for the frame and
  // the screen it is on, inside the work area.
  resize(form::kDesignedClientSize.width, form::kDesignedClientSize.height);
  FormResize();
  MoveIntoWorkArea();
  // Another screen brings another work area, and with it another minimum size.
  if (QWindow* window = windowHandle()) connect(window, &QWindow::screenChanged, this, [this] { FormResize(); });
  Control(form::TabOrder().front())->setFocus(Qt::OtherFocusReason);
  FormShow();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

// The session manager asks before a logoff: while an operation runs the logoff is
// cancelled when the manager lets us speak. A session that ends all the same quits
// the application, which closes the window as the close box does.
void TForm1::CommitDataRequest(QSessionManager& manager) {
  if (!controller_.FormQueryEndSession() && manager.allowsInteraction()) manager.cancel();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (controller_.FormCloseQuery())
    QWidget::closeEvent(event);
  else
    event->ignore();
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
    FormKeyUp(form::kEscapeKey, key->modifiers());
    return false;
  }
  if (type == QEvent::KeyPress && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
    return OnEnter(widget, key->isAutoRepeat());
  return false;
}

// Enter goes where the form's Enter rule sends it. True: the key is used up.
bool TForm1::OnEnter(QWidget* focus, bool autoRepeat) {
  const form::EnterAnswer answer =
      form::AnswerEnter({FocusedControl(), UsesEnter(focus), autoRepeat}, [this](ControlId button) {
        const QWidget* control = Control(button);
        return control->isEnabled() && control->isVisible();
      });
  if (answer.leaveToFocus) return false;
  if (answer.click) static_cast<QPushButton*>(Control(*answer.click))->click();
  return true;
}

// ---------------------------------------------------------------- controls

platform::Text TForm1::EditText(ControlId edit) const { return ToText(EditControl(edit)->text()); }

void TForm1::SetEditText(ControlId edit, platform::TextView text) { EditControl(edit)->setText(ToQString(text)); }

bool TForm1::IsChecked(ControlId checkBox) const { return static_cast<QCheckBox*>(Control(checkBox))->isChecked(); }

void TForm1::SetCaption(platform::TextView caption) { setWindowTitle(ToQString(caption)); }

void TForm1::SetUnitPriceVisible(bool visible) {
  Label4->setVisible(visible);
  Edit3->setVisible(visible);
}

void TForm1::SetButtonEnabled(ControlId button, bool enabled) { Control(button)->setEnabled(enabled); }

// A focused cell of the grid is the grid's focus.
std::optional<ControlId> TForm1::FocusedControl() const {
  for (QWidget* widget = QApplication::focusWidget(); widget && widget != this; widget = widget->parentWidget())
    if (const auto it = ids_.find(widget); it != ids_.end()) return it->second;
  return std::nullopt;
}

void TForm1::FocusForm() { setFocus(Qt::OtherFocusReason); }

void TForm1::BeginBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

void TForm1::EndBusyCursor() { QApplication::restoreOverrideCursor(); }

bool TForm1::StartTimer1(int intervalMs) {
  Timer1->start(intervalMs);
  return Timer1->isActive();
}

void TForm1::StopTimer1() { Timer1->stop(); }

// ---------------------------------------------------------------- dialog and shell

std::optional<platform::Text> TForm1::AskForInstallFile(const form::OpenDialogDesign& design,
                                                         const std::function<bool(platform::TextView)>& folderExists) {
  InstallFileDialog dialog(this, Q(design.title), folderExists);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setNameFilter(Q(design.filterName));
  dialog.selectFile(Q(design.initialName));
  dialog.setSizeGripEnabled(true);
  std::optional<QString> chosen;
  if (OpenDialogHook) {
    chosen = OpenDialogHook(dialog);
  } else if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    chosen = dialog.selectedFiles().constFirst();
  }
  if (!chosen) return std::nullopt;
  return platform::LogicalPath(ToHostPath(*chosen));
}

void TForm1::OpenInFileManager(platform::TextView folder) {
  const std::optional<platform::HostPath> target = platform::ShellOpenTarget(folder);
  if (!target) return;
  const QString host = FromHostPath(*target);
  if (ShellOpenHook)
    ShellOpenHook(host);
  else
    QDesktopServices::openUrl(QUrl::fromLocalFile(host));
}

// Linux desktops have no reason to show: their session manager asks through
// CommitDataRequest instead.
void TForm1::BlockSessionEnd(platform::TextView) {}

void TForm1::AllowSessionEnd() {}

// ---------------------------------------------------------------- event loop and grid

void TForm1::ProcessPendingEvents() { QCoreApplication::processEvents(); }

// Added rows reach the view at most every quarter second as the pump turns, all of
// them when the grid is repainted.
void TForm1::SyncGrid() { model_->Sync(app::HistoryModel::RowGrowth::Paced); }

void TForm1::RepaintGrid() {
  model_->Sync(app::HistoryModel::RowGrowth::Now);
  StringGrid1->viewport()->update();
}

void TForm1::ShowSelectedCell(int col, int row) {
  const QModelIndex cell = model_->IndexOfCell(col, row);
  if (cell.isValid()) StringGrid1->setCurrentIndex(cell);
}

// ---------------------------------------------------------------- status

void TForm1::SetPanel(int panel, platform::TextView text) {
  StatusPanel[panel]->setText(ToQString(text));
  TipWhereCut(StatusPanel[panel]);
}

void TForm1::SetProgress(int position) { ProgressBar1->setValue(position); }

void TForm1::ShowError(platform::TextView message) { app::ShowErrorBox(ToQString(message)); }

// ---------------------------------------------------------------- geometry

form::Size TForm1::FrameExtra() const {
  const QSize extra = frameGeometry().size() - size();
  return {extra.width(), extra.height()};
}

form::Size TForm1::OuterSize() const { return {frameGeometry().width(), frameGeometry().height()}; }

form::Size TForm1::ClientSize() const { return {width(), height()}; }

QRect TForm1::WorkArea() const {
  const QScreen* on = screen();
  return on ? on->availableGeometry() : QRect(QPoint(0, 0), frameGeometry().size());
}

form::Size TForm1::WorkAreaSize() const { return {WorkArea().width(), WorkArea().height()}; }

// The window opens inside the work area of its screen.
void TForm1::MoveIntoWorkArea() {
  const QRect outer = frameGeometry();
  const QRect area = WorkArea();
  const form::Rect inside = form::InsideWorkArea({outer.x(), outer.y(), outer.width(), outer.height()},
                                                 {area.x(), area.y(), area.width(), area.height()});
  const form::Size extra = FrameExtra();
  resize(inside.width - extra.width, inside.height - extra.height);
  move(inside.left, inside.top);
}

void TForm1::SetMinimumOuterSize(form::Size minimum) {
  minimumOuter_ = minimum;
  const form::Size extra = FrameExtra();
  setMinimumSize(minimum.width - extra.width, minimum.height - extra.height);
}

void TForm1::SetOuterSize(form::Size outer) {
  const form::Size extra = FrameExtra();
  resize(outer.width - extra.width, outer.height - extra.height);
}

// Every control but the labels where the layout puts it; labels keep their place.
void TForm1::ApplyLayout(const form::ClientLayout& layout) {
  for (const auto& [widget, id] : ids_)
    if (form::Design(id).kind != ControlKind::Label) widget->setGeometry(ToQRect(layout[id]));
  for (QLabel* panel : StatusPanel) {
    panel->setFixedWidth(layout.statusPanelWidth);
    TipWhereCut(panel);
  }
}

void TForm1::CloseWindow() { close(); }
