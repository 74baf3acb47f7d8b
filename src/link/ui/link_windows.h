// The three link windows (serial, Wi-Fi, TCP/IP): views of the console's LinkConnection, and
// the Qt transports behind it.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <string>

#include "app/console.h"
#include "platform/serial_port.h"
#include "platform/socket_transports.h"

namespace v860 {

class MainWindow;

// Appends to a log box; "\n" ends a line.
void AppendLog(QPlainTextEdit* box, const QString& text);

// What the three windows share: the log, the version label, showing in the main window.
class LinkWindowBase : public QWidget {
 public:
  LinkWindowBase(Console& console, MainWindow& window, const char* name);
  // A line of the connection's log ("\n" is added).
  void Log(const std::string& line);
  void ShowLog(const QString& text);
  void ShowVersion(const std::string& caption);

 protected:
  void Show();

  Console& console_;
  MainWindow& window_;
  QPlainTextEdit* log_;
  QLabel* versionLabel_;
};

class SerialLinkWindow : public LinkWindowBase {
 public:
  SerialLinkWindow(Console& console, MainWindow& window, SerialPortModule& port);
  // Each opening lists the ports again: one plugged in since the last opening is there.
  void Open();
  // The port list and both drop-down texts, the first time only.
  void EnsureLoaded();
  // The device the port shown in the list stands for.
  QString ShownDevice() const;
  // What 连接 does: the connect sequence on the port and rate shown.
  void StartConnect();

 private:
  void ListPorts();

  SerialPortModule& port_;
  QGroupBox* frame_;
  QComboBox* portList_;
  QComboBox* baudList_;
  QPushButton* connectButton_;
  bool loaded_ = false;
};

class WifiLinkWindow : public LinkWindowBase {
 public:
  WifiLinkWindow(Console& console, MainWindow& window);
  void Open();
  // The controller's address and port from the settings file, the first time only.
  void EnsureLoaded();
  QString Address() const { return address_; }
  quint16 Port() const { return port_; }
  void StartConnect();

 private:

  QPushButton* connectButton_;
  QString address_;
  quint16 port_ = kDefaultControllerPort;
  bool loaded_ = false;
};

class TcpipLinkWindow : public LinkWindowBase {
 public:
  TcpipLinkWindow(Console& console, MainWindow& window, UdpLinkTransport& udp);
  void Open();
  // Binds the reply port unless it is bound, with the addresses of the settings file. False
  // when it cannot be bound (BindError says why).
  bool EnsureBound();
  QString BindError() const { return bindError_; }
  void StartConnect();

 private:

  UdpLinkTransport& udp_;
  QPushButton* connectButton_;
  quint16 localPort_ = kDefaultLocalPort;
  QString bindError_;
};

// Owns the transports and the three windows; wired in ConnectLink.
class LinkWindows : public QObject {
 public:
  LinkWindows(Console& console, MainWindow& window);
  ~LinkWindows() override;

  // The window whose log tells about `kind` (the Wi-Fi window while none is in use).
  LinkWindowBase& WindowOf(LinkKind kind);

  Console& console;
  SerialPortModule serial;
  TcpClientTransport client;
  UdpLinkTransport udp;
  std::unique_ptr<SerialLinkWindow> serialWindow;
  std::unique_ptr<WifiLinkWindow> wifiWindow;
  std::unique_ptr<TcpipLinkWindow> tcpipWindow;
  // The fuse's text for the error box that follows a refused connection.
  std::string refusal;
};

}  // namespace v860
