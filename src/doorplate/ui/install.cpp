#include "app/ui/install.h"

#include "app/ui/startup.h"
#include "doorplate/ui/door_plate_window.h"

namespace v860 {

void CreateDoorPlate(ConsoleApp& app) {
  auto window = std::make_unique<Form门牌灯>(*app.console, *app.window);
  window->hide();
  app.owned.push_back(std::move(window));
}

void ConnectDoorPlate(ConsoleApp& app) {
  Form门牌灯* doorPlate = &Require<Form门牌灯>(app, "门牌灯窗口");
  app.window->SetMenuHandler(QStringLiteral("门牌灯"), [doorPlate] { doorPlate->Fun_进入界面(); });
}

}  // namespace v860
