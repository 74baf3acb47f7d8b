// v860-sim as a separate process for end-to-end tests. The test target defines
// V860_SIM_PATH as the simulator's path.
#pragma once

#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUdpSocket>

namespace v860::test {

class SimProcess {
 public:
  ~SimProcess() { Stop(); }
  // Starts the simulator and waits until it prints "ready".
  bool Start(const QStringList& args) {
    process_.setProgram(QStringLiteral(V860_SIM_PATH));
    process_.setArguments(args);
    process_.start();
    if (!process_.waitForStarted(5000)) return false;
    QElapsedTimer timer;
    timer.start();
    while (!output_.contains(QStringLiteral("ready\n")) && timer.elapsed() < 5000) {
      process_.waitForReadyRead(100);
      output_ += QString::fromUtf8(process_.readAllStandardOutput());
    }
    return output_.contains(QStringLiteral("ready\n"));
  }
  // The port printed for "tcp 127.0.0.1:" or "udp ".
  int Port(const QString& pattern) const {
    const QRegularExpressionMatch m = QRegularExpression(pattern + QStringLiteral("(\\d+)")).match(output_);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
  }
  void Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) process_.kill();
    process_.waitForFinished(1000);
  }

 private:
  QProcess process_;
  QString output_;
};

// A UDP port that was free a moment ago on this machine.
inline quint16 FreeUdpPort() {
  QUdpSocket probe;
  probe.bind(QHostAddress::AnyIPv4, 0);
  return probe.localPort();
}

}  // namespace v860::test
