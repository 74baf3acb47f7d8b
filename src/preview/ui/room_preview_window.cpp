#include "preview/ui/room_preview_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/ui/window_helpers.h"

namespace v860 {

namespace {

constexpr int kMargin = 8;
constexpr int kLampSize = 22;
constexpr int kPitch = 27;  // lamp to lamp, across and down
constexpr int kLabelGap = 10;
constexpr int kMaxLabelWidth = 170;

}  // namespace

// Paints the lamps: one row per fixture (wrapping when the window is narrow), its label
// on the left, each lamp a disc with the unit number. The picture is kept in an image and a
// changed lamp is written into it pixel by pixel from masks made once: painting 400
// antialiased discs with their numbers through QPainter on every frame costs far more.
class LampBoard : public QWidget {
 public:
  explicit LampBoard(const RoomPreviewWindow& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setObjectName(QStringLiteral("Picture房间预览"));
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

  // Places the labels and lamps for the owner's layout at the current width.
  void Relayout(const Project& project) {
    const RoomLayout& layout = owner_.Layout();
    const QFontMetrics fm(font());
    labels_.clear();
    labelWidth_ = 0;
    for (const LampPlace& lamp : layout.lamps) {
      if (!labels_.empty() && labels_.back().fixture == lamp.fixture) continue;
      const QString text = QStringLiteral("%1 ").arg(lamp.fixture) +
                           ui::Q(project.fixtures[static_cast<std::size_t>(lamp.fixture)].name);
      labels_.push_back({lamp.fixture, text, {}});
      labelWidth_ = std::max(labelWidth_, std::min(fm.horizontalAdvance(text) + 2, kMaxLabelWidth));  // + rounding
    }
    Place();
  }

  QRect LampRect(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < rects_.size() ? rects_[static_cast<std::size_t>(index)]
                                                                         : QRect();
  }

  // Lamp `index` in its colour of the owner's; returns where it is.
  QRect ShowLamp(int index) {
    DrawLamp(static_cast<std::size_t>(index));
    return LampRect(index);
  }

  QSize sizeHint() const override {
    int widest = 0;
    const RoomLayout& layout = owner_.Layout();
    for (std::size_t i = 0, n = 0; i < layout.lamps.size(); ++i) {
      n = i > 0 && layout.lamps[i - 1].fixture == layout.lamps[i].fixture ? n + 1 : 1;
      widest = std::max(widest, static_cast<int>(n));
    }
    return {LampsLeft() + std::max(widest, 1) * kPitch + kMargin, height_};
  }
  QSize minimumSizeHint() const override { return {LampsLeft() + kPitch + kMargin, height_}; }
  // The size at which every fixture's lamps fit in one row, whatever the width is now.
  QSize WholeSize() const {
    const int rows = static_cast<int>(labels_.size());
    return {sizeHint().width(), rows == 0 ? 2 * kMargin : 2 * kMargin + (rows - 1) * kPitch + kLampSize};
  }

 protected:
  void resizeEvent(QResizeEvent*) override { Place(); }

  void paintEvent(QPaintEvent* event) override {
    if (canvas_.size() != size() * scale_ || scale_ != Scale()) Redraw();
    QPainter p(this);
    p.drawImage(event->rect(), canvas_, QRectF(QRectF(event->rect()).topLeft() * scale_, QRectF(event->rect()).size() * scale_));
  }

 private:
  struct Label {
    int fixture;
    QString text;
    QRect rect;
  };
  // A pixel of a lamp.
  struct Pixel {
    std::uint8_t row, column;
    std::uint16_t weight;  // of the fill, 1..256
    QRgb rest;
  };
  struct Mask {
    std::vector<Pixel> tinted;  // pixels the fill shows in
    std::vector<Pixel> fixed;   // the others: background, rim, number
  };

  static constexpr QRgb kBackground = qRgb(24, 24, 24);
  static constexpr int kRimGrey = 90;

  int Scale() const { return std::clamp(qRound(devicePixelRatioF()), 1, 4); }
  int LampsLeft() const { return kMargin + labelWidth_ + kLabelGap; }

  void Place() {
    const RoomLayout& layout = owner_.Layout();
    const int perRow = std::max(1, (width() - LampsLeft() - kMargin) / kPitch);
    rects_.assign(layout.lamps.size(), QRect());
    int y = kMargin - kPitch, n = 0;
    std::size_t label = 0;
    for (std::size_t i = 0; i < layout.lamps.size(); ++i) {
      const bool first = i == 0 || layout.lamps[i - 1].fixture != layout.lamps[i].fixture;
      if (first || n == perRow) {
        y += kPitch;
        n = 0;
      }
      if (first) labels_[label++].rect = QRect(kMargin, y, labelWidth_, kLampSize);
      const int inset = (kPitch - kLampSize) / 2;
      rects_[i] = QRect(LampsLeft() + n * kPitch + inset, y, kLampSize, kLampSize);
      ++n;
    }
    const int newHeight = layout.lamps.empty() ? 2 * kMargin : y + kLampSize + kMargin;
    if (newHeight != height_) {
      height_ = newHeight;
      setMinimumHeight(height_);
      updateGeometry();
    }
    Redraw();
    update();
  }

  // The whole picture anew: background, labels, every lamp.
  void Redraw() {
    scale_ = Scale();
    if (masks_.empty() || maskScale_ != scale_) MakeMasks();
    canvas_ = QImage(size() * scale_, QImage::Format_RGB32);
    canvas_.fill(kBackground);
    canvas_.setDevicePixelRatio(scale_);
    // Text as on the widget: the labels were measured with its resolution.
    canvas_.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    canvas_.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    {
      QPainter p(&canvas_);
      p.setPen(QColor(230, 230, 230));
      p.setFont(font());
      const QFontMetrics fm(font());
      for (const Label& label : labels_)
        p.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(label.text, Qt::ElideRight, label.rect.width()));
    }
    canvas_.setDevicePixelRatio(1);
    drawn_.assign(rects_.size(), SIZE_MAX);
    for (std::size_t i = 0; i < rects_.size(); ++i) DrawLamp(i);
  }

  // For every unit number and ink, each pixel of a lamp as weight * fill + rest: the fill
  // colour under the rim, the number and the disc's edge, the rest what those add.
  void MakeMasks() {
    maskScale_ = scale_;
    const int side = kLampSize * scale_;
    const double r = side / 2.0, rimWidth = scale_;
    QFont small = font();
    small.setPixelSize(9 * scale_);
    masks_.assign(2 * (kUnits + 1), {});
    for (int n = 0; n <= kUnits; ++n) {
      QImage number(side, side / 2 + scale_, QImage::Format_Alpha8);
      number.fill(0);
      if (n > 0) {
        QPainter p(&number);
        p.setFont(small);
        p.setPen(Qt::black);
        p.drawText(number.rect(), Qt::AlignHCenter | Qt::AlignBottom, QString::number(n));
      }
      for (int bright = 0; bright <= 1; ++bright) {
        const QRgb ink = bright ? qRgb(0, 0, 0) : qRgb(200, 200, 200);
        Mask& m = masks_[static_cast<std::size_t>(2 * n + bright)];
        for (int y = 0; y < side; ++y)
          for (int x = 0; x < side; ++x) {
            const double d = std::hypot(x + 0.5 - r, y + 0.5 - r);
            const double cover = std::clamp(r - d, 0.0, 1.0);
            const double rim = std::clamp(d - (r - rimWidth - 0.5), 0.0, 1.0);
            const double text = y < number.height() ? number.constScanLine(y)[x] / 255.0 : 0.0;
            const auto weight = static_cast<std::uint16_t>(std::lround(256 * cover * (1 - rim) * (1 - text)));
            const auto rest = [&](int bg, int rimGrey, int inkPart) {
              return static_cast<int>(
                  std::lround(bg * (1 - cover) + cover * (rimGrey * rim * (1 - text) + inkPart * text)));
            };
            const Pixel pixel{static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(x), weight,
                              qRgb(rest(qRed(kBackground), kRimGrey, qRed(ink)),
                                   rest(qGreen(kBackground), kRimGrey, qGreen(ink)),
                                   rest(qBlue(kBackground), kRimGrey, qBlue(ink)))};
            (weight > 0 ? m.tinted : m.fixed).push_back(pixel);
          }
      }
    }
  }

  void DrawLamp(std::size_t index) {
    const std::vector<LampColour>& colours = owner_.Colours();
    if (index >= rects_.size() || index >= colours.size() || index >= drawn_.size()) return;
    const QRect r(rects_[index].topLeft() * scale_, rects_[index].size() * scale_);
    if (!canvas_.rect().contains(r)) return;
    const LampColour c = colours[index];
    // The unit number dark on bright lamps.
    const int bright = c.r * 3 + c.g * 6 + c.b > 1200 ? 1 : 0;
    const int unit = std::clamp(owner_.Layout().lamps[index].unit, 0, kUnits);
    const std::size_t which = static_cast<std::size_t>(2 * unit + bright);
    const Mask& m = masks_[which];
    const auto stride = static_cast<std::size_t>(canvas_.bytesPerLine() / 4);
    QRgb* const corner = reinterpret_cast<QRgb*>(canvas_.bits()) + static_cast<std::size_t>(r.top()) * stride +
                         static_cast<std::size_t>(r.left());
    const auto at = [corner, stride](const Pixel& p) -> QRgb& { return corner[p.row * stride + p.column]; };
    // The rest of the lamp stays as drawn unless its number changed ink.
    if (drawn_[index] != which) {
      drawn_[index] = which;
      for (const Pixel& p : m.fixed) at(p) = p.rest;
    }
    for (const Pixel& p : m.tinted) {
      const unsigned w = p.weight;
      // Each part is a weighted mean; rounding may reach 256.
      const unsigned red = std::min((c.r * w + 128) / 256 + qRed(p.rest), 255u);
      const unsigned green = std::min((c.g * w + 128) / 256 + qGreen(p.rest), 255u);
      const unsigned blue = std::min((c.b * w + 128) / 256 + qBlue(p.rest), 255u);
      at(p) = 0xFF000000u | red << 16 | green << 8 | blue;
    }
  }

  const RoomPreviewWindow& owner_;
  std::vector<Label> labels_;
  std::vector<QRect> rects_;
  int labelWidth_ = 0;
  int height_ = 2 * kMargin;
  QImage canvas_;
  int scale_ = 1, maskScale_ = 0;
  std::vector<Mask> masks_;          // [2 * unit number + bright]
  std::vector<std::size_t> drawn_;  // the mask each lamp was last drawn with
};

RoomPreviewWindow::RoomPreviewWindow(Console& console, QWidget* parent) : QWidget(parent, Qt::Window), console_(console) {
  setObjectName(QStringLiteral("Form房间预览"));
  setWindowTitle(ui::Q("房间预览"));
  board_ = new LampBoard(*this, nullptr);
  scroll_ = ui::ScrollPage(this, board_);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The picture is built when the window opens: start-up does not draw what nobody sees.
}

bool RoomPreviewWindow::TakeFixtures() {
  if (!fixturesChanged_) return false;
  fixturesChanged_ = false;
  layout_ = LayoutOf(console_.project);
  return true;
}

void RoomPreviewWindow::Refresh() {
  if (!isVisible() || !TakeFixtures()) return;
  LampColours(layout_, frame_, colours_);
  board_->Relayout(console_.project);
}

void RoomPreviewWindow::ShowFrame(const RoomFrame& frame) {
  frame_ = frame;
  if (!isVisible()) return;
  if (TakeFixtures()) {
    LampColours(layout_, frame_, colours_);
    board_->Relayout(console_.project);
    return;
  }
  LampColours(layout_, frame_, next_);
  colours_.swap(next_);
  // One rectangle for the paint: a region of hundreds of lamps costs more to build than the
  // few unchanged lamps inside it cost to copy.
  QRect changed;
  for (std::size_t i = 0; i < next_.size(); ++i)
    if (next_[i] != colours_[i]) changed |= board_->ShowLamp(static_cast<int>(i));
  if (!changed.isEmpty()) board_->update(changed);
}

void RoomPreviewWindow::showEvent(QShowEvent* event) {
  // Whatever was built while the window was closed.
  TakeFixtures();
  LampColours(layout_, frame_, colours_);
  board_->Relayout(console_.project);
  QWidget::showEvent(event);
}

void RoomPreviewWindow::Open() {
  if (!isVisible()) {
    // Taken whole: a tool may have set the fixtures without a change to announce.
    fixturesChanged_ = true;
    TakeFixtures();
    LampColours(layout_, frame_, colours_);
    board_->Relayout(console_.project);
    // Large enough for every lamp, within the screen.
    // Not the height of the present width: a board never shown is narrow, one lamp a row.
    const QSize want = board_->WholeSize() + QSize(24, 8);
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1366, 768);
    resize(std::min(want.width(), avail.width() * 9 / 10), std::min(want.height(), avail.height() * 9 / 10));
  }
  show();
  // Placed at the size it took when shown.
  if (!placed_) PlaceBesideEditors(screen() ? screen()->availableGeometry() : QRect(0, 0, 1366, 768));
  raise();
  activateWindow();
}

void RoomPreviewWindow::PlaceBesideEditors(const QRect& avail) {
  placed_ = true;
  QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  if (!main) return;
  // The editors' area starts below the main window's menu bar: the preview's top is there,
  // to the right of the main window when the screen has room, else over its right edge.
  QWidget* client = nullptr;
  if (auto* mw = qobject_cast<QMainWindow*>(main)) client = mw->centralWidget();
  const QPoint clientTop = client ? client->mapToGlobal(QPoint(0, 0)) : main->geometry().topLeft();
  const QRect frame = main->frameGeometry();
  // move() places the frame: the window manager's border counts.
  const QSize outer = frameGeometry().size();
  int x = frame.right() + 1;
  if (x + outer.width() > avail.right() + 1) x = frame.right() + 1 - outer.width() - 8;
  int y = clientTop.y();
  x = std::clamp(x, avail.left(), std::max(avail.left(), avail.right() + 1 - outer.width()));
  y = std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() + 1 - outer.height()));
  move(x, y);
}

void RoomPreviewWindow::Toggle() {
  if (isVisible())
    close();
  else
    Open();
}

void RoomPreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

QPoint RoomPreviewWindow::LampPoint(int index) const {
  const QRect r = board_->LampRect(index);
  return board_->mapTo(this, QPoint(r.center().x(), r.top() + r.height() * 3 / 4));
}

QWidget* RoomPreviewWindow::Board() const { return board_; }

}  // namespace v860
