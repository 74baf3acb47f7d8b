#include <QApplication>
#include <QElapsedTimer>

#include "app/ui/qt_translation.h"
#include "app/ui/startup.h"
#include "platform/folders.h"

int main(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  QApplication qt(argc, argv);
  // Message boxes and file dialogs speak the console's language.
  const auto chinese = v860::InstallQtChinese();
  const QString folder = v860::ResolveProgramFolder(QApplication::arguments(), QApplication::applicationDirPath());
  auto app = v860::StartConsole(folder);
  app->window->show();
  if (qEnvironmentVariableIsSet("V860_STARTUP_TIMING"))
    QMetaObject::invokeMethod(
        &qt, [&] { fprintf(stderr, "shown after %lld ms\n", static_cast<long long>(started.elapsed())); },
        Qt::QueuedConnection);
  return QApplication::exec();
}
