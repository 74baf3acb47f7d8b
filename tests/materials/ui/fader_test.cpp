// The fader widget and the colour picker window, driven by the mouse.
#include "materials/ui/fader.h"

#include <gtest/gtest.h>

#include <QTest>

#include "materials/ui/colour_picker.h"

namespace v860 {
namespace {

TEST(FaderWidget, KnobFollowsValueAndDrag) {
  Fader fader(7);
  fader.resize(27, 220);  // 3300 twips
  EXPECT_EQ(fader.objectName(), QString::fromUtf8("Picture推杆(7)"));
  fader.SetValue(255);
  EXPECT_DOUBLE_EQ(fader.KnobTop(), 0);
  fader.SetValue(300);  // not a value: the knob stays
  EXPECT_DOUBLE_EQ(fader.KnobTop(), 0);
  std::vector<int> values;
  int released = 0;
  fader.onValue = [&](int, int v) {
    values.push_back(v);
    fader.SetValue(v);
  };
  fader.onReleased = [&](int n) { released = n; };
  // Grab the knob (top 0..20 px) and drag to the bottom, then above the top.
  QTest::mousePress(&fader, Qt::LeftButton, {}, QPoint(10, 10));
  QMouseEvent down(QEvent::MouseMove, QPointF(10, 215), QPointF(10, 215), Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&fader, &down);
  QMouseEvent up(QEvent::MouseMove, QPointF(10, -5), QPointF(10, -5), Qt::NoButton, Qt::LeftButton, {});
  QCoreApplication::sendEvent(&fader, &up);
  QTest::mouseRelease(&fader, Qt::LeftButton, {}, QPoint(10, -5));
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0], 0);
  EXPECT_EQ(values[1], 255);
  EXPECT_EQ(released, 7);
  EXPECT_FALSE(fader.Active());
}

TEST(FaderWidget, PickerTakesTheStripColourUnderThePointer) {
  ColourPickerWindow picker;
  Rgb got;
  picker.onPicked = [&](Rgb c) { got = c; };
  QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_EQ(got, (Rgb{255, 255, 0}));
  QTest::mouseClick(&picker, Qt::LeftButton, {}, QPoint(400, 10));
  EXPECT_EQ(got, (Rgb{0, 255, 255}));
  const std::vector<std::pair<int, int>> writes =
      ColourWrites(ColourGroups({"R", "G", "B", "R", "G", "B"}), picker.Picked());
  EXPECT_EQ(writes, (std::vector<std::pair<int, int>>{{1, 0}, {2, 255}, {3, 255}, {4, 0}, {5, 255}, {6, 255}}));
}

}  // namespace
}  // namespace v860
