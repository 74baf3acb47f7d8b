/*
 * Owns the live output, the DMX demo, the device test and their two windows for the console's
 * lifetime. CreateLiveOutput must run before ConnectLiveOutput. ConnectLiveOutput looks the owner
 * up, installs the three scheduler jobs and wires their callbacks to the windows. It also hooks
 * window switches and adds the test window to the 设备 menu when that menu exists.
 */
#include "device/ui/live_output_owner.h"

#include <QMenu>
#include <QMenuBar>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"

namespace v860 {

LiveOutputOwner::LiveOutputOwner(Console& console, MainWindow& mainWindow)
    : live(console), demo(console), test(console) {
  setObjectName(QStringLiteral("liveOutput"));
  // The windows are built in the body, after the initialiser list has constructed live, demo and
  // test, and take references to them.
  demoWindow = std::make_unique<DmxDemoWindow>(demo, mainWindow);
  testWindow = std::make_unique<DeviceTestWindow>(test, mainWindow, console.dialogs);
  demoWindow->hide();
  testWindow->hide();
}

LiveOutputOwner::~LiveOutputOwner() = default;

void CreateLiveOutput(ConsoleApp& app) {
  app.owned.push_back(std::make_unique<LiveOutputOwner>(*app.console, *app.window));
}

void ConnectLiveOutput(ConsoleApp& app) {
  MainWindow& window = *app.window;
  LiveOutputOwner* h = &Require<LiveOutputOwner>(app, "现场输出");
  // The live pass and the recording poll come before the demo tick in the 110 ms slot.
  h->live.Install();
  h->demo.Install();
  h->test.Install();
  h->demo.onTick = [w = h->demoWindow.get()] { w->ShowTexts(); };
  h->test.onShownChanged = [w = h->testWindow.get()] { w->ShowReceived(); };
  window.onShowWindow.push_back([h, &window] {
    // Every window switch resets the live output; the test window hears of it only when another
    // window was shown.
    h->live.ResetOnEditorEntry();
    if (window.LastShown() != h->testWindow.get()) h->testWindow->OtherWindowShown();
  });
  if (QMenu* menu = window.menuBar()->findChild<QMenu*>(QStringLiteral("设备"))) {
    QAction* action = menu->addAction(QStringLiteral(" 测试窗口 "));
    action->setObjectName(QStringLiteral("测试窗口"));
    QObject::connect(action, &QAction::triggered, h, [h] { h->testWindow->Open(); });
  }
}

LiveOutputOwner* FindLiveOutput(const ConsoleApp& app) { return FindOwned<LiveOutputOwner>(app); }

}  // namespace v860
