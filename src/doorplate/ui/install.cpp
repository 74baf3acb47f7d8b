#include "app/ui/install.h"

#include <QLabel>

#include "app/ui/startup.h"
#include "doorplate/ui/door_plate_window.h"
#include "link/link_replies.h"
#include "link/ui/link_windows.h"

namespace v860 {

void InstallDoorPlate(ConsoleApp& app) {
  Console& console = *app.console;
  auto window = std::make_unique<Form门牌灯>(console, *app.window);
  window->hide();
  Form门牌灯* doorPlate = window.get();
  LinkWindows* links = nullptr;
  for (const auto& object : app.owned)
    if (auto* l = dynamic_cast<LinkWindows*>(object.get())) links = l;
  // The scene test goes over the Wi-Fi link unless the TCP/IP link is the active one; the
  // version is that link window's.
  doorPlate->model().versionDisplay = [links, &console]() -> std::string {
    if (!links) return {};
    const QLabel* label =
        console.activeLink == kLinkTcpip ? links->tcpipWindow->Label软件版本号 : links->wifiWindow->Label软件版本号;
    return label->text().toStdString();
  };
  app.window->SetMenuHandler(QStringLiteral("门牌灯"), [doorPlate] { doorPlate->Fun_进入界面(); });
  app.owned.push_back(std::move(window));
}

}  // namespace v860
