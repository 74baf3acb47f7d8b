// The serial port module: one port for the whole console, 8N1 at the chosen rate.
// Ports are numbers 1..30 as users know them; a number maps to a device of this machine
// (see DeviceForPort), and a path (a pseudo-terminal, /dev/ttyUSB0) is taken as it is.
#pragma once

#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "link/link.h"

namespace v860 {

inline constexpr int kMaxSerialPortNumber = 30;
inline constexpr int kSerialReadLimit = 402;

// Serial devices of the machine in the order numbers are given to them: USB adapters
// (ttyUSB*, ttyACM*) first, then the others, each group by name.
QStringList MachineSerialDevices();

// The device for a port: a path as it is; a number n through `configured(n)` (the
// settings key "COM" + n) when that is set, else the n-th machine serial device.
// Empty when there is none.
QString DeviceForPort(const QString& port, const std::function<QString(int)>& configured,
                      const QStringList* machineDevices = nullptr);

class SerialPortModule : public Transport {
 public:
  SerialPortModule();
  ~SerialPortModule() override;

  // Ignored (false) while the port is marked open. Otherwise opens `device` at `baud`, 8
  // data bits, no parity, one stop bit; marks the port open whether or not that worked.
  bool Open(const QString& device, int baud);
  // Releases the device and clears the open mark.
  void Close();
  bool MarkedOpen() const { return markedOpen_; }
  bool HasHandle() const { return port_ && port_->isOpen(); }
  QString DeviceName() const { return device_; }
  int BaudRate() const { return baud_; }

  // All bytes in one write; the number written, or -1 without a handle.
  qint64 WriteBytes(const Bytes& bytes);
  // Whatever has arrived, at most 402 bytes.
  Bytes ReadAvailable();
  // Numbers 1..30 whose device opens now (each is closed again at once).
  QStringList ListPorts(const std::function<QString(int)>& configured);

  void Write(const Bytes& frame) override { WriteBytes(frame); }
  void AfterSend() override;
  // The far end hung up (the line reports a hang-up or an error, or reads give nothing
  // while data is signalled): the port is closed and onLost called. True when it was.
  bool CheckHangUp();
  // False until the last frame's bytes have had their wire time at the port's rate, so a
  // slow line does not fill the driver's buffer with frames a newer one should replace.
  bool ReadyForFrame() const override;

  std::function<void(const Bytes&)> onReceived;
  // The device went away (unplugged, the other end of a pseudo-terminal closed).
  std::function<void()> onLost;

 private:
  void Lose();

  std::unique_ptr<QSerialPort> port_;
  bool markedOpen_ = false;
  QString device_;
  int baud_ = 0;
  std::int64_t lineFreeAtUs_ = 0;  // steady clock
};

}  // namespace v860
