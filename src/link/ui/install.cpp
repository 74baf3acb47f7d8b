#include "app/ui/install.h"

#include <algorithm>
#include <memory>

#include "app/ui/startup.h"
#include "link/socket_errors.h"
#include "link/ui/link_windows.h"

namespace v860 {

namespace {

// The port's error signal reports a hang-up at once; the check on the tier is the backstop,
// and while nothing else keeps the tier running it comes every kHangUpCheckMs.
constexpr std::int64_t kHangUpCheckMs = 500;

// The transports as the connection reaches them, and what they report back to it. Only the
// link in use hands its bytes to the receive buffer: a port left open after a scene test or
// a switch of link must not splice into the frames of another.
void WireTransports(Console& console, LinkWindows* l) {
  LinkConnection& connection = console.connection;
  Link& link = console.link;

  connection.SetEndpoint(LinkKind::kSerial,
                         {&l->serial,
                          [l](int baud) {
                            l->serialWindow->EnsureLoaded();
                            // A port marked open with no device behind it would ignore the open.
                            if (!l->serial.HasHandle()) l->serial.Close();
                            l->serial.Open(l->serialWindow->ShownDevice(), baud);
                            return l->serial.HasHandle();
                          },
                          [l] { l->serial.Close(); }, [l] { return l->serial.HasHandle(); }});
  l->serial.onReceived = [l, &link](const Bytes& bytes) {
    if (link.ActiveTransport() == &l->serial) link.TakeReceived(bytes);
  };
  l->serial.onLost = [l, &connection] {
    if (connection.Lost(LinkKind::kSerial, "串口已断开")) l->serialWindow->Log("串口已断开");
  };

  connection.SetEndpoint(LinkKind::kWifi, {&l->client,
                                           [l](int) {
                                             l->wifiWindow->EnsureLoaded();
                                             l->client.Connect(l->wifiWindow->Address(), l->wifiWindow->Port());
                                             return true;
                                           },
                                           [l] { l->client.Close(); }, [l] { return l->client.Connected(); }});
  l->client.onReceived = [l, &link](const Bytes& bytes) {
    if (link.ActiveTransport() == &l->client) link.TakeReceived(bytes);
  };
  l->client.onConnected = [&connection] { connection.Opened(LinkKind::kWifi); };
  l->client.onRefused = [l](const std::string& text) {
    l->wifiWindow->Log(text);
    l->refusal = text;
  };
  l->client.onError = [l, &console](int, const std::string& description) {
    // Closed, and the socket layer's box tells the user.
    l->client.Close();
    const std::string text = l->refusal.empty() ? description : l->refusal;
    l->refusal.clear();
    console.connection.Lost(LinkKind::kWifi, text);
    console.dialogs.InformTitled(kSocketErrorTitle, text);
  };
  l->client.onClosedByPeer = [l, &connection] {
    l->client.Close();
    if (connection.Lost(LinkKind::kWifi, "连接已断开")) l->wifiWindow->Log("连接已断开");
  };

  connection.SetEndpoint(LinkKind::kTcpip, {&l->udp, [l](int) { return l->tcpipWindow->EnsureBound(); },
                                            [l] { l->udp.Close(); }, [l] { return l->udp.Bound(); }});
  l->udp.onReceived = [l, &link](const Bytes& bytes) {
    if (link.ActiveTransport() == &l->udp) link.TakeReceived(bytes);
  };
  l->udp.onRefused = [l, &console](const std::string& text) {
    l->tcpipWindow->Log(text);
    console.dialogs.InformTitled(kSocketErrorTitle, text);
  };

  auto hangUpChecked = std::make_shared<std::int64_t>(console.clock.NowMs());
  console.scheduler.Add(
      Tier::k10ms,
      [l, hangUpChecked, &console] {
        // A hung-up line is noticed even while another link is in use.
        l->serial.CheckHangUp();
        *hangUpChecked = console.clock.NowMs();
      },
      [l, hangUpChecked] { return l->serial.HasHandle() ? *hangUpChecked + kHangUpCheckMs : kDueNever; });
}

}  // namespace

void CreateLink(ConsoleApp& app) { app.owned.push_back(std::make_unique<LinkWindows>(*app.console, *app.window)); }

void ConnectLink(ConsoleApp& app) {
  Console& console = *app.console;
  MainWindow& window = *app.window;
  LinkWindows* l = &Require<LinkWindows>(app, "连接窗口");
  WireTransports(console, l);

  console.connection.blankFrameAfterVersion = true;
  console.connection.onLog = [l](LinkKind kind, const std::string& line) { l->WindowOf(kind).Log(line); };
  console.connection.onVersionChanged = [l, &console] {
    for (LinkWindowBase* w : {static_cast<LinkWindowBase*>(l->serialWindow.get()),
                              static_cast<LinkWindowBase*>(l->wifiWindow.get()),
                              static_cast<LinkWindowBase*>(l->tcpipWindow.get())})
      w->ShowVersion(console.link.controllerVersion);
  };

  // Each menu entry opens its window and connects at once.
  window.SetMenuHandler(QStringLiteral("串口连接"), [l] {
    l->serialWindow->Open();
    l->serialWindow->StartConnect();
  });
  window.SetMenuHandler(QStringLiteral("Wifi连接"), [l] {
    l->wifiWindow->Open();
    l->wifiWindow->StartConnect();
  });
  window.SetMenuHandler(QStringLiteral("TCP/IP连接"), [l] {
    l->tcpipWindow->Open();
    l->tcpipWindow->StartConnect();
  });

  window.reconnectForExit = [&console] { console.connection.Reopen(); };
  window.closeSerialPort = [l] { l->serial.Close(); };
  console.onRestart.push_back([l] {
    l->serialWindow->ShowLog(QString::fromUtf8("重启设备"));
    l->wifiWindow->ShowLog(QString::fromUtf8("重启设备"));
  });
}

}  // namespace v860
