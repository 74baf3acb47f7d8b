#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/ui/qt_translation.h"
#include "app/ui/startup.h"
#include "app/ui/window_size.h"
#include "platform/folders.h"
#include "platform/termination_signals.h"
#include "project/project_files.h"

namespace {

// Answered before Qt starts, so that they work without a display.
bool AnswerInformationOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: v860-console [--data-dir DIR] [Qt options] [FILE.V01]\n"
          "Sets up V-860 karaoke-room lighting controllers: fixtures, materials, programs, scenes\n"
          "and room settings, saved as .V01 project files and downloaded into the controller.\n\n"
          "FILE.V01        a project file to load at start, as 读取电脑文件 loads it\n"
          "--data-dir DIR  the program's folder (set.ini, 灯库, 快速调用素材, 自动备份, uploads);\n"
          "                default: $V860_HOME, the executable's folder when writable (not when\n"
          "                installed), else ~/.local/share/v860-console\n"
          "--version       print the version\n"
          "Environment: V860_LOOPBACK_ONLY=1 refuses every address outside 127.0.0.0/8.\n"
          "See v860-console(1).\n",
          stdout);
      return true;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("v860-console %s\n", V860_VERSION);
      return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInformationOption(argc, argv)) return 0;
  QElapsedTimer started;
  started.start();
  QApplication qt(argc, argv);
  // Lets the desktop match the windows to the installed menu entry and icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.v860.Console"));
  // Message boxes and file dialogs speak the console's language.
  const auto chinese = v860::InstallQtChinese();
  const QString folder = v860::ResolveProgramFolder(QApplication::arguments(), QApplication::applicationDirPath());
  v860::StartOptions options;
  options.projectFile = v860::ProjectFileArgument(QApplication::arguments());
  auto app = v860::StartConsole(folder, std::move(options));
  // The size last used, per user; the screen's available area on a first start.
  QSettings user(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("v860-console"), QStringLiteral("window"));
  if (v860::RestoreWindowSize(*app->window, user))
    app->window->show();
  else
    app->window->showMaximized();
  if (qEnvironmentVariableIsSet("V860_STARTUP_TIMING"))
    QMetaObject::invokeMethod(
        &qt, [&] { fprintf(stderr, "shown after %lld ms\n", static_cast<long long>(started.elapsed())); },
        Qt::QueuedConnection);
  // Ended from outside: unsaved work is kept as an automatic backup, then the console quits;
  // leaving main closes the links and the messaging socket.
  // exit(), not quit(): quit() closes the windows first, and the main window would ask its exit
  // question of nobody; exit() also ends a question or dialog that happens to be open.
  v860::TerminationSignals termination([&app](int) {
    v860::BackupBeforeTermination(*app->console);
    QApplication::exit(0);
  });
  const int result = QApplication::exec();
  v860::RememberWindowSize(*app->window, user);
  return result;
}
