// Download and upload against the simulated controller behind a real TCP socket on loopback,
// with the console's own scheduler ticked by a 5 ms timer, as in the GUI.
//
//  - blocks per second as a share of the ceiling of one block per 10 ms link poll, and
//    blocks per link poll that actually ran (1.0: every block left at the first poll after
//    its acknowledgement);
//  - the compression ratio on realistic project images;
//  - with the simulator emulating a 115200 baud line: download and upload time over the
//    wire time of every byte sent and received (target 1.2 or less).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cmath>
#include <memory>
#include <optional>

#include "app/console.h"
#include "device/compression.h"
#include "device/download.h"
#include "device/upload.h"
#include "platform/socket_transports.h"
#include "project/image_writer.h"
#include "sim/device_model.h"

namespace {

using namespace v860;

// A room as installers build them: moving heads, LED pars, strobes, a laser; sweeps,
// colour chases and blackout steps; programs calling the materials.
std::unique_ptr<Project> RealisticProject(int materialsPerFixture, int steps) {
  auto p = std::make_unique<Project>();
  struct Kind {
    const char16_t* name;
    int channels, units;
  };
  const Kind kinds[] = {{u"摇头灯", 16, 4}, {u"帕灯", 7, 8},   {u"频闪", 4, 2},  {u"激光", 10, 1},
                        {u"光束灯", 14, 4}, {u"染色灯", 9, 6}, {u"灯带", 3, 10}, {u"烟机", 2, 1}};
  int address = 1;
  for (int f = 1; f <= 8; ++f) {
    const Kind& k = kinds[f - 1];
    Fixture& fx = p->fixtures[static_cast<std::size_t>(f)];
    fx.name = k.name;
    fx.channelCount = k.channels;
    fx.unitCount = k.units;
    for (int u = 1; u <= k.units; ++u) {
      fx.unitAddress[static_cast<std::size_t>(u)] = address;
      address += k.channels;
    }
    for (int m = 1; m <= materialsPerFixture; ++m) {
      Material& mat = p->MaterialAt(f, m);
      mat.name = u"素材" + std::u16string(1, static_cast<char16_t>(u'A' + m % 26));
      for (int c = 1; c <= k.channels; ++c) mat.channelUsed[static_cast<std::size_t>(c)] = 1;
      mat.stepCount = steps;
      for (int s = 1; s <= steps; ++s) {
        mat.SetStepTime(s, static_cast<std::uint8_t>(5 + (m % 4) * 5));
        for (int u = 1; u <= k.units; ++u) {
          for (int c = 1; c <= k.channels; ++c) {
            std::uint8_t v = 0;
            if (c <= 2 && k.channels >= 9)  // pan and tilt sweep
              v = static_cast<std::uint8_t>(127 + 120 * std::sin((s + u * 3 + c) * 0.3));
            else if (c == k.channels)  // dimmer: on, with blackout steps
              v = (s + m) % 8 == 0 ? 0 : 255;
            else if (c % 3 == m % 3)  // one colour of the chase
              v = ((s + u) % 3 == 0) ? 255 : 0;
            mat.SetValue(s, u, c, v);
          }
        }
      }
    }
  }
  for (int n = 1; n <= 60; ++n) {
    Program& prog = p->programs[static_cast<std::size_t>(n)];
    prog.stepCount = 16;
    for (int s = 1; s <= 16; ++s) {
      prog.SetRunTime(s, 20);
      for (int f = 1; f <= 8; ++f)
        prog.SetStepMaterialSlot(s, f, 1, static_cast<std::uint8_t>(1 + (n + s + f) % materialsPerFixture));
    }
  }
  return p;
}

Bytes ImageOf(Project& project) {
  WriteResult r = WriteImage(project, ImageStamp{u"/opt/v860", LocalTime{2024, 5, 6, 7, 8, 9}});
  return r.ok() ? r.image : Bytes{};
}

// The simulated controller behind a TCP listener on 127.0.0.1.
class TcpSim {
 public:
  explicit TcpSim(sim::Options options) : device_(std::move(options)) {
    server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
      socket_ = server_.nextPendingConnection();
      socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      QObject::connect(socket_, &QTcpSocket::readyRead, [this] {
        const QByteArray data = socket_->readAll();
        device_.Receive(reinterpret_cast<const std::uint8_t*>(data.constData()), static_cast<std::size_t>(data.size()),
                        clock_.NowMs());
        Flush();
      });
    });
    pump_.setTimerType(Qt::PreciseTimer);
    pump_.setInterval(1);
    QObject::connect(&pump_, &QTimer::timeout, [this] { Flush(); });
    pump_.start();
  }
  quint16 Port() const { return server_.serverPort(); }
  sim::Device& device() { return device_; }

 private:
  void Flush() {
    if (!socket_) return;
    const Bytes due = device_.TakeDue(clock_.NowMs());
    if (!due.empty()) {
      socket_->write(reinterpret_cast<const char*>(due.data()), static_cast<qint64>(due.size()));
      socket_->flush();
    }
  }
  SteadyClock clock_;
  sim::Device device_;
  QTcpServer server_;
  QTcpSocket* socket_ = nullptr;
  QTimer pump_;
};

// Counts the bytes on the wire in both directions.
struct CountingTcp : TcpClientTransport {
  void Write(const Bytes& frame) override {
    sent += frame.size();
    TcpClientTransport::Write(frame);
  }
  std::size_t sent = 0, received = 0;
};

struct Rig {
  // timerMs: the main timer; the GUI's is 5 ms.
  explicit Rig(sim::Options options, int timerMs = 5) : sim(std::move(options)) {
    console = std::make_unique<Console>(clock, dialogs, std::filesystem::temp_directory_path());
    console->scheduler.Add(Tier::k10ms, [this] { ++polls; });
    wire.onReceived = [this](const Bytes& b) {
      wire.received += b.size();
      console->link.TakeReceived(b);
    };
    console->link.SetTransport(&wire);
    wire.Connect(QStringLiteral("127.0.0.1"), sim.Port());
    RunUntil([this] { return wire.Connected(); }, 3000);
    console->connection.MarkConnected(LinkKind::kWifi);
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(timerMs);
    QObject::connect(&timer, &QTimer::timeout, [this] { console->scheduler.Tick(); });
    timer.start();
  }
  bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    // Blocks until something happens; the timers wake it at least every 5 ms.
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
  }

  SteadyClock clock;
  ScriptedDialogs dialogs;
  TcpSim sim;
  CountingTcp wire;
  std::unique_ptr<Console> console;
  QTimer timer;
  long polls = 0;
};

// Block phase of a download: from the first block leaving to the last acknowledgement.
struct BlockPhase {
  double seconds = 0;
  std::size_t blocks = 0;
  long polls = 0;
  std::size_t bytesOut = 0, bytesIn = 0;
  bool ok = false;
};

BlockPhase RunDownload(Rig& rig, const Bytes& image, bool compress) {
  Download download(*rig.console);
  download.buildImage = [&] { return std::optional<Bytes>(image); };
  download.compress = compress;
  std::optional<bool> outcome;
  download.onFinished = [&](bool ok) { outcome = ok; };
  rig.console->downloadState = DownloadState::kRequested;
  download.Start();
  BlockPhase phase;
  QElapsedTimer t;
  long pollsAtStart = 0;
  std::size_t outAtStart = 0, inAtStart = 0;
  rig.RunUntil(
      [&] {
        if (!t.isValid() && download.BlocksSent() > 0 && rig.console->link.Queue().empty()) {
          t.start();
          pollsAtStart = rig.polls;
          outAtStart = rig.wire.sent;
          inAtStart = rig.wire.received;
        }
        return outcome.has_value();
      },
      600000);
  phase.seconds = t.isValid() ? static_cast<double>(t.nsecsElapsed()) / 1e9 : 0;
  // The first block left before the clock started: count the ones after it.
  phase.blocks = download.BlocksSent() > 0 ? download.BlocksSent() - 1 : 0;
  phase.polls = rig.polls - pollsAtStart;
  phase.bytesOut = rig.wire.sent - outAtStart;
  phase.bytesIn = rig.wire.received - inAtStart;
  phase.ok = outcome.value_or(false);
  return phase;
}

const Bytes& MegabyteImage() {
  static const Bytes image = [] {
    auto project = RealisticProject(40, 64);
    return ImageOf(*project);
  }();
  return image;
}

void BM_DownloadOverTcp(benchmark::State& state) {
  const bool compress = state.range(0) != 0;
  const Bytes& image = MegabyteImage();
  BlockPhase phase;
  for (auto _ : state) {
    sim::Options options;
    options.eraseMs = 50;
    Rig rig(options, static_cast<int>(state.range(1)));
    phase = RunDownload(rig, image, compress);
    if (!phase.ok || rig.sim.device().Image() != image) state.SkipWithError("download failed");
    state.SetIterationTime(phase.seconds);
  }
  const double perSecond = static_cast<double>(phase.blocks) / phase.seconds;
  state.counters["image_bytes"] = static_cast<double>(image.size());
  state.counters["blocks"] = static_cast<double>(phase.blocks);
  state.counters["blocks_per_s"] = perSecond;
  state.counters["ratio_to_100_per_s"] = perSecond / 100.0;
  state.counters["blocks_per_poll"] = static_cast<double>(phase.blocks) / static_cast<double>(phase.polls);
  state.counters["poll_interval_ms"] = phase.seconds * 1000.0 / static_cast<double>(phase.polls);
}
// Args: compressed, main timer in ms (5 as in the GUI; 2 shows what a finer timer would give).
BENCHMARK(BM_DownloadOverTcp)
    ->Args({0, 5})
    ->Args({1, 5})
    ->Args({0, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Image bytes over the bytes of the "93" blocks, and plain blocks over compressed blocks.
void BM_CompressionRatio(benchmark::State& state) {
  auto project = RealisticProject(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const Bytes image = ImageOf(*project);
  std::size_t encoded = 0, blocks = 0;
  for (auto _ : state) {
    encoded = blocks = 0;
    for (const CompressedBlock& b : CompressImage(image)) {
      encoded += b.encoded.size();
      ++blocks;
    }
    benchmark::DoNotOptimize(encoded);
  }
  state.counters["image_bytes"] = static_cast<double>(image.size());
  state.counters["size_ratio"] = static_cast<double>(image.size()) / static_cast<double>(encoded);
  state.counters["block_ratio"] = std::ceil(static_cast<double>(image.size()) / 200.0) / static_cast<double>(blocks);
}
BENCHMARK(BM_CompressionRatio)->Args({10, 16})->Args({40, 64})->Unit(benchmark::kMillisecond);

// 115200 baud: the block phase of a download and a whole upload over the wire time.
void BM_SerialRate115200(benchmark::State& state) {
  const bool upload = state.range(0) != 0;
  const int timerMs = static_cast<int>(state.range(1));
  auto project = RealisticProject(4, 16);
  const Bytes image = ImageOf(*project);
  double ratio = 0, seconds = 0, wire = 0;
  for (auto _ : state) {
    sim::Options options;
    options.eraseMs = 50;
    options.faults.baud = 115200;
    if (upload) options.imageIn = image;
    Rig rig(options, timerMs);
    if (!upload) {
      const BlockPhase phase = RunDownload(rig, image, false);
      if (!phase.ok) state.SkipWithError("download failed");
      seconds = phase.seconds;
      wire = static_cast<double>(phase.bytesOut + phase.bytesIn) * 10.0 / 115200.0;
    } else {
      Upload up(*rig.console);
      up.loadImage = [](const Bytes&) { return true; };
      std::optional<bool> outcome;
      up.onFinished = [&](bool ok, const std::filesystem::path& file) {
        outcome = ok;
        std::error_code ec;
        std::filesystem::remove(file, ec);
      };
      up.Start();
      QElapsedTimer t;
      std::size_t out0 = 0, in0 = 0;
      rig.RunUntil(
          [&] {
            if (!t.isValid() && up.phase() == Upload::Phase::kAwaitingLength && rig.console->link.Queue().empty()) {
              t.start();
              out0 = rig.wire.sent;
              in0 = rig.wire.received;
            }
            return outcome.has_value();
          },
          600000);
      if (!outcome.value_or(false)) state.SkipWithError("upload failed");
      seconds = static_cast<double>(t.nsecsElapsed()) / 1e9;
      // The B5 request left before the clock started.
      wire = static_cast<double>(rig.wire.sent - out0 + 10 + rig.wire.received - in0) * 10.0 / 115200.0;
    }
    ratio = seconds / wire;
    state.SetIterationTime(seconds);
  }
  state.counters["image_bytes"] = static_cast<double>(image.size());
  state.counters["wire_s"] = wire;
  state.counters["ratio_to_wire_time"] = ratio;
}
// Args: upload, main timer in ms.
BENCHMARK(BM_SerialRate115200)
    ->Args({0, 5})
    ->Args({1, 5})
    ->Args({0, 2})
    ->Args({1, 2})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("V860_LOOPBACK_ONLY", "1");
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
