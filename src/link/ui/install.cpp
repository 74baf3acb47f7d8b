#include "app/ui/install.h"

#include "app/ui/startup.h"
#include "link/link_replies.h"
#include "link/ui/link_windows.h"

namespace v860 {

void CreateLink(ConsoleApp& app) { app.owned.push_back(std::make_unique<LinkWindows>(*app.console, *app.window)); }

void ConnectLink(ConsoleApp& app) {
  Console& console = *app.console;
  MainWindow& window = *app.window;
  LinkWindows* l = &Require<LinkWindows>(app, "连接窗口");

  window.SetMenuHandler(QStringLiteral("串口连接"), [l, &window] {
    l->serialWindow->Open();
    window.ShowInMainWindow(l->serialWindow.get());
    l->serialWindow->Frame串口->show();
    l->serialWindow->Command串口连接_Click();
  });
  window.SetMenuHandler(QStringLiteral("Wifi连接"), [l, &window] {
    l->wifiWindow->Form_Load();
    window.ShowInMainWindow(l->wifiWindow.get());
    l->wifiWindow->Commandtcp连接_Click();
  });
  window.SetMenuHandler(QStringLiteral("TCP/IP连接"), [l, &window] {
    l->tcpipWindow->EnsureLoaded();
    window.ShowInMainWindow(l->tcpipWindow.get());
    l->tcpipWindow->Commandtcp连接_Click();
  });

  window.reconnectForExit = [l, &console] {
    if (console.activeLink == kLinkWifi)
      l->wifiWindow->fun_重新连接();
    else if (console.activeLink == kLinkSerial)
      l->serialWindow->fun_重新连接();
  };
  window.closeSerialPort = [l] { l->serial.Close(); };
  console.onRestart.push_back([l] {
    l->serialWindow->Text串口显示->setPlainText(QString::fromUtf8("重启设备"));
    l->wifiWindow->Text串口显示->setPlainText(QString::fromUtf8("重启设备"));
  });
}

}  // namespace v860
