#include "app/ui/install.h"

#include "app/ui/startup.h"
#include "ipc/ui/receive_window.h"

namespace v860 {

void CreateMaterialLibrary(ConsoleApp& app) {
  auto window = std::make_unique<Form_接收消息>(*app.console, app.window.get());
  window->hide();
  app.owned.push_back(std::move(window));
}

}  // namespace v860
