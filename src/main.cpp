#include <QApplication>
#include <QElapsedTimer>
#include <QSettings>

#include "app/ui/qt_translation.h"
#include "app/ui/startup.h"
#include "app/ui/window_size.h"
#include "platform/folders.h"

int main(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  QApplication qt(argc, argv);
  // Message boxes and file dialogs speak the console's language.
  const auto chinese = v860::InstallQtChinese();
  const QString folder = v860::ResolveProgramFolder(QApplication::arguments(), QApplication::applicationDirPath());
  auto app = v860::StartConsole(folder);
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
  const int result = QApplication::exec();
  v860::RememberWindowSize(*app->window, user);
  return result;
}
