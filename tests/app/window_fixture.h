#pragma once
// A main window in a prefix of its own: drive C: mapped to a temporary folder,
// the clock pinned, no file faults, and the error box replaced by a recorder.

#include <QApplication>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <memory>

#include "Application.h"
#include "Unit1.h"
#include "support/test_support.h"
#include "platform/clock.h"
#include "platform/testing.h"

namespace testsupport {

class WindowFixture {
 public:
  WindowFixture() {
    platform::SetClockForTesting([] { return platform::LocalTime{2024, 4, 1, 9, 30, 15}; });
    platform::SetFaultHookForTesting({});
    app::SetErrorBoxHookForTesting([this](const QString& caption, const QString& message) {
      errorCaptions << caption;
      errors << message;
    });
    form = std::make_unique<TForm1>();
    form->ShellOpenHook = [this](const QString& host) { opened << host; };
  }
  ~WindowFixture() {
    form.reset();
    app::SetErrorBoxHookForTesting({});
    platform::SetFaultHookForTesting({});
    platform::SetClockForTesting({});
  }

  // The host folder of "C:\<rel>", created when asked.
  QString HostFolder(const std::string& relUtf8, bool create = true) const {
    const auto path = prefix.HostC(relUtf8);
    if (create) std::filesystem::create_directories(path);
    return QString::fromStdString(path.string());
  }

  // Whether the shell was asked to open exactly the given host folders.
  bool OpenedExactly(const QStringList& hostFolders) const {
    if (opened.size() != hostFolders.size()) return false;
    for (qsizetype i = 0; i < opened.size(); ++i)
      if (QFileInfo(opened[i]).canonicalFilePath() != QFileInfo(hostFolders[i]).canonicalFilePath()) return false;
    return true;
  }

  TempPrefix prefix;  // made first: the window probes drive C: as it is created
  std::unique_ptr<TForm1> form;
  QStringList opened;
  QStringList errors;
  QStringList errorCaptions;
};

}  // namespace testsupport
