#pragma once
// A window without a toolkit: it holds what a view holds (edit texts, check
// boxes, enabled buttons, focus, cursor, timer, panels, geometry) and records what
// the controller asked of it, in order. The open dialog and the event loop are
// answered by hooks.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "form/form_view.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace testsupport {

class FakeView : public form::FormView {
 public:
  using ControlId = form::ControlId;

  std::map<ControlId, platform::Text> edits{{ControlId::Edit3, u"50"}};
  std::map<ControlId, bool> checked{{ControlId::CheckBox1, true}, {ControlId::CheckBox2, true}};
  std::map<ControlId, bool> enabled{{ControlId::BitBtn1, true},
                                    {ControlId::BitBtn2, true},
                                    {ControlId::BitBtn3, true},
                                    {ControlId::BitBtn4, true}};
  std::optional<ControlId> focus = ControlId::Edit1;
  platform::Text caption;
  bool unitPriceVisible = true;
  int busyCursors = 0;  // hourglasses shown and not yet restored
  std::optional<int> timerInterval;  // running Timer1
  bool timerCannotBeArmed = false;   // the system refuses to arm Timer1
  std::optional<platform::Text> sessionEndBlockedFor;  // the reason the desktop is given
  platform::Text panels[2];
  std::vector<int> progress;
  std::vector<platform::Text> errors;
  std::vector<platform::HostPath> opened;  // folders shown in the file manager
  std::optional<std::pair<int, int>> shownCell;
  form::Size outer{1216, 790};
  form::Size frame{16, 39};  // outer minus client
  form::Size workArea{1920, 1040};
  form::Size minimumOuter;
  std::optional<form::ClientLayout> layout;
  int turns = 0;       // turns of the event loop
  int gridSyncs = 0;
  int repaints = 0;
  bool closed = false;
  // Everything asked, in order: "disable BitBtn1", "cursor busy", "focus form", ...
  std::vector<std::string> log;

  // The user's answer to the open dialog: a host path, or nothing for a cancel.
  // Receives the dialog's design and its folder test.
  std::function<std::optional<platform::HostPath>(const form::OpenDialogDesign&,
                                                  const std::function<bool(const platform::HostPath&)>&)>
      onDialog;
  std::function<void()> onEvents;  // runs inside each turn of the event loop

  platform::Text EditText(ControlId edit) const override {
    const auto it = edits.find(edit);
    return it == edits.end() ? platform::Text() : it->second;
  }
  void SetEditText(ControlId edit, platform::TextView text) override { edits[edit] = platform::Text(text); }
  bool IsChecked(ControlId box) const override { return checked.at(box); }
  void SetCaption(platform::TextView text) override { caption = text; }
  void SetUnitPriceVisible(bool visible) override { unitPriceVisible = visible; }
  void SetButtonEnabled(ControlId button, bool on) override {
    enabled[button] = on;
    log.push_back(std::string(on ? "enable " : "disable ") + form::Design(button).name);
    if (!on && focus == button) focus.reset();  // as a toolkit leaves it: nowhere
  }
  std::optional<ControlId> FocusedControl() const override { return focus; }
  void FocusForm() override {
    focus.reset();
    log.push_back("focus form");
  }
  void BeginBusyCursor() override {
    ++busyCursors;
    log.push_back("cursor busy");
  }
  void EndBusyCursor() override {
    --busyCursors;
    log.push_back("cursor restored");
  }
  bool StartTimer1(int intervalMs) override {
    if (timerCannotBeArmed) return false;
    timerInterval = intervalMs;
    return true;
  }
  void StopTimer1() override { timerInterval.reset(); }
  // The tests answer with host paths, as a toolkit's dialog does.
  std::optional<platform::Text> AskForInstallFile(
      const form::OpenDialogDesign& design,
      const std::function<bool(platform::TextView)>& folderExists) override {
    log.push_back("dialog");
    if (!onDialog) return std::nullopt;
    const auto hostFolderExists = [&](const platform::HostPath& file) { return folderExists(platform::LogicalPath(file)); };
    const std::optional<platform::HostPath> chosen = onDialog(design, hostFolderExists);
    if (!chosen) return std::nullopt;
    return platform::LogicalPath(*chosen);
  }
  void OpenInFileManager(platform::TextView folder) override {
    if (const std::optional<platform::HostPath> host = platform::ShellOpenTarget(folder)) opened.push_back(*host);
  }
  void BlockSessionEnd(platform::TextView reason) override { sessionEndBlockedFor = platform::Text(reason); }
  void AllowSessionEnd() override { sessionEndBlockedFor.reset(); }
  void ProcessPendingEvents() override {
    ++turns;
    if (onEvents) onEvents();
  }
  void SyncGrid() override { ++gridSyncs; }
  void RepaintGrid() override { ++repaints; }
  void ShowSelectedCell(int col, int row) override { shownCell = {col, row}; }
  void SetPanel(int panel, platform::TextView text) override { panels[panel] = text; }
  void SetProgress(int position) override { progress.push_back(position); }
  void ShowError(platform::TextView message) override { errors.emplace_back(message); }
  form::Size OuterSize() const override { return outer; }
  form::Size ClientSize() const override { return {outer.width - frame.width, outer.height - frame.height}; }
  form::Size WorkAreaSize() const override { return workArea; }
  void SetMinimumOuterSize(form::Size minimum) override { minimumOuter = minimum; }
  void SetOuterSize(form::Size size) override { outer = size; }
  void ApplyLayout(const form::ClientLayout& applied) override { layout = applied; }
  void CloseWindow() override { closed = true; }
};

}  // namespace testsupport
