/*
 * Brings up the Qt application object and gathers its failures in one display. An exception that
 * reaches notify() goes to ShowException(), which turns it into text for ShowErrorBox(); a style
 * sheet that cannot be opened ends there too. A hook, once set, therefore receives both kinds of
 * message.
 */
#include "Application.h"

#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

#include "Pictures.h"
#include "QtText.h"
#include "form/form_controller.h"
#include "platform/reason_language.h"

// The style sheets are linked into a static library: register them explicitly.
static void RegisterStyleResources() { Q_INIT_RESOURCE(resources); }

namespace app {

namespace {

// The local static is built on first use, so the hook can be reached whatever the order of static
// initialisation.
ErrorBoxHook& ErrorHook() {
  static ErrorBoxHook hook;
  return hook;
}

QString StyleResource(const QString& styleName) { return QStringLiteral(":/styles/%1.qss").arg(styleName); }

}  // namespace

QString ApplicationTitle() { return ToQString(form::kTitleText); }

void ShowErrorBox(const QString& message) {
  // An empty std::function tests false, so clearing the hook brings the box back.
  if (ErrorHook()) {
    ErrorHook()(ApplicationTitle(), message);
    return;
  }
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok);
  box.setWindowIcon(ProgramIcon());
  box.exec();
}

void ShowException(std::exception_ptr error) { ShowErrorBox(ToQString(form::MessageOf(error))); }

void SetErrorBoxHookForTesting(ErrorBoxHook hook) { ErrorHook() = std::move(hook); }

bool ApplyWindowStyle(QApplication& application, const QString& styleName) {
  RegisterStyleResources();
  QFile sheet(StyleResource(styleName));
  if (!sheet.open(QIODevice::ReadOnly | QIODevice::Text)) {
    ShowErrorBox(QStringLiteral("スタイル '%1' が見つかりません。").arg(styleName));
    return false;
  }
  application.setStyleSheet(QString::fromUtf8(sheet.readAll()));
  return true;
}

bool InstallQtTranslations(QCoreApplication& application) {
  // installTranslator() takes no ownership: the parent keeps the translator alive as long as the
  // application.
  auto* translator = new QTranslator(&application);
  if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator))
    return true;
  delete translator;
  return false;
}

LumoraApplication::LumoraApplication(int& argc, char** argv) : QApplication(argc, argv) {
  setWindowIcon(ProgramIcon());
  setDesktopFileName(QStringLiteral("lumora-converter"));
  InstallQtTranslations(*this);
  platform::UseReasonLanguage("");
}

bool LumoraApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // current_exception() holds the exception only inside the handler, so it is passed on here;
    // false then reports the event as not handled.
    ShowException(std::current_exception());
    return false;
  }
}

}  // namespace app
