// The three link windows (serial, Wi-Fi, TCP/IP) and the transports behind them.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "app/console.h"
#include "link/step_sequence.h"
#include "platform/serial_port.h"
#include "platform/socket_transports.h"

namespace v860 {

class MainWindow;
class LinkWindows;

// Appends to a log box; "\n" ends a line.
void AppendLog(QPlainTextEdit* box, const QString& text);

class Form串口 : public QWidget {
 public:
  Form串口(Console& console, LinkWindows& links);
  // Window load, the first time only: the port list and both drop-down texts.
  void EnsureLoaded();
  // Each opening of the window: loads it the first time, lists the ports again after that.
  void Open();
  void ListPorts();
  void Command串口连接_Click();
  void fun_重新连接();
  void Fun_串口连接返回(const Reply& reply);
  // The device the port shown in Combo串口 stands for.
  QString ShownDevice() const;

  QGroupBox* Frame串口;
  QComboBox* Combo串口;
  QComboBox* Combo波特率;
  QPushButton* Command串口连接;
  QPlainTextEdit* Text串口显示;
  QLabel* Label软件版本号;
  StepSequence steps;

 private:
  Console& console_;
  LinkWindows& links_;
  bool loaded_ = false;
};

class FormSocket : public QWidget {
 public:
  FormSocket(Console& console, LinkWindows& links);
  // The first time only: the controller's address and port from the settings file.
  void Form_Load();
  void Commandtcp连接_Click();
  void fun_重新连接();
  void Fun_Wifi连接返回(const Reply& reply);
  // Serves all three link windows.
  void Fun_显示软件版本号(const Reply& reply);
  // The scene test message through the serial port and the TCP connection, 50 ms after
  // the last request.
  void fun_场景切换测试wifi(const std::string& keyHex);

  QPushButton* Commandtcp连接;
  QPlainTextEdit* Text串口显示;
  QLabel* Label软件版本号;
  QTimer* Timer测试发送延时;
  StepSequence steps;
  QString address;
  quint16 port = 3219;

 private:
  void SendSceneTest();

  Console& console_;
  LinkWindows& links_;
  bool loaded_ = false;
  std::string sceneKey_;
};

class FormUDP_Link : public QWidget {
 public:
  FormUDP_Link(Console& console, LinkWindows& links);
  // The first time only: Fun_sock_初始化.
  void EnsureLoaded();
  void Fun_sock_初始化();
  void Commandtcp连接_Click();
  void Fun_TCPIP连接返回(const Reply& reply);
  // The scene test message, wrapped and broadcast at once.
  void fun_场景切换测试wifi(const std::string& keyHex);

  QPushButton* Commandtcp连接;
  QPlainTextEdit* Text串口显示;
  QLabel* Label软件版本号;
  StepSequence steps;
  QString broadcastAddress;
  quint16 broadcastPort = 6800;
  quint16 localPort = 6801;
  QString bindError;

 private:
  Console& console_;
  LinkWindows& links_;
  bool loaded_ = false;
};

// Owns the transports and the three windows; installed once at start-up.
class LinkWindows : public QObject {
 public:
  LinkWindows(Console& console, MainWindow& window);
  ~LinkWindows() override;

  // What a connect command does first on every link.
  void ResetVersionLabels();
  void SetActive(const char* linkName, Transport* transport);
  // The link in use went away: the caption and the flag say so.
  void LinkLost(const char* linkName, QPlainTextEdit* log, const QString& line);

  Console& console;
  MainWindow& window;
  SerialPortModule serial;
  TcpClientTransport client;
  UdpLinkTransport udp;
  // Set by every connect request on a socket, cleared by every socket close.
  bool connectRequested = false;
  std::unique_ptr<Form串口> serialWindow;
  std::unique_ptr<FormSocket> wifiWindow;
  std::unique_ptr<FormUDP_Link> tcpipWindow;

 private:
  std::string refusal_;  // the fuse's text for the error box that follows
};

}  // namespace v860
