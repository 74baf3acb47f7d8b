#include "platform/serial_port.h"

#include <poll.h>

#include <QCollator>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <chrono>

namespace v860 {

namespace {

std::int64_t SteadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int DeviceGroup(const QString& name) {
  if (name.startsWith(QLatin1String("ttyUSB")) || name.startsWith(QLatin1String("ttyACM"))) return 0;
  return 1;
}

void ApplyLineSettings(QSerialPort& port, int baud) {
  port.setBaudRate(baud);
  port.setDataBits(QSerialPort::Data8);
  port.setParity(QSerialPort::NoParity);
  port.setStopBits(QSerialPort::OneStop);
  port.setFlowControl(QSerialPort::NoFlowControl);
}

}  // namespace

QStringList MachineSerialDevices() {
  QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
  QCollator collator;
  collator.setNumericMode(true);
  std::sort(ports.begin(), ports.end(), [&](const QSerialPortInfo& a, const QSerialPortInfo& b) {
    const int ga = DeviceGroup(a.portName()), gb = DeviceGroup(b.portName());
    if (ga != gb) return ga < gb;
    return collator.compare(a.portName(), b.portName()) < 0;
  });
  QStringList out;
  for (const QSerialPortInfo& p : ports) out << p.systemLocation();
  return out;
}

QString DeviceForPort(const QString& port, const std::function<QString(int)>& configured,
                      const QStringList* machineDevices) {
  const QString text = port.trimmed();
  if (text.startsWith(QLatin1Char('/'))) return text;
  bool ok = false;
  const int n = text.toInt(&ok);
  if (!ok || n < 1 || n > kMaxSerialPortNumber) return {};
  if (configured) {
    const QString mapped = configured(n).trimmed();
    if (!mapped.isEmpty()) return mapped;
  }
  const QStringList devices = machineDevices ? *machineDevices : MachineSerialDevices();
  return n <= devices.size() ? devices[n - 1] : QString();
}

SerialPortModule::SerialPortModule() = default;
SerialPortModule::~SerialPortModule() = default;

bool SerialPortModule::Open(const QString& device, int baud) {
  if (markedOpen_) return false;
  Close();
  markedOpen_ = true;
  device_ = device;
  baud_ = baud;
  if (device.isEmpty()) return false;
  port_ = std::make_unique<QSerialPort>();
  // Qt takes a name starting with '/' as the device path itself.
  port_->setPortName(QFileInfo(device).isAbsolute() ? device : QStringLiteral("/dev/") + device);
  port_->setReadBufferSize(1 << 16);
  if (!port_->open(QIODevice::ReadWrite)) {
    port_.reset();
    return false;
  }
  ApplyLineSettings(*port_, baud);
  QSerialPort* raw = port_.get();
  // Replies are taken as they arrive, not only in the read half of the next poll: an
  // acknowledgement then lets the next block leave at the very next poll.
  QObject::connect(raw, &QSerialPort::readyRead, raw, [this, raw] {
    if (port_.get() == raw) AfterSend();
  });
  QObject::connect(raw, &QSerialPort::errorOccurred, raw, [this, raw](QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || port_.get() != raw || !raw->isOpen()) return;
    // The device is gone: let the next connect open it afresh.
    if (error == QSerialPort::ResourceError)
      Lose();
    else
      CheckHangUp();
  });
  return true;
}

void SerialPortModule::Lose() {
  if (!port_) return;
  // Closed at once: a hung-up line signals "readable" without end and would keep the
  // event loop spinning. The object itself goes later, this may run in its own signal.
  port_->close();
  markedOpen_ = false;
  if (onLost) onLost();
}

bool SerialPortModule::CheckHangUp() {
  if (!HasHandle()) return false;
  pollfd p{};
  p.fd = static_cast<int>(port_->handle());
  p.events = POLLIN;
  if (p.fd < 0 || ::poll(&p, 1, 0) <= 0) return false;
  bool gone = (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  // Readable with nothing to read is the end of the line too.
  if (!gone && (p.revents & POLLIN) && port_->bytesAvailable() == 0) {
    char byte;
    const ssize_t n = ::read(p.fd, &byte, 1);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) gone = true;
    if (n == 1) {
      const Bytes one{static_cast<std::uint8_t>(byte)};
      if (onReceived) onReceived(one);
    }
  }
  if (gone) Lose();
  return gone;
}

void SerialPortModule::Close() {
  if (port_) {
    port_->close();
    // Deleted later: Close may run inside one of the port's own signals.
    port_.release()->deleteLater();
  }
  markedOpen_ = false;
  lineFreeAtUs_ = 0;
}

qint64 SerialPortModule::WriteBytes(const Bytes& bytes) {
  if (!HasHandle()) return -1;
  if (bytes.empty()) return 0;
  const qint64 n = port_->write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
  port_->flush();
  if (n > 0 && baud_ > 0) {
    // 10 bits a byte: start, 8 data, stop.
    const std::int64_t now = SteadyMicros();
    lineFreeAtUs_ = std::max(now, lineFreeAtUs_) + n * 10'000'000 / baud_;
  }
  return n;
}

// A port without a handle drops frames at once, so nothing waits for it.
bool SerialPortModule::ReadyForFrame() const { return !HasHandle() || SteadyMicros() >= lineFreeAtUs_; }

Bytes SerialPortModule::ReadAvailable() {
  if (!HasHandle()) return {};
  const QByteArray data = port_->read(kSerialReadLimit);
  return Bytes(data.begin(), data.end());
}

QStringList SerialPortModule::ListPorts(const std::function<QString(int)>& configured) {
  QStringList out;
  const QStringList machine = MachineSerialDevices();
  for (int n = 1; n <= kMaxSerialPortNumber; ++n) {
    const QString device = DeviceForPort(QString::number(n), configured, &machine);
    if (device.isEmpty()) continue;
    // The port in use by this console counts as present.
    if (HasHandle() && device == device_) {
      out << QString::number(n);
      continue;
    }
    QSerialPort probe;
    probe.setPortName(device);
    if (probe.open(QIODevice::ReadWrite)) {
      probe.close();
      out << QString::number(n);
    }
  }
  return out;
}

void SerialPortModule::AfterSend() {
  const Bytes bytes = ReadAvailable();
  if (!bytes.empty()) {
    if (onReceived) onReceived(bytes);
    return;
  }
  CheckHangUp();
}

}  // namespace v860
