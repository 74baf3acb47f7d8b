// render: the frames preview plays, drawn as a picture of the room's lamps over time: one
// column per script letter, one row per lamp, each cell in the lamp's colour.
#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <ostream>

#include "app/atomic_file.h"
#include "app/numbers.h"
#include "ctl.h"
#include "preview/room_colours.h"
#include "preview_frames.h"

namespace v860::ctl {

namespace {

constexpr int kMaxCell = 64;
// QPainter and most viewers stop here.
constexpr long long kMaxSide = 32767;
// The whole picture, labels included: the grid and the labelled copy are both held, 4 bytes
// a pixel each, while the PNG is made.
constexpr long long kMaxPixels = 64LL * 1000 * 1000;
constexpr long long kBytesPerPixelHeld = 2 * 4;
// The letters of the default script.
constexpr std::size_t kDefaultScript = 20;
// Letters come every 110 ms, --bass beats every 500 ms between them.
constexpr std::size_t kLetterMs = 110, kBeatMs = 500;

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

QString Q(const Text& text) { return QString::fromStdU16String(text); }

// Drawing text needs a GUI application; v860ctl makes one on the offscreen platform, so no
// display is needed.
std::unique_ptr<QGuiApplication> EnsureGuiApplication() {
  if (QCoreApplication::instance()) return nullptr;
  static char name[] = "v860ctl", platform[] = "-platform", offscreen[] = "offscreen";
  static char* argv[] = {name, platform, offscreen, nullptr};
  static int argc = 3;
  return std::make_unique<QGuiApplication>(argc, argv);
}

QImage Grid(const RoomLayout& layout, const std::vector<ScriptFrame>& frames, int cell) {
  QImage grid(static_cast<int>(frames.size()) * cell, static_cast<int>(layout.lamps.size()) * cell,
              QImage::Format_RGB32);
  if (grid.isNull()) return grid;
  std::vector<LampColour> colours;
  for (std::size_t x = 0; x < frames.size(); ++x) {
    LampColours(layout, frames[x].frame, colours);
    for (std::size_t y = 0; y < colours.size(); ++y) {
      const QRgb rgb = qRgb(colours[y].r, colours[y].g, colours[y].b);
      for (int dy = 0; dy < cell; ++dy) {
        auto* line = reinterpret_cast<QRgb*>(grid.scanLine(static_cast<int>(y) * cell + dy));
        std::fill_n(line + x * static_cast<std::size_t>(cell), cell, rgb);
      }
    }
  }
  return grid;
}

// Seconds between labelled marks of the time axis, so that labels stay apart.
int AxisStep(double pixelsPerSecond) {
  for (int step : {1, 2, 5, 10, 20, 30, 60, 120, 300, 600})
    if (step * pixelsPerSecond >= 40) return step;
  return 1200;
}

QFont LabelFont() {
  QFont font;
  font.setPixelSize(11);
  return font;
}

// Where the labels go around the grid; the picture is the grid plus these.
struct Margins {
  int nameWidth = 0, unitWidth = 0, line = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

Margins MarginsFor(const Project& project, const RoomLayout& layout, const QFontMetrics& fm) {
  Margins m;
  m.unitWidth = fm.horizontalAdvance(QStringLiteral("20"));
  for (const LampPlace& lamp : layout.lamps)
    m.nameWidth = std::max(m.nameWidth, fm.horizontalAdvance(QStringLiteral("%1 ").arg(lamp.fixture) +
                                                             Q(project.fixtures[lamp.fixture].name)));
  m.nameWidth = std::min(m.nameWidth + 2, 220);  // + rounding
  const int pad = 6, gap = 6;
  m.line = fm.height();
  m.left = pad + m.nameWidth + gap + m.unitWidth + gap;
  m.top = pad + m.line / 2;
  m.right = pad + fm.horizontalAdvance(QStringLiteral("0000s")) / 2;
  m.bottom = 4 + 5 + m.line + pad;  // gap, tick, label
  return m;
}

// The whole picture for `columns` letters and beats; refused with what was asked when a side,
// the pixel count or the memory it takes is too large.
std::optional<std::string> PictureTooLarge(long long columns, long long lamps, int cell, const Margins& m) {
  const long long width = columns * cell + m.left + m.right;
  const long long height = lamps * cell + m.top + m.bottom;
  const long long pixels = width * height;
  if (width <= kMaxSide && height <= kMaxSide && pixels <= kMaxPixels) return std::nullopt;
  return "the picture asked for is " + std::to_string(width) + " x " + std::to_string(height) + " pixels (" +
         std::to_string(pixels / 1000000) + " million pixels, " +
         std::to_string(pixels * kBytesPerPixelHeld / (1024 * 1024)) + " MB to draw), larger than " +
         std::to_string(kMaxSide) + " pixels a side and " + std::to_string(kMaxPixels / 1000000) +
         " million pixels render draws: use a shorter --script or a smaller --cell";
}

// The grid with the fixture names and unit numbers on its left and a time axis below; with
// `markBeats` a red mark on the axis under each beat's column.
QImage Annotated(const Project& project, const RoomLayout& layout, const std::vector<ScriptFrame>& frames,
                 const QImage& grid, int cell, bool markBeats) {
  const QFont font = LabelFont();
  // Measured on an image like the one drawn on: no screen's metrics.
  QImage probe(1, 1, QImage::Format_RGB32);
  const QFontMetrics fm(font, &probe);
  const Margins m = MarginsFor(project, layout, fm);
  const int nameWidth = m.nameWidth, unitWidth = m.unitWidth, line = m.line;
  const int pad = 6, gap = 6, left = m.left, top = m.top;
  QImage image(left + grid.width() + m.right, top + grid.height() + m.bottom, QImage::Format_RGB32);
  if (image.isNull()) return image;
  image.fill(Qt::white);
  QPainter p(&image);
  p.setFont(font);
  p.setPen(Qt::black);
  p.drawImage(left, top, grid);

  // Names at the first row of each fixture, unit numbers as often as they fit.
  const int unitEvery = std::max(1, (line + cell - 1) / cell);
  int lastLabelBottom = -1;
  for (std::size_t i = 0; i < layout.lamps.size(); ++i) {
    const LampPlace& lamp = layout.lamps[i];
    const int y = top + static_cast<int>(i) * cell;
    const bool first = i == 0 || layout.lamps[i - 1].fixture != lamp.fixture;
    if (first) {
      if (i > 0) {
        p.setPen(QColor(160, 160, 160));
        p.drawLine(pad, y, left - 2, y);
        p.setPen(Qt::black);
      }
      const QString name = QStringLiteral("%1 ").arg(lamp.fixture) + Q(project.fixtures[lamp.fixture].name);
      p.drawText(QRect(pad, y, nameWidth, line), Qt::AlignLeft | Qt::AlignTop,
                 fm.elidedText(name, Qt::ElideRight, nameWidth));
    }
    const int centre = y + cell / 2;
    if ((lamp.unit - 1) % unitEvery == 0 && centre - line / 2 > lastLabelBottom) {
      p.drawText(QRect(pad + nameWidth + gap, centre - line / 2, unitWidth, line), Qt::AlignRight | Qt::AlignVCenter,
                 QString::number(lamp.unit));
      lastLabelBottom = centre + line / 2;
    }
  }

  // The time axis: a mark where each labelled second is reached.
  const int axisY = top + grid.height() + 4;
  p.drawLine(left, axisY, left + grid.width() - 1, axisY);
  const double seconds = std::max<double>(frames.back().ms, 1) / 1000.0;
  const int step = AxisStep(grid.width() / std::max(seconds, 0.11));
  std::int64_t nextMark = 0;
  for (std::size_t x = 0; x < frames.size(); ++x) {
    if (frames[x].ms < nextMark) continue;
    const int px = left + static_cast<int>(x) * cell;
    p.drawLine(px, axisY, px, axisY + 4);
    const QString label = QStringLiteral("%1s").arg(nextMark / 1000);
    const int w = fm.horizontalAdvance(label);
    p.drawText(QRect(px - w / 2, axisY + 5, w, line), Qt::AlignCenter, label);
    while (nextMark <= frames[x].ms) nextMark += step * 1000;
  }
  if (markBeats) {
    p.setPen(QColor(220, 0, 0));
    for (std::size_t x = 0; x < frames.size(); ++x)
      if (frames[x].letter == 'b') {
        const int px = left + static_cast<int>(x) * cell + cell / 2;
        p.drawLine(px, axisY - 3, px, axisY + 2);
      }
  }
  return image;
}

}  // namespace

int Render(Context& ctx) {
  const auto out = ctx.values.find("--out");
  if (out == ctx.values.end() || out->second.empty()) {
    ctx.err << "v860ctl: render writes the picture to --out FILE.png\n";
    return kUsage;
  }
  int cell = 8;
  if (const auto it = ctx.values.find("--cell"); it != ctx.values.end()) {
    const auto n = ParseWholeNumber(it->second, 1, kMaxCell);
    if (!n) {
      ctx.err << "v860ctl: --cell takes a size of 1.." << kMaxCell << " pixels\n";
      return kUsage;
    }
    cell = *n;
  }
  const bool gridOnly = ctx.flags.count("--grid-only") > 0;
  auto project = std::make_unique<Project>();
  if (!ReadImageFile(ctx, ctx.args[0], *project)) return kRefused;
  const RoomLayout layout = LayoutOf(*project);
  if (layout.lamps.empty()) {
    ctx.err << "the project has no lamps: no fixture has channels and units at an address above 0\n";
    return kRefused;
  }
  // The whole picture is bounded before anything is played or drawn: the columns from the
  // script's length (and the beats --bass puts between its letters), the margins from the labels.
  std::unique_ptr<QGuiApplication> app;
  Margins margins;
  if (!gridOnly) {
    app = EnsureGuiApplication();
    QImage probe(1, 1, QImage::Format_RGB32);
    margins = MarginsFor(*project, layout, QFontMetrics(LabelFont(), &probe));
  }
  const auto script = ctx.values.find("--script");
  const std::size_t letters = script == ctx.values.end() ? kDefaultScript : script->second.size();
  const std::size_t columns =
      letters + (ctx.flags.count("--bass") ? letters * kLetterMs / kBeatMs + 2 : 0);
  const long long lamps = static_cast<long long>(layout.lamps.size());
  if (const auto tooLarge = PictureTooLarge(static_cast<long long>(columns), lamps, cell, margins)) {
    ctx.err << *tooLarge << "\n";
    return kRefused;
  }
  std::vector<ScriptFrame> frames;
  if (const int code = PreviewScriptFrames(ctx, frames); code != kSuccess) return code;
  if (frames.empty()) {
    ctx.err << "the script plays no frame\n";
    return kRefused;
  }
  if (const auto tooLarge = PictureTooLarge(static_cast<long long>(frames.size()), lamps, cell, margins)) {
    ctx.err << *tooLarge << "\n";
    return kRefused;
  }

  QImage image = Grid(layout, frames, cell);
  if (!image.isNull() && !gridOnly) image = Annotated(*project, layout, frames, image, cell, ctx.values.count("--song") > 0);
  if (image.isNull()) {
    ctx.err << "not enough memory for the picture\n";
    return kRefused;
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  if (!writer.write(image)) {
    ctx.err << "the picture cannot be encoded: " << writer.errorString().toStdString() << "\n";
    return kRefused;
  }
  std::string reason;
  if (!WriteFileAtomically(Utf8Path(out->second),
                           std::string_view(png.constData(), static_cast<std::size_t>(png.size())), &reason)) {
    ctx.err << "保存失败！" << reason << "：" << out->second << "\n";
    return kRefused;
  }
  return kSuccess;
}

}  // namespace v860::ctl
