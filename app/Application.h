#pragma once
// The application object and the standard error display. An exception that
// escapes an event handler is shown in one modal box (error icon, OK, the
// message, the application's title as caption) and the program goes on.

#include <QApplication>
#include <QString>
#include <exception>
#include <functional>

namespace app {

// The program's name: the main window's caption and the error box's caption.
QString ApplicationTitle();

// The standard error display. Tests replace the modal box with a hook.
void ShowErrorBox(const QString& message);
void ShowException(std::exception_ptr error);
using ErrorBoxHook = std::function<void(const QString& caption, const QString& message)>;
void SetErrorBoxHookForTesting(ErrorBoxHook hook);  // empty: the modal box again

// Applies a window style carried in the program's resources by its name; when it
// is missing, the error display names it and the standard look stays.
bool ApplyWindowStyle(QApplication& application, const QString& styleName);

// Qt's own texts (the open dialog, the error box's button) in Japanese, as the
// rest of the window speaks whatever the desktop's language: Qt's translations
// as the distribution installs them. False when they are not installed (Qt's
// texts then stay English).
bool InstallQtTranslations(QCoreApplication& application);

// The application object: the program's icon, its desktop entry's name, Qt's
// translations, and the host's failure texts in the user's language (the locale of
// the environment).
class LumoraApplication : public QApplication {
 public:
  LumoraApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace app
