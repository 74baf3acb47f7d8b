#include "link/ui/link_windows.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/ui/main_window.h"
#include "app/ui/window_helpers.h"
#include "link/datagram.h"
#include "link/link_replies.h"
#include "link/socket_errors.h"

namespace v860 {

namespace {

using ui::Q;

const char* const kBaudList[] = {"1200", "2400", "4800", "9600", "19200", "38400", "115200"};
constexpr int kReconnectBaud = 115200;
// How long after the (second) handshake the controller has to answer before the log says so;
// a network's round trip through the controller's Wi-Fi module takes longer than a line's.
constexpr std::int64_t kSerialAnswerMs = 1000;
constexpr std::int64_t kNetworkAnswerMs = 2000;
const char* const kNoAnswer = "设备无应答\n";
constexpr std::int64_t kHangUpCheckMs = 500;

QPlainTextEdit* MakeLog(QWidget* parent) {
  auto* box = new QPlainTextEdit(parent);
  box->setObjectName(QStringLiteral("Text串口显示"));
  box->setReadOnly(true);
  return box;
}

QLabel* MakeVersionLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("Label软件版本号"));
  // The version comes from the controller: shown as it is, never as markup.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// A drop-down list that only accepts picking but can show any text.
QComboBox* MakePickList(const QString& name, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(true);
  combo->lineEdit()->setReadOnly(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

quint16 PortSetting(const std::string& value, quint16 fallback) {
  bool ok = false;
  const uint n = Q(value).trimmed().toUInt(&ok);
  return ok && n > 0 && n <= 65535 ? static_cast<quint16>(n) : fallback;
}

}  // namespace

void AppendLog(QPlainTextEdit* box, const QString& text) {
  QTextCursor cursor = box->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  box->setTextCursor(cursor);
}

// ---------------------------------------------------------------- serial

Form串口::Form串口(Console& console, LinkWindows& links) : steps(console.clock), console_(console), links_(links) {
  setObjectName(QStringLiteral("Form串口"));
  Frame串口 = new QGroupBox(this);
  Frame串口->setObjectName(QStringLiteral("Frame串口"));
  auto* grid = new QGridLayout(Frame串口);
  auto* portLabel = new QLabel(Q("选择串口"), Frame串口);
  portLabel->setObjectName(QStringLiteral("Label1"));
  auto* baudLabel = new QLabel(Q("选择波特率"), Frame串口);
  baudLabel->setObjectName(QStringLiteral("Label1"));
  Combo串口 = MakePickList(QStringLiteral("Combo串口"), Frame串口);
  Combo波特率 = MakePickList(QStringLiteral("Combo波特率"), Frame串口);
  Command串口连接 = new QPushButton(Q("连接"), Frame串口);
  Command串口连接->setObjectName(QStringLiteral("Command串口连接"));
  Text串口显示 = MakeLog(Frame串口);
  Label软件版本号 = MakeVersionLabel(Frame串口);
  grid->addWidget(portLabel, 0, 0);
  grid->addWidget(Combo串口, 0, 1);
  grid->addWidget(baudLabel, 1, 0);
  grid->addWidget(Combo波特率, 1, 1);
  grid->addWidget(Command串口连接, 2, 1);
  grid->addWidget(Label软件版本号, 3, 0, 1, 2);
  grid->addWidget(Text串口显示, 4, 0, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame串口);
  layout->addStretch();
  Frame串口->setMinimumWidth(360);

  // Items read "1 (/dev/ttyS0)"; the settings file keeps the number.
  connect(Combo串口, &QComboBox::activated, this, [this](int index) {
    const QVariant number = Combo串口->itemData(index);
    console_.SetSetting("串口", (number.isValid() ? number.toString() : Combo串口->itemText(index)).toStdString());
  });
  connect(Command串口连接, &QPushButton::clicked, this, [this] { Command串口连接_Click(); });
}

void Form串口::EnsureLoaded() {
  if (loaded_) return;
  loaded_ = true;
  ListPorts();
  Combo串口->setEditText(Q(console_.Setting("串口")));
  Combo波特率->clear();
  for (const char* baud : kBaudList) Combo波特率->addItem(Q(baud));
  Combo波特率->setEditText(Q(console_.Setting("波特率")));
  if (Combo波特率->currentText().isEmpty()) Combo波特率->setEditText(QStringLiteral("9600"));
}

void Form串口::ListPorts() {
  // The choice shown stays whether or not its device is there now.
  const QString shown = Combo串口->currentText();
  const auto configured = [this](int n) { return Q(console_.Setting("COM" + std::to_string(n))); };
  const QStringList ports = links_.serial.ListPorts(configured);
  Combo串口->clear();
  const QStringList machine = MachineSerialDevices();
  for (const QString& port : ports)
    Combo串口->addItem(port + QStringLiteral(" (") + DeviceForPort(port, configured, &machine) + QStringLiteral(")"),
                       port);
  Combo串口->setEditText(shown);
}

void Form串口::Open() {
  // A port plugged in since the last opening is listed.
  if (loaded_)
    ListPorts();
  else
    EnsureLoaded();
}

QString Form串口::ShownDevice() const {
  // "1 (/dev/ttyS0)" stands for port 1; a path is taken whole.
  QString shown = Combo串口->currentText().trimmed();
  if (!shown.startsWith(QLatin1Char('/'))) shown = shown.section(QLatin1Char(' '), 0, 0);
  return DeviceForPort(shown, [this](int n) { return Q(console_.Setting("COM" + std::to_string(n))); });
}

void Form串口::Command串口连接_Click() {
  EnsureLoaded();
  links_.ResetVersionLabels();
  links_.SetActive(kLinkSerial, &links_.serial);
  const QString device = ShownDevice();
  QString shown = Combo串口->currentText();
  if (!device.isEmpty() && !shown.contains(device)) shown += QStringLiteral(" (") + device + QStringLiteral(")");
  Text串口显示->setPlainText(Q("正在连接串口 ") + shown + QStringLiteral("\n"));
  console_.SetLinkStatus(kNotConnected);
  int baud = Combo波特率->currentText().toInt();
  if (baud <= 0) baud = 9600;
  // A port marked open without a device behind it (the last open failed, or the device went
  // away) would ignore the open: every 连接 reaches for the device again.
  if (links_.serial.MarkedOpen() && !links_.serial.HasHandle()) links_.serial.Close();
  links_.serial.Open(device, baud);
  steps.Start({
      {50, [this] { console_.link.QueueCommand("CC C2 C0"); }},
      // Still marked open, so this changes nothing unless the port was closed meanwhile.
      {200, [this, device] { links_.serial.Open(device, kReconnectBaud); }},
      {100, [this] { console_.link.QueueCommand("CC C2 C0"); }},
      // A port that opens but never answers the handshake says so.
      {kSerialAnswerMs,
       [this] {
         // The caption, not the flag: a link connected before this one leaves the flag set.
         if (console_.linkStatus != ConnectedStatus(kLinkSerial) && console_.activeLink == kLinkSerial)
           AppendLog(Text串口显示, links_.serial.HasHandle() ? Q(kNoAnswer) : Q("串口无法打开\n"));
       }},
  });
}

void Form串口::fun_重新连接() {
  EnsureLoaded();
  links_.serial.Open(ShownDevice(), kReconnectBaud);
}

void Form串口::Fun_串口连接返回(const Reply& reply) {
  if (!IsHandshakeFor(reply, console_.activeLink, kLinkSerial)) return;
  // Both handshakes are answered: the log says it once, on a line of its own.
  if (console_.linkStatus != ConnectedStatus(kLinkSerial)) AppendLog(Text串口显示, Q("连接成功！\n"));
  console_.SetLinkStatus(ConnectedStatus(kLinkSerial));
  console_.link.connected = true;
}

// ---------------------------------------------------------------- Wi-Fi

FormSocket::FormSocket(Console& console, LinkWindows& links) : steps(console.clock), console_(console), links_(links) {
  setObjectName(QStringLiteral("FormSocket"));
  Commandtcp连接 = new QPushButton(Q("Wifi连接"), this);
  Commandtcp连接->setObjectName(QStringLiteral("Commandtcp连接"));
  Text串口显示 = MakeLog(this);
  Label软件版本号 = MakeVersionLabel(this);
  Timer测试发送延时 = new QTimer(this);
  Timer测试发送延时->setObjectName(QStringLiteral("Timer测试发送延时"));
  Timer测试发送延时->setSingleShot(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Commandtcp连接);
  layout->addWidget(Label软件版本号);
  layout->addWidget(Text串口显示);
  connect(Commandtcp连接, &QPushButton::clicked, this, [this] { Commandtcp连接_Click(); });
  connect(Timer测试发送延时, &QTimer::timeout, this, [this] { SendSceneTest(); });
}

void FormSocket::Form_Load() {
  if (loaded_) return;
  loaded_ = true;
  address = Q(console_.Setting("IP")).trimmed();
  if (address.isEmpty()) address = QStringLiteral("192.168.1.219");
  port = PortSetting(console_.Setting("端口"), 3219);
}

void FormSocket::Commandtcp连接_Click() {
  Form_Load();
  links_.ResetVersionLabels();
  links_.SetActive(kLinkWifi, &links_.client);
  Text串口显示->setPlainText(Q("正在连接设备 \n"));
  console_.SetLinkStatus(kNotConnected);
  links_.client.Close();
  links_.connectRequested = false;
  steps.Start({
      {50,
       [this] {
         links_.connectRequested = true;
         links_.client.Connect(address, port);
       }},
      {100, [this] { console_.link.QueueCommand("CC C2 C0"); }},
      // A peer that takes the connection but never answers says so, as the serial line does;
      // a refused connection has said so already.
      {kNetworkAnswerMs,
       [this] {
         if (console_.linkStatus != ConnectedStatus(kLinkWifi) && console_.activeLink == kLinkWifi &&
             links_.connectRequested)
           AppendLog(Text串口显示, Q(kNoAnswer));
       }},
  });
}

void FormSocket::fun_重新连接() {
  Form_Load();
  links_.connectRequested = true;
  links_.client.Connect(address, port);
}

void FormSocket::Fun_Wifi连接返回(const Reply& reply) {
  if (!IsHandshakeFor(reply, console_.activeLink, kLinkWifi)) return;
  if (console_.linkStatus != ConnectedStatus(kLinkWifi)) AppendLog(Text串口显示, Q("连接成功！\n"));
  console_.SetLinkStatus(ConnectedStatus(kLinkWifi));
  console_.link.connected = true;
}

void FormSocket::Fun_显示软件版本号(const Reply& reply) {
  if (const std::optional<std::string> caption = VersionCaption(reply)) {
    console_.link.controllerVersion = *caption;
    for (QLabel* label : {links_.wifiWindow->Label软件版本号, links_.serialWindow->Label软件版本号,
                          links_.tcpipWindow->Label软件版本号})
      label->setText(Q(*caption));
    console_.link.QueueFrame(kRoomFrameKey, BlankFrameCommand(console_.keptOnRelays));
  }
  console_.link.controllerVariant = VariantAfter(reply, console_.link.controllerVariant);
}

void FormSocket::fun_场景切换测试wifi(const std::string& keyHex) {
  Form_Load();
  int delay = 50;
  if (!links_.serial.MarkedOpen()) {
    links_.serialWindow->EnsureLoaded();
    links_.serial.Open(links_.serialWindow->ShownDevice(), kReconnectBaud);
    // The port gets 400 ms to settle before anything is written to it.
    delay += 400;
  }
  if (!links_.connectRequested) {
    links_.connectRequested = true;
    links_.client.Connect(address, port);
  }
  sceneKey_ = keyHex;
  if (!Timer测试发送延时->isActive()) Timer测试发送延时->start(delay);
}

void FormSocket::SendSceneTest() {
  const Bytes message = SceneTestMessage(sceneKey_);
  if (message.empty()) return;
  if (links_.serial.HasHandle()) links_.serial.WriteBytes(message);
  links_.client.Send(message);
}

// ---------------------------------------------------------------- TCP/IP

FormUDP_Link::FormUDP_Link(Console& console, LinkWindows& links)
    : steps(console.clock), console_(console), links_(links) {
  setObjectName(QStringLiteral("FormUDP_Link"));
  Commandtcp连接 = new QPushButton(Q("TCP/IP连接"), this);
  Commandtcp连接->setObjectName(QStringLiteral("Commandtcp连接"));
  Text串口显示 = MakeLog(this);
  Label软件版本号 = MakeVersionLabel(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Commandtcp连接);
  layout->addWidget(Label软件版本号);
  layout->addWidget(Text串口显示);
  connect(Commandtcp连接, &QPushButton::clicked, this, [this] { Commandtcp连接_Click(); });
}

void FormUDP_Link::EnsureLoaded() {
  if (loaded_) return;
  loaded_ = true;
  Fun_sock_初始化();
}

void FormUDP_Link::Fun_sock_初始化() {
  broadcastAddress = Q(console_.Setting("广播地址")).trimmed();
  if (broadcastAddress.isEmpty()) broadcastAddress = QStringLiteral("255.255.255.255");
  broadcastPort = PortSetting(console_.Setting("广播端口"), 6800);
  localPort = PortSetting(console_.Setting("本机端口"), 6801);
  std::string error;
  bindError.clear();
  if (!links_.udp.Open(broadcastAddress, broadcastPort, localPort, &error)) bindError = Q(error);
}

void FormUDP_Link::Commandtcp连接_Click() {
  EnsureLoaded();
  // A port that was taken at load may be free now.
  if (!links_.udp.Bound()) Fun_sock_初始化();
  links_.ResetVersionLabels();
  links_.SetActive(kLinkTcpip, &links_.udp);
  Text串口显示->setPlainText(Q("正在连接设备 \n"));
  if (!bindError.isEmpty())
    AppendLog(Text串口显示, Q("本机端口") + QString::number(localPort) + Q("不能使用，收不到设备的回复：") + bindError +
                                QStringLiteral("\n"));
  console_.SetLinkStatus(kNotConnected);
  steps.Start({
      {100, [this] { console_.link.QueueCommand("CC C2 C0"); }},
      {kNetworkAnswerMs,
       [this] {
         if (console_.linkStatus != ConnectedStatus(kLinkTcpip) && console_.activeLink == kLinkTcpip)
           AppendLog(Text串口显示, Q(kNoAnswer));
       }},
  });
}

void FormUDP_Link::Fun_TCPIP连接返回(const Reply& reply) {
  if (!IsHandshakeFor(reply, console_.activeLink, kLinkTcpip)) return;
  if (console_.linkStatus != ConnectedStatus(kLinkTcpip)) AppendLog(Text串口显示, Q("连接成功！\n"));
  console_.SetLinkStatus(ConnectedStatus(kLinkTcpip));
  console_.link.connected = true;
}

void FormUDP_Link::fun_场景切换测试wifi(const std::string& keyHex) {
  EnsureLoaded();
  const Bytes message = SceneTestMessage(keyHex);
  if (!message.empty()) links_.udp.SendDatagram(WrapDatagram(message));
}

// ---------------------------------------------------------------- the three together

LinkWindows::LinkWindows(Console& c, MainWindow& w) : console(c), window(w) {
  serialWindow = std::make_unique<Form串口>(console, *this);
  wifiWindow = std::make_unique<FormSocket>(console, *this);
  tcpipWindow = std::make_unique<FormUDP_Link>(console, *this);
  for (QWidget* form : {static_cast<QWidget*>(serialWindow.get()), static_cast<QWidget*>(wifiWindow.get()),
                        static_cast<QWidget*>(tcpipWindow.get())})
    form->hide();

  // Only the active link's bytes reach the receive buffer: a port left open after a scene
  // test or a switch of link must not splice into the frames of another.
  serial.onReceived = [this](const Bytes& bytes) {
    if (console.link.ActiveTransport() == &serial) console.link.TakeReceived(bytes);
  };
  serial.onLost = [this] { LinkLost(kLinkSerial, serialWindow->Text串口显示, Q("串口已断开\n")); };
  client.onReceived = [this](const Bytes& bytes) {
    if (console.link.ActiveTransport() == &client) console.link.TakeReceived(bytes);
  };
  client.onRefused = [this](const std::string& text) {
    AppendLog(wifiWindow->Text串口显示, Q(text) + QStringLiteral("\n"));
    refusal_ = text;
  };
  client.onError = [this](int, const std::string& description) {
    // Client_Error: close, and let the socket layer's box tell the user.
    client.Close();
    connectRequested = false;
    const std::string text = refusal_.empty() ? description : refusal_;
    refusal_.clear();
    if (console.activeLink == kLinkWifi) console.link.ReportLost(text);
    console.dialogs.InformTitled(kSocketErrorTitle, text);
  };
  client.onClosedByPeer = [this] {
    client.Close();
    connectRequested = false;
    LinkLost(kLinkWifi, wifiWindow->Text串口显示, Q("连接已断开\n"));
  };
  udp.onReceived = [this](const Bytes& bytes) {
    if (console.link.ActiveTransport() == &udp) console.link.TakeReceived(bytes);
  };
  udp.onRefused = [this](const std::string& text) {
    AppendLog(tcpipWindow->Text串口显示, Q(text) + QStringLiteral("\n"));
    console.dialogs.InformTitled(kSocketErrorTitle, text);
  };

  Link& link = console.link;
  link.SetReplyHandler(ReplySlot::kSerial, [this](const Reply& r) { serialWindow->Fun_串口连接返回(r); });
  link.SetReplyHandler(ReplySlot::kWifi, [this](const Reply& r) { wifiWindow->Fun_Wifi连接返回(r); });
  link.SetReplyHandler(ReplySlot::kTcpip, [this](const Reply& r) { tcpipWindow->Fun_TCPIP连接返回(r); });
  link.SetReplyHandler(ReplySlot::kVersion, [this](const Reply& r) { wifiWindow->Fun_显示软件版本号(r); });
  // A line that copies what it is sent looks connected and acknowledges everything: said
  // once in the active link's log, nothing refused.
  link.onEchoSuspected = [this] {
    QPlainTextEdit* log = console.activeLink == kLinkSerial ? serialWindow->Text串口显示
                          : console.activeLink == kLinkTcpip ? tcpipWindow->Text串口显示
                                                                               : wifiWindow->Text串口显示;
    AppendLog(log, Q(kEchoWarning) + QStringLiteral("\n"));
  };
  link.sceneTestSender = [this](const std::string& key) {
    if (console.activeLink == kLinkTcpip) {
      tcpipWindow->fun_场景切换测试wifi(key);
    } else {
      wifiWindow->Form_Load();
      wifiWindow->fun_场景切换测试wifi(key);
    }
  };

  // The port's error signal reports a hang-up at once; the check on the tier is the backstop,
  // and while nothing else keeps the tier running it comes every kHangUpCheckMs.
  auto hangUpChecked = std::make_shared<std::int64_t>(console.clock.NowMs());
  console.scheduler.Add(
      Tier::k10ms,
      [this, hangUpChecked] {
        // A hung-up line is noticed even while another link is active.
        serial.CheckHangUp();
        *hangUpChecked = console.clock.NowMs();
        serialWindow->steps.Tick();
        wifiWindow->steps.Tick();
        tcpipWindow->steps.Tick();
      },
      [this, hangUpChecked] {
        std::int64_t due =
            std::min({serialWindow->steps.DueMs(), wifiWindow->steps.DueMs(), tcpipWindow->steps.DueMs()});
        if (serial.HasHandle()) due = std::min(due, *hangUpChecked + kHangUpCheckMs);
        return due;
      });
}

LinkWindows::~LinkWindows() {
  Link& link = console.link;
  for (ReplySlot slot : {ReplySlot::kSerial, ReplySlot::kWifi, ReplySlot::kTcpip, ReplySlot::kVersion})
    link.SetReplyHandler(slot, nullptr);
  link.sceneTestSender = nullptr;
  link.onEchoSuspected = nullptr;
  Transport* active = link.ActiveTransport();
  if (active == &serial || active == &client || active == &udp) link.SetTransport(nullptr);
  serial.Close();
  client.Close();
  udp.Close();
}

void LinkWindows::ResetVersionLabels() {
  console.link.controllerVariant = 0;
  console.link.controllerVersion.clear();
  serialWindow->Label软件版本号->clear();
  wifiWindow->Label软件版本号->clear();
  tcpipWindow->Label软件版本号->clear();
}

void LinkWindows::SetActive(const char* linkName, Transport* transport) {
  console.activeLink = linkName;
  console.link.SetTransport(transport);
}

void LinkWindows::LinkLost(const char* linkName, QPlainTextEdit* log, const QString& line) {
  if (console.activeLink != linkName) return;
  AppendLog(log, line);
  // Whatever operation runs on this link ends as a failure.
  console.link.ReportLost(line.trimmed().toStdString());
  if (!console.link.connected && console.linkStatus == kNotConnected) return;
  console.link.connected = false;
  console.SetLinkStatus(kNotConnected);
}

}  // namespace v860
