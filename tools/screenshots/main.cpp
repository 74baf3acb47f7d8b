// v860-screenshots OUTDIR: the main editors over the demo room, each in the main window, and
// the room preview beside them, rendered offscreen into OUTDIR/<name>.png. Run by
// scripts/screenshots.sh.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <fstream>
#include <functional>

#include "app/ui/qt_translation.h"
#include "app/ui/startup.h"
#include "app/user_dialogs.h"
#include "demo_project.h"
#include "fixtures/ui/fixture_window.h"
#include "preview/ui/room_preview_window.h"

namespace {

using v860::ConsoleApp;

struct Shot {
  const char* name;  // the file's name and the window's role, as in the README
  std::function<void(ConsoleApp&)> open;
  // A window of its own to take instead of the main window.
  std::function<QWidget*(ConsoleApp&)> own = nullptr;
};

void Menu(ConsoleApp& app, const char* entry) {
  const QString name = QString::fromUtf8(entry);
  // Entries a subsystem added to a menu are found by their object name.
  QAction* action = app.window->MenuAction(name);
  if (!action) action = app.window->findChild<QAction*>(name);
  if (action) action->trigger();
}

void OpenMaterial(ConsoleApp& app, int material) {
  Menu(app, "灯具");
  v860::FixtureWindow* fixtures = v860::FindFixtureWindow(app);
  fixtures->SelectFixture(1);
  fixtures->model().SelectMaterial(material);
  fixtures->EditMaterial();
}

// The editors in the order the README shows them. A new window is one more row.
const Shot kShots[] = {
    {"fixtures",
     [](ConsoleApp& app) {
       Menu(app, "灯具");
       // Once the library scan has filled it, the tree shows the demo's fixture files.
       v860::FixtureWindow* fixtures = v860::FindFixtureWindow(app);
       while (!fixtures->PollLibrary()) QCoreApplication::processEvents();
       if (auto* tree = fixtures->findChild<QTreeWidget*>(QStringLiteral("TreeView1"))) tree->expandAll();
     }},
    {"material", [](ConsoleApp& app) { OpenMaterial(app, 2); }},
    {"program", [](ConsoleApp& app) { app.console->openProgramEditor(51, "低音程序 - 1"); }},
    {"scene", [](ConsoleApp& app) { Menu(app, "场景"); }},
    {"settings", [](ConsoleApp& app) { Menu(app, "全局设置"); }},
    // The lamps as the edited material drives them: the live pass feeds the preview.
    {"room",
     [](ConsoleApp& app) {
       OpenMaterial(app, 2);
       Menu(app, "房间预览");
     },
     [](ConsoleApp& app) -> QWidget* { return v860::FindOwned<v860::RoomPreviewWindow>(app); }},
};

// Lets timers, the library scan and layouts settle (the console's own timers run).
void Settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qt(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: v860-screenshots OUTDIR\n");
    return 2;
  }
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(outDir)) {
    std::fprintf(stderr, "v860-screenshots: cannot make %s\n", argv[1]);
    return 1;
  }
  const auto chinese = v860::InstallQtChinese();
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  const std::filesystem::path folder = home.path().toStdString();
  std::ofstream(folder / "set.ini") << "版本=20161111\r\n串口=1\r\n波特率=115200\r\n";
  v860::demo::WriteDemoLibrary(folder);

  v860::ScriptedDialogs dialogs;
  auto app = v860::StartConsole(home.path(), &dialogs);
  app->console->project = std::move(*v860::demo::DemoRoom());
  app->console->ProjectReplaced();
  app->window->show();
  Settle(200);

  int failed = 0;
  for (const Shot& shot : kShots) {
    shot.open(*app);
    Settle(300);
    QWidget* target = shot.own ? shot.own(*app) : app->window.get();
    if (!shot.own) {
      // The console's starting size, grown until no scroll bar hides part of the editor.
      app->window->resize(1024, 720);
      Settle(50);
      QSize size = app->window->size();
      if (QWidget* shown = app->window->LastShown()) {
        for (const QScrollArea* area : shown->findChildren<QScrollArea*>()) {
          if (!area->widget()) continue;
          const QSize hidden = area->widget()->sizeHint() - area->viewport()->size();
          size += QSize(std::max(0, hidden.width()), std::max(0, hidden.height()));
        }
      }
      app->window->resize(size.boundedTo(QSize(1920, 1200)));
      Settle(100);
    }
    const QString file = QDir(outDir).filePath(QString::fromUtf8(shot.name) + QStringLiteral(".png"));
    if (!target || !target->grab().save(file)) {
      std::fprintf(stderr, "v860-screenshots: cannot write %s\n", qPrintable(file));
      ++failed;
    } else {
      std::printf("%s\n", qPrintable(file));
    }
    if (shot.own && target) target->hide();
  }
  app.reset();
  return failed ? 1 : 0;
}
