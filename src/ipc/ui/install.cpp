/*
 * CreateMaterialLibrary makes the receive window hidden and hands it to app.owned;
 * ConnectMaterialLibrary later fetches it through Require and starts it listening.
 */
#include "app/ui/install.h"

#include "app/ui/startup.h"
#include "ipc/ui/receive_window.h"

namespace v860 {

void CreateMaterialLibrary(ConsoleApp& app) {
  auto window = std::make_unique<ReceiveWindow>(*app.console, app.window.get());
  window->hide();
  app.owned.push_back(std::move(window));
}

void ConnectMaterialLibrary(ConsoleApp& app) { Require<ReceiveWindow>(app, "接收消息窗口").Listen(); }

}  // namespace v860
