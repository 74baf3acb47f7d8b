// Framexy: the XY pad of the material window. It draws what the window tells it (Draw)
// and reports the pointer; the window finds the channels and writes the values.
#pragma once

#include <QPointF>
#include <QWidget>
#include <functional>

#include "materials/fader_math.h"

namespace v860 {

class XyPad : public QWidget {
 public:
  static constexpr double kTwipsPerPixel = 15;

  explicit XyPad(QWidget* parent = nullptr);

  // 3500 x 3500 twips open, 300 x 300 closed.
  bool IsOpen() const { return open_; }
  void SetOpen(bool open);
  // The drawing extent (the arithmetic's W and H): the pad's size less 200 twips.
  double ExtentX() const { return width() * kTwipsPerPixel - 200; }
  double ExtentY() const { return height() * kTwipsPerPixel - 200; }
  bool Held() const { return held_; }

  // The values as text, the centre dot, the axes and the marker (twips).
  void Draw(int xValue, int yValue, double markerX, double markerY);
  // Nothing to show: no X and Y channels.
  void Clear();
  bool Drawn() const { return drawn_; }
  // Where the values are written: in the half away from the marker.
  QRect ValuesRect() const;
  int ShownX() const { return xValue_; }
  int ShownY() const { return yValue_; }

  // The drawing sits this far inside the pad on each side, so that the marker (of this
  // radius) is whole at the extent's corners.
  static constexpr double kMarginTwips = 100;
  // A widget point for a pad position in twips (tests).
  static QPointF PointForTwips(double x, double y) {
    return {(x + kMarginTwips) / kTwipsPerPixel, (y + kMarginTwips) / kTwipsPerPixel};
  }

  std::function<void()> onDoubleClicked;
  // Every move over the pad, pointer in twips; Held() says whether the button is down.
  std::function<void(double x, double y)> onMoved;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QString ValuesText() const;
  bool open_ = false;
  bool held_ = false;
  bool drawn_ = false;
  int xValue_ = 0, yValue_ = 0;
  double markerX_ = 0, markerY_ = 0;
};

}  // namespace v860
