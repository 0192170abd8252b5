// Program entry: the application object, the window style, the main window and
// the message loop. The program takes no options and reads no settings; it ends
// with exit code 0 in every case.
#include "Application.h"
#include "Unit1.h"

int main(int, char** argv) {
  static int argc = 1;
  static char* arguments[] = {argv[0], nullptr};
  app::LumoraApplication application(argc, arguments);
  try {
    app::ApplyWindowStyle(application, QStringLiteral("Aqua Graphite"));
    TForm1 Form1;
    Form1.show();
    QApplication::exec();
  } catch (...) {
    app::ShowException(std::current_exception());
  }
  return 0;
}
