/*
 * Creates the material editor and its quick-call window, hands both to the app's owned list, and
 * then wires them to the fixture window, the console and the main window. CreateMaterials must run
 * first, because ConnectMaterials takes the windows back from the app with Require. The material
 * and quick-call windows are held through QPointer, so their handlers skip them once they are
 * destroyed.
 */
#include "app/ui/install.h"

#include <QPointer>

#include "app/ui/startup.h"
#include "device/ui/live_output_owner.h"
#include "fixtures/ui/fixture_window.h"
#include "materials/ui/material_window.h"
#include "materials/ui/quick_call_window.h"

namespace v860 {

void CreateMaterials(ConsoleApp& app) {
  auto window = std::make_unique<MaterialWindow>(*app.console, *app.window);
  window->hide();
  // The quick-call window floats over the material editor.
  auto quick = std::make_unique<QuickCallWindow>(*app.console, *window, app.window.get());
  // The quick-call window is built from the material window before either unique_ptr is moved into
  // app.owned.
  app.owned.push_back(std::move(window));
  app.owned.push_back(std::move(quick));
}

void ConnectMaterials(ConsoleApp& app) {
  Console& console = *app.console;
  QPointer<MaterialWindow> materials = &Require<MaterialWindow>(app, "素材窗口");
  FixtureWindow* fixtures = &Require<FixtureWindow>(app, "灯具窗口");
  materials->AttachLive(&Require<LiveOutputOwner>(app, "现场输出"));

  fixtures->openMaterialEditor = [materials] {
    if (materials) materials->Open();
  };
  materials->openFixtureWindow = [fixtures] { fixtures->Open(); };
  console.loadMaterialFromFile = [materials](const std::filesystem::path& file) {
    // Reports false when the material window is gone, as for a file it refuses.
    return materials && materials->LoadMaterialFile(file);
  };
  console.onProjectReplaced.push_back([materials] {
    if (materials) materials->ProjectReplaced();
  });
  const auto showMaterial = [materials, &console](const HistoryPlace& place) {
    const Touch& record = place.record;
    console.selection.fixture = record.a;
    // A material number below 1 leaves the selected material unchanged.
    if (record.b >= 1) console.selection.material = record.b;
    if (materials && materials->model().CanEdit()) {
      // Shown as restored, on the step and unit of the change: entering would normalise it.
      materials->ShowRestored(place.step, place.unit);
      return;
    }
    // The fixture has no units or channels now: its window shows the material.
    console.ShowRecord({Touch::Fixture(record.a), record.b, 0});
  };
  console.SetRecordView(Touch::Kind::kMaterial, showMaterial);
  // Both record kinds use the same view.
  console.SetRecordView(Touch::Kind::kMaterials, showMaterial);
  const auto shown = [materials, &app] {
    return materials && app.window && app.window->LastShown() == materials.data();
  };
  // The blink runs on the 200 ms tier only while the material window is the one last shown;
  // otherwise the due test answers kDueNever.
  console.scheduler.Add(
      Tier::k200ms,
      [materials, shown] {
        if (shown()) materials->BlinkEmptyMaterial();
      },
      [shown] { return shown() ? kDueNow : kDueNever; });

  // Any window switch hides the quick-call window.
  QPointer<QuickCallWindow> quickCall = &Require<QuickCallWindow>(app, "快速调用窗口");
  // The legacy flag is ignored here: both buttons open the same window.
  materials->openQuickCall = [quickCall](bool) {
    if (quickCall) quickCall->Open();
  };
  app.window->onShowWindow.push_back([quickCall] {
    if (quickCall) quickCall->hide();
  });
  console.onProjectReplaced.push_back([quickCall] {
    // A quick-call window that is visible is opened again after a project change, so that it
    // follows the new project.
    if (quickCall && quickCall->isVisible()) quickCall->Open();
  });
}

}  // namespace v860
