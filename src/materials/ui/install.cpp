#include "app/ui/install.h"

#include <QPointer>

#include "app/ui/startup.h"
#include "device/ui/demo_windows.h"
#include "fixtures/ui/fixture_window.h"
#include "materials/ui/material_window.h"
#include "materials/ui/quick_call_window.h"

namespace v860 {

void InstallMaterials(ConsoleApp& app) {
  Console& console = *app.console;
  FixtureWindow* fixtures = FindFixtureWindow(app);
  auto window = std::make_unique<MaterialWindow>(console, *app.window, fixtures);
  window->AttachLive(FindLiveHost(app));
  window->hide();
  QPointer<MaterialWindow> materials = window.get();
  app.owned.push_back(std::move(window));

  if (fixtures)
    fixtures->openMaterialEditor = [materials] {
      if (materials) materials->Fun_切换到当前窗体();
    };
  console.loadMaterialFromFile = [materials](const std::filesystem::path& file) {
    return materials && materials->LoadMaterialFile(file);
  };
  console.onProjectReplaced.push_back([materials] {
    if (materials) materials->ProjectReplaced();
  });
  const auto shown = [materials, &app] {
    return materials && app.window && app.window->LastShown() == materials.data();
  };
  console.scheduler.Add(
      Tier::k200ms,
      [materials, shown] {
        if (shown()) materials->Fun_总步数为0闪烁();
      },
      [shown] { return shown() ? kDueNow : kDueNever; });

  // The quick-call window floats over the material editor; any window switch hides it.
  auto quick = std::make_unique<QuickCallWindow>(console, *materials, app.window.get());
  QPointer<QuickCallWindow> quickCall = quick.get();
  app.owned.push_back(std::move(quick));
  materials->openQuickCall = [quickCall](bool) {
    if (quickCall) quickCall->Fun_进入界面();
  };
  app.window->onShowWindow.push_back([quickCall] {
    if (quickCall) quickCall->hide();
  });
  console.onProjectReplaced.push_back([quickCall] {
    if (quickCall && quickCall->isVisible()) quickCall->Fun_进入界面();
  });
}

}  // namespace v860
