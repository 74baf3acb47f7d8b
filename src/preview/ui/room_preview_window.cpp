#include "preview/ui/room_preview_window.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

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
// on the left, each lamp a disc with the unit number.
class LampBoard : public QWidget {
 public:
  explicit LampBoard(const RoomPreviewWindow& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
    setObjectName(QStringLiteral("Picture房间预览"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont small = font();
    small.setPixelSize(9);
    unitFont_ = small;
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
      labelWidth_ = std::max(labelWidth_, std::min(fm.horizontalAdvance(text), kMaxLabelWidth));
    }
    Place();
  }

  QRect LampRect(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < rects_.size() ? rects_[static_cast<std::size_t>(index)]
                                                                         : QRect();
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

 protected:
  void resizeEvent(QResizeEvent*) override { Place(); }

  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    const QRect dirty = event->rect();
    p.fillRect(dirty, QColor(24, 24, 24));
    p.setPen(QColor(230, 230, 230));
    const QFontMetrics fm(font());
    for (const Label& label : labels_)
      if (label.rect.intersects(dirty))
        p.drawText(label.rect, Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(label.text, Qt::ElideRight, label.rect.width()));
    const std::vector<LampColour>& colours = owner_.Colours();
    const RoomLayout& layout = owner_.Layout();
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(unitFont_);
    for (std::size_t i = 0; i < rects_.size() && i < colours.size(); ++i) {
      const QRect& r = rects_[i];
      if (!r.intersects(dirty)) continue;
      const LampColour c = colours[i];
      p.setPen(QPen(QColor(90, 90, 90), 1));
      p.setBrush(QColor(c.r, c.g, c.b));
      p.drawEllipse(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5));
      // The unit number in the upper half, dark on bright lamps.
      const bool bright = c.r * 3 + c.g * 6 + c.b > 1200;
      p.setPen(bright ? QColor(0, 0, 0) : QColor(200, 200, 200));
      p.drawText(QRect(r.left(), r.top() + 1, r.width(), r.height() / 2 + 1), Qt::AlignHCenter | Qt::AlignBottom,
                 QString::number(layout.lamps[i].unit));
    }
  }

 private:
  struct Label {
    int fixture;
    QString text;
    QRect rect;
  };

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
    update();
  }

  const RoomPreviewWindow& owner_;
  QFont unitFont_;
  std::vector<Label> labels_;
  std::vector<QRect> rects_;
  int labelWidth_ = 0;
  int height_ = 2 * kMargin;
};

RoomPreviewWindow::RoomPreviewWindow(Console& console, QWidget* parent) : QWidget(parent, Qt::Window), console_(console) {
  setObjectName(QStringLiteral("Form房间预览"));
  setWindowTitle(ui::Q("房间预览"));
  board_ = new LampBoard(*this, nullptr);
  scroll_ = ui::ScrollPage(this, board_);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  TakeFixtures();
  LampColours(layout_, frame_, colours_);
  board_->Relayout(console_.project);
}

bool RoomPreviewWindow::TakeFixtures() {
  if (taken_ && console_.project.fixtures == fixtures_) return false;
  taken_ = true;
  fixtures_ = console_.project.fixtures;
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
  for (std::size_t i = 0; i < next_.size(); ++i)
    if (next_[i] != colours_[i]) board_->update(board_->LampRect(static_cast<int>(i)));
  colours_.swap(next_);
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
    TakeFixtures();
    LampColours(layout_, frame_, colours_);
    board_->Relayout(console_.project);
    // Large enough for every lamp, within the screen.
    const QSize want = board_->sizeHint() + QSize(24, 8);
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1366, 768);
    resize(std::min(want.width(), avail.width() * 9 / 10), std::min(want.height(), avail.height() * 9 / 10));
  }
  show();
  raise();
  activateWindow();
}

QPoint RoomPreviewWindow::LampPoint(int index) const {
  const QRect r = board_->LampRect(index);
  return board_->mapTo(this, QPoint(r.center().x(), r.top() + r.height() * 3 / 4));
}

QWidget* RoomPreviewWindow::Board() const { return board_; }

}  // namespace v860
