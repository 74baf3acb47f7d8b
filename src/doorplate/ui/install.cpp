/*
 * Makes the door-plate window hidden and owned by the app, then in a second call looks it up and
 * binds the 门牌灯 menu entry to open it.
 */
#include "app/ui/install.h"

#include "app/ui/startup.h"
#include "doorplate/ui/door_plate_window.h"

namespace v860 {

void CreateDoorPlate(ConsoleApp& app) {
  auto window = std::make_unique<DoorPlateWindow>(*app.console, *app.window);
  window->hide();
  app.owned.push_back(std::move(window));
}

void ConnectDoorPlate(ConsoleApp& app) {
  DoorPlateWindow* doorPlate = &Require<DoorPlateWindow>(app, "门牌灯窗口");
  app.window->SetMenuHandler(QStringLiteral("门牌灯"), [doorPlate] { doorPlate->Open(); });
}

}  // namespace v860
