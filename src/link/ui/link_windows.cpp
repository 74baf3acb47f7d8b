/*
 * Builds the three Qt link windows over the console's LinkConnection and owns the transports
 * behind them. Each window reads its settings file values once, in EnsureLoaded or EnsureBound.
 * Its StartConnect writes a fresh log and hands its kind to console_.connection.Connect. The
 * connection's endpoints reach back into these windows for the device, address or bound port.
 * LinkWindows builds the windows after the transports they take by reference. Its destructor
 * unhooks the connection and the link from this code before closing the transports.
 */
#include "link/ui/link_windows.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/numbers.h"
#include "app/ui/main_window.h"
#include "app/ui/window_helpers.h"

namespace v860 {

namespace {

using ui::Q;

// A drop-down list that only accepts picking but can show any text.
QComboBox* MakePickList(const char* name, QWidget* parent) {
  // The text is editable but its line edit is read-only, so setEditText can show a saved value
  // that is not in the list while the user can still only pick items; NoInsert keeps the list from
  // growing.
  auto* combo = ui::Named(new QComboBox(parent), name);
  combo->setEditable(true);
  combo->lineEdit()->setReadOnly(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

// The trimmed text is parsed within 1..65535; a value ParseWholeNumber gives nothing for, such as
// an empty setting, yields the fallback, e.g. "" for 端口 gives 3219.
quint16 PortSetting(const std::string& value, quint16 fallback) {
  return static_cast<quint16>(ParseWholeNumber(Q(value).trimmed().toStdString(), 1, 65535).value_or(fallback));
}

}  // namespace

void AppendLog(QPlainTextEdit* box, const QString& text) {
  // A copy of the box's cursor is moved to the end, so the text lands after the existing log
  // wherever the user clicked; setting it back leaves the box's cursor at the end.
  QTextCursor cursor = box->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  box->setTextCursor(cursor);
}

// ---------------------------------------------------------------- shared

LinkWindowBase::LinkWindowBase(Console& console, MainWindow& window, const char* name)
    : console_(console), window_(window) {
  setObjectName(Q(name));
  // The base creates the log and the version label; each subclass places them in its own layout.
  log_ = ui::Named(new QPlainTextEdit(this), "Text串口显示");
  log_->setReadOnly(true);
  versionLabel_ = ui::Named(new QLabel(this), "Label软件版本号");
  // The version comes from the controller: shown as it is, never as markup.
  versionLabel_->setTextFormat(Qt::PlainText);
}

void LinkWindowBase::Log(const std::string& line) { AppendLog(log_, Q(line) + QStringLiteral("\n")); }

// Replaces the whole log, so each connect attempt starts with an empty box.
void LinkWindowBase::ShowLog(const QString& text) { log_->setPlainText(text); }

void LinkWindowBase::ShowVersion(const std::string& caption) { versionLabel_->setText(Q(caption)); }

void LinkWindowBase::Show() { window_.ShowInMainWindow(this); }

// ---------------------------------------------------------------- serial

SerialLinkWindow::SerialLinkWindow(Console& console, MainWindow& window, SerialPortModule& port)
    : LinkWindowBase(console, window, "Form串口"), port_(port) {
  frame_ = ui::Named(new QGroupBox(this), "Frame串口");
  auto* grid = new QGridLayout(frame_);
  auto* portLabel = ui::Named(new QLabel(Q("选择串口"), frame_), "Label1");
  auto* baudLabel = ui::Named(new QLabel(Q("选择波特率"), frame_), "Label1");
  portList_ = MakePickList("Combo串口", frame_);
  baudList_ = MakePickList("Combo波特率", frame_);
  connectButton_ = ui::Button(frame_, "Command串口连接", "连接");
  // Reparented into the group box so the grid below can lay them out inside the frame.
  log_->setParent(frame_);
  versionLabel_->setParent(frame_);
  grid->addWidget(portLabel, 0, 0);
  grid->addWidget(portList_, 0, 1);
  grid->addWidget(baudLabel, 1, 0);
  grid->addWidget(baudList_, 1, 1);
  grid->addWidget(connectButton_, 2, 1);
  grid->addWidget(versionLabel_, 3, 0, 1, 2);
  grid->addWidget(log_, 4, 0, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frame_);
  layout->addStretch();
  frame_->setMinimumWidth(360);

  // Items read "1 (/dev/ttyS0)"; the settings file keeps the number.
  connect(portList_, &QComboBox::activated, this, [this](int index) {
    // ListPorts stores the port number as item data; an item without data saves its visible text
    // instead.
    const QVariant number = portList_->itemData(index);
    console_.SetSetting("串口", (number.isValid() ? number.toString() : portList_->itemText(index)).toStdString());
  });
  connect(connectButton_, &QPushButton::clicked, this, [this] { StartConnect(); });
}

void SerialLinkWindow::EnsureLoaded() {
  if (loaded_) return;
  // Set first, so the loading below runs at most once.
  loaded_ = true;
  ListPorts();
  portList_->setEditText(Q(console_.Setting("串口")));
  baudList_->clear();
  for (int baud : kBaudRates) baudList_->addItem(QString::number(baud));
  // An empty 波特率 setting leaves the text empty, and 9600 is shown instead.
  baudList_->setEditText(Q(console_.Setting("波特率")));
  if (baudList_->currentText().isEmpty()) baudList_->setEditText(QString::number(kDefaultBaud));
}

void SerialLinkWindow::ListPorts() {
  // The choice shown stays whether or not its device is there now.
  const QString shown = portList_->currentText();
  const auto configured = [this](int n) { return Q(console_.Setting("COM" + std::to_string(n))); };
  const QStringList ports = port_.ListPorts(configured);
  portList_->clear();
  // The machine's device list is read once for all ports listed.
  const QStringList machine = MachineSerialDevices();
  for (const QString& port : ports)
    portList_->addItem(port + QStringLiteral(" (") + DeviceForPort(port, configured, &machine) + QStringLiteral(")"),
                       port);
  portList_->setEditText(shown);
}

void SerialLinkWindow::Open() {
  // The first opening lists the ports through EnsureLoaded; later openings list them again.
  if (loaded_)
    ListPorts();
  else
    EnsureLoaded();
  Show();
  frame_->show();
}

QString SerialLinkWindow::ShownDevice() const {
  // "1 (/dev/ttyS0)" stands for port 1; a path is taken whole.
  QString shown = portList_->currentText().trimmed();
  // "1 (/dev/ttyS0)" becomes "1" before lookup; text starting with '/' is passed whole, so a path
  // containing spaces is not cut.
  if (!shown.startsWith(QLatin1Char('/'))) shown = shown.section(QLatin1Char(' '), 0, 0);
  return DeviceForPort(shown, [this](int n) { return Q(console_.Setting("COM" + std::to_string(n))); });
}

void SerialLinkWindow::StartConnect() {
  EnsureLoaded();
  const QString device = ShownDevice();
  QString shown = portList_->currentText();
  // Adds the device only when the shown text lacks it, e.g. a shown "1" with device /dev/ttyS0
  // logs "1 (/dev/ttyS0)".
  if (!device.isEmpty() && !shown.contains(device)) shown += QStringLiteral(" (") + device + QStringLiteral(")");
  ShowLog(Q("正在连接串口 ") + shown + QStringLiteral("\n"));
  // toInt gives 0 for empty or non-numeric text, which falls back to 9600.
  const int baud = baudList_->currentText().toInt();
  console_.connection.Connect(LinkKind::kSerial, baud > 0 ? baud : kDefaultBaud);
}

// ---------------------------------------------------------------- Wi-Fi

WifiLinkWindow::WifiLinkWindow(Console& console, MainWindow& window)
    : LinkWindowBase(console, window, "FormSocket") {
  connectButton_ = ui::Button(this, "Commandtcp连接", "Wifi连接");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(connectButton_);
  layout->addWidget(versionLabel_);
  layout->addWidget(log_);
  connect(connectButton_, &QPushButton::clicked, this, [this] { StartConnect(); });
}

void WifiLinkWindow::EnsureLoaded() {
  if (loaded_) return;
  loaded_ = true;
  address_ = Q(console_.Setting("IP")).trimmed();
  // An empty IP setting uses 192.168.1.219.
  if (address_.isEmpty()) address_ = Q(kDefaultControllerAddress);
  port_ = PortSetting(console_.Setting("端口"), kDefaultControllerPort);
}

void WifiLinkWindow::Open() {
  EnsureLoaded();
  Show();
}

void WifiLinkWindow::StartConnect() {
  EnsureLoaded();
  // The address and port are not passed here; the Wi-Fi endpoint's open reads Address() and
  // Port().
  ShowLog(Q("正在连接设备 \n"));
  console_.connection.Connect(LinkKind::kWifi);
}

// ---------------------------------------------------------------- TCP/IP

TcpipLinkWindow::TcpipLinkWindow(Console& console, MainWindow& window, UdpLinkTransport& udp)
    : LinkWindowBase(console, window, "FormUDP_Link"), udp_(udp) {
  connectButton_ = ui::Button(this, "Commandtcp连接", "TCP/IP连接");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(connectButton_);
  layout->addWidget(versionLabel_);
  layout->addWidget(log_);
  connect(connectButton_, &QPushButton::clicked, this, [this] { StartConnect(); });
}

bool TcpipLinkWindow::EnsureBound() {
  // A port that was taken before may be free now; the settings are read again for it.
  if (udp_.Bound()) return true;
  QString address = Q(console_.Setting("广播地址")).trimmed();
  if (address.isEmpty()) address = Q(kDefaultBroadcastAddress);
  const quint16 port = PortSetting(console_.Setting("广播端口"), kDefaultBroadcastPort);
  localPort_ = PortSetting(console_.Setting("本机端口"), kDefaultLocalPort);
  std::string error;
  // Cleared before each attempt, so a successful bind leaves no old error behind.
  bindError_.clear();
  if (!udp_.Open(address, port, localPort_, &error)) bindError_ = Q(error);
  return udp_.Bound();
}

void TcpipLinkWindow::Open() {
  EnsureBound();
  Show();
}

void TcpipLinkWindow::StartConnect() {
  ShowLog(Q("正在连接设备 \n"));
  // Connect runs first because the endpoint's open calls EnsureBound, so the bindError_ checked
  // next belongs to this attempt.
  console_.connection.Connect(LinkKind::kTcpip);
  if (!bindError_.isEmpty())
    AppendLog(log_, Q("本机端口") + QString::number(localPort_) + Q("不能使用，收不到设备的回复：") + bindError_ +
                        QStringLiteral("\n"));
}

// ---------------------------------------------------------------- the three together

LinkWindows::LinkWindows(Console& c, MainWindow& window) : console(c) {
  // The transports are members declared before these pointers, so they are already constructed
  // when the windows take references to them.
  serialWindow = std::make_unique<SerialLinkWindow>(console, window, serial);
  wifiWindow = std::make_unique<WifiLinkWindow>(console, window);
  tcpipWindow = std::make_unique<TcpipLinkWindow>(console, window, udp);
  for (QWidget* form : {static_cast<QWidget*>(serialWindow.get()), static_cast<QWidget*>(wifiWindow.get()),
                        static_cast<QWidget*>(tcpipWindow.get())})
    form->hide();
}

LinkWindows::~LinkWindows() {
  LinkConnection& connection = console.connection;
  // The connection's callbacks into these windows are cleared first, and the link drops a
  // transport of ours, so nothing reaches them once they are destroyed.
  connection.onLog = nullptr;
  connection.onVersionChanged = nullptr;
  Transport* active = console.link.ActiveTransport();
  if (active == &serial || active == &client || active == &udp) console.link.SetTransport(nullptr);
  for (LinkKind kind : {LinkKind::kSerial, LinkKind::kWifi, LinkKind::kTcpip}) connection.SetEndpoint(kind, {});
  // The loss and error callbacks are dropped before the closes below, so closing reports nothing
  // to the connection through them.
  serial.onLost = nullptr;
  client.onError = nullptr;
  client.onClosedByPeer = nullptr;
  serial.Close();
  client.Close();
  udp.Close();
}

LinkWindowBase& LinkWindows::WindowOf(LinkKind kind) {
  if (kind == LinkKind::kSerial) return *serialWindow;
  if (kind == LinkKind::kTcpip) return *tcpipWindow;
  // Any other kind, including kNone, logs to the Wi-Fi window.
  return *wifiWindow;
}

}  // namespace v860
