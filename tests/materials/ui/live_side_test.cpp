// The live side of the material window: faders, wheel, XY pad, colour picker, console
// relay and learning, and 播放 with the return from the demo.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <optional>

#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"
#include "device/ui/live_output_owner.h"
#include "fixtures/ui/fixture_window.h"
#include "materials/ui/colour_picker.h"
#include "materials/ui/fader.h"
#include "materials/ui/material_window.h"
#include "materials/ui/xy_pad.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using ui::ControlName;

using test::Find;
using test::Q;

// Fixture 2 of 12 channels and 4 units (1, 41, 81, not placed), material 3 with one step,
// channels 1..6 selected, opened from the fixture window.
struct LiveRoom : test::ConsoleRoom {
  MaterialWindow* window = nullptr;
  LiveOutputOwner* host = nullptr;

  explicit LiveRoom(std::vector<std::pair<int, const char16_t*>> remarks = {})
      : ConsoleRoom(test::RoomOptions().Active()) {
    Fixture& fx = project().fixtures[2];
    fx.name = u"摇头";
    fx.channelCount = 12;
    fx.unitCount = 4;
    fx.unitAddress = {0, 1, 41, 81, 0};
    for (const auto& [c, text] : remarks) fx.channelDescription[c] = text;
    Material& m = material();
    m.stepCount = 1;
    for (int c = 1; c <= 6; ++c) m.channelUsed[c] = 1;
    host = FindLiveOutput(*app);
    window = Owned<MaterialWindow>();
    EXPECT_EQ(OpenMaterialEditor(2, 3), window);
  }
  Material& material() { return project().MaterialAt(2, 3); }
  int Value(int channel) { return material().Value(1, 1, channel); }
  QLineEdit* Box(int channel) { return Find<QLineEdit>(window, ControlName("Text数值", channel)); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(window, Q(name)); }
};

bool Queued(const Console& console, const char* command) {
  const auto& q = console.link.Queue();
  return std::find(q.begin(), q.end(), command) != q.end();
}

void MoveHeld(QWidget* w, QPointF at) {
  QMouseEvent move(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(w, &move);
}

TEST(MaterialLive, FaderDragPasteAndRelease) {
  LiveRoom room;
  Fader* fader = Find<Fader>(room.window, ControlName("Picture推杆", 3));
  ASSERT_NE(fader, nullptr);
  EXPECT_TRUE(fader->isVisible());
  EXPECT_FALSE(Find<Fader>(room.window, ControlName("Picture推杆", 13))->isVisible());
  const double h = fader->HeightTwips();
  ASSERT_GT(h, 2 * kKnobHeight);

  // The knob follows what the box stores.
  test::TypeOver(room.Box(3), Q("200"));
  EXPECT_EQ(fader->Value(), 200);
  EXPECT_DOUBLE_EQ(fader->KnobTop(), KnobTopForValue(200, h));

  struct Drag {
    double press;  // twips from the 255 end
    std::optional<double> move;
    int value;
  };
  const Drag drags[] = {
      {KnobTopForValue(200, h) + 150, -300, 255},  // grab the knob, past the 255 end
      {150, h + 300, 0},                           // from there past the 0 end
      // A press beside the knob centres it on the pointer.
      {h / 2, std::nullopt, ValueForKnobTop(h / 2 - 150, h)},
  };
  for (const Drag& d : drags) {
    QTest::mousePress(fader, Qt::LeftButton, {}, fader->PointAt(d.press, 10).toPoint());
    if (d.move) MoveHeld(fader, fader->PointAt(*d.move, 10));
    QTest::mouseRelease(fader, Qt::LeftButton, {}, fader->PointAt(d.move.value_or(d.press), 10).toPoint());
    EXPECT_EQ(room.Value(3), d.value) << d.press;
    EXPECT_EQ(room.Box(3)->text(), QString::number(d.value));
    EXPECT_EQ(fader->Value(), d.value);
  }
  // Release: box 3 becomes the wheel target.
  EXPECT_EQ(room.window->liveSide().WheelTarget(), 3);

  // Right button: the value clipboard into box 5.
  test::TypeOver(room.Box(1), Q("77"));
  QTest::keyClick(room.Box(1), Qt::Key_C);
  QTest::mouseClick(Find<Fader>(room.window, ControlName("Picture推杆", 5)), Qt::RightButton);
  EXPECT_EQ(room.Value(5), 77);
  EXPECT_EQ(Find<Fader>(room.window, ControlName("Picture推杆", 5))->Value(), 77);

  // A new step redraws the knobs at the step's values.
  QTest::mouseClick(room.Button("Command加一步"), Qt::LeftButton);
  EXPECT_EQ(fader->Value(), 0);
  QTest::mouseClick(room.Button("Command上一步"), Qt::LeftButton);
  EXPECT_EQ(fader->Value(), room.Value(3));
}

// The wheel acts on the focused box under the pointer (or its fader), one notch at a time,
// within the box's limits.
TEST(MaterialLive, WheelActsOnTheFocusedBoxWithinItsLimits) {
  LiveRoom room;
  auto* time = Find<QLineEdit>(room.window, Q("Text时长"));
  auto* fader3 = Find<Fader>(room.window, ControlName("Picture推杆", 3));
  test::TypeOver(room.Box(3), Q("255"));
  test::TypeOver(time, Q("1"));
  struct Case {
    QWidget* clicked;  // nothing: the focus stays
    QWidget* under;    // where the wheel turns
    int notches;
    Qt::KeyboardModifiers keys;
    int value3, time;
  };
  const Case cases[] = {
      {room.Box(3), room.Box(3), 1, Qt::NoModifier, 255, 1},  // 255 stays
      {nullptr, room.Box(3), -1, Qt::NoModifier, 254, 1},
      {nullptr, fader3, -1, Qt::NoModifier, 253, 1},            // the focused box's fader
      {nullptr, room.Box(7), -1, Qt::NoModifier, 253, 1},       // a box without the focus
      {nullptr, room.Box(3), -2, Qt::NoModifier, 253, 1},       // two notches at once: swallowed
      {nullptr, room.Box(3), -1, Qt::ControlModifier, 253, 1},  // a key held: swallowed
      {time, time, -1, Qt::NoModifier, 253, 1},                 // 1 stays
      {nullptr, time, 1, Qt::NoModifier, 253, 2},
      {nullptr, room.Box(3), 1, Qt::NoModifier, 253, 2},  // not the last focused box
  };
  for (const Case& c : cases) {
    if (c.clicked) test::ClickToFocus(c.clicked);
    test::Wheel(c.under, c.notches, {}, c.keys);
    EXPECT_EQ(room.Value(3), c.value3) << &c - cases;
    EXPECT_EQ(room.material().StepTime(1), c.time) << &c - cases;
    EXPECT_EQ(room.Box(3)->text(), QString::number(c.value3));
    EXPECT_EQ(time->text(), QString::number(c.time));
  }
  EXPECT_EQ(room.Value(7), 0);
  EXPECT_EQ(fader3->Value(), 253);
}

TEST(MaterialLive, XyPadWritesBothChannelsOnlyWithBothRemarks) {
  struct Case {
    std::vector<std::pair<int, const char16_t*>> remarks;
    int x, y;  // channels written, 0 for none
  };
  const Case cases[] = {
      {{{2, u"x"}, {4, u"Y"}}, 2, 4}, {{{2, u"x"}}, 0, 0}, {{{2, u"x"}, {14, u"y"}}, 0, 0},  // not a shown row
  };
  for (const Case& c : cases) {
    LiveRoom room(c.remarks);
    XyPad* pad = Find<XyPad>(room.window, Q("Framexy"));
    ASSERT_NE(pad, nullptr);
    EXPECT_FALSE(pad->IsOpen());
    QTest::mouseDClick(pad, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_TRUE(pad->IsOpen());
    EXPECT_EQ(pad->height(), 233);
    EXPECT_EQ(pad->Drawn(), c.x > 0);
    const QPointF at = XyPad::PointForTwips(1500, 600);
    QTest::mousePress(pad, Qt::LeftButton, {}, at.toPoint());
    MoveHeld(pad, at);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, at.toPoint());
    const int xValue = XyValueForPointer(at.x() * XyPad::kTwipsPerPixel - XyPad::kMarginTwips, pad->ExtentX());
    const int yValue = XyValueForPointer(at.y() * XyPad::kTwipsPerPixel - XyPad::kMarginTwips, pad->ExtentY());
    if (c.x == 0) {
      for (int ch = 1; ch <= 12; ++ch) EXPECT_EQ(room.Value(ch), 0) << ch;
      continue;
    }
    EXPECT_EQ(room.Value(c.x), xValue);
    EXPECT_EQ(room.Value(c.y), yValue);
    EXPECT_EQ(room.Box(c.x)->text(), QString::number(xValue));
    EXPECT_EQ(Find<Fader>(room.window, ControlName("Picture推杆", c.y))->Value(), yValue);
    // A value typed into the x box moves the marker; a move without the button writes nothing.
    test::TypeOver(room.Box(c.x), Q("9"));
    EXPECT_EQ(pad->ShownX(), 9);
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10), pad->mapToGlobal(QPointF(10, 10)), Qt::NoButton, Qt::NoButton,
                      {});
    QApplication::sendEvent(pad, &hover);
    EXPECT_EQ(room.Value(c.x), 9);
    QTest::mouseDClick(pad, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(pad->IsOpen());
    EXPECT_EQ(pad->height(), 20);
  }
}

TEST(MaterialLive, PickedColourFillsTheRgbGroups) {
  struct Case {
    std::vector<std::pair<int, const char16_t*>> remarks;
    QPoint at;
    std::vector<int> values;  // channels 1..6
  };
  const Case cases[] = {
      {{{1, u"R"}, {2, u"G"}, {3, u"B"}, {4, u"r"}, {5, u"g"}, {6, u"b"}}, {200, 100}, {255, 255, 0, 255, 255, 0}},
      {{{1, u"R"}, {2, u"G"}}, {200, 100}, {0, 0, 0, 0, 0, 0}},   // no B closes the group
      {{{2, u"R"}, {5, u"B"}}, {400, 10}, {0, 0, 0, 0, 255, 0}},  // cyan; no green channel
  };
  for (const Case& c : cases) {
    LiveRoom room(c.remarks);
    QTest::mouseClick(room.Button("Command颜色生成"), Qt::LeftButton);
    ColourPickerWindow* picker = room.window->ColourPicker();
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_TRUE(picker->isWindow());
    QTest::mouseClick(picker, Qt::LeftButton, {}, c.at);
    for (int ch = 1; ch <= 6; ++ch) {
      EXPECT_EQ(room.Value(ch), c.values[ch - 1]) << ch;
      EXPECT_EQ(room.Box(ch)->text(), QString::number(c.values[ch - 1]));
    }
    const Rgb picked = picker->Picked();
    EXPECT_TRUE(room.Button("Command颜色生成")
                    ->styleSheet()
                    .contains(QStringLiteral("%1, %2, %3").arg(picked.red).arg(picked.green).arg(picked.blue)));
  }
  // With the editor left, a pick writes nothing.
  LiveRoom room({{1, u"R"}, {2, u"G"}, {3, u"B"}});
  QTest::mouseClick(room.Button("Command颜色生成"), Qt::LeftButton);
  QTest::mouseClick(room.Button("Command返回"), Qt::LeftButton);
  QTest::mouseClick(room.window->ColourPicker(), Qt::LeftButton, {}, QPoint(200, 100));
  EXPECT_EQ(room.Value(1), 0);
}

TEST(MaterialLive, RelayBoxAndLearning) {
  LiveRoom room;
  ASSERT_NE(room.host, nullptr);
  Console& console = *room.app->console;
  auto* relay = Find<QCheckBox>(room.window, Q("Check接通控台"));
  QPushButton* learn = room.Button("Command开始记录");
  EXPECT_EQ(learn->text(), Q("开始记录"));
  console.link.ClearLink();

  // Refused without the relay: told, nothing sent, live output goes on.
  QTest::mouseClick(learn, Qt::LeftButton);
  EXPECT_EQ(room.dialogs.informed.back(), "请先打开继电器！");
  EXPECT_EQ(learn->text(), Q("开始记录"));
  EXPECT_FALSE(Queued(console, "75"));
  EXPECT_EQ(console.activeEditor, ActiveEditor::kMaterial);
  EXPECT_FALSE(room.window->model().recording);

  QTest::mouseClick(relay, Qt::LeftButton, {}, QPoint(6, relay->height() / 2));
  EXPECT_TRUE(room.host->live.RelayBox());
  EXPECT_TRUE(Queued(console, "71"));
  QTest::mouseClick(learn, Qt::LeftButton);
  EXPECT_EQ(learn->text(), Q("停止记录"));
  EXPECT_TRUE(room.window->model().recording);
  EXPECT_EQ(console.activeEditor, ActiveEditor::kNone);
  EXPECT_EQ(Find<QLabel>(room.window, Q("Label总步数"))->text(), Q("共0步"));

  // A console frame becomes step 1 and the window shows it.
  Bytes data(kRecordingReplyBytes, 0);
  data[2] = 123;  // console channel 2 = unit 1, channel 2
  console.link.TakeReceived(BuildReplyFrame(0x75, data));
  test::TickFor(*room.app, 20);
  EXPECT_EQ(Find<QLabel>(room.window, Q("Label总步数"))->text(), Q("共1步"));
  EXPECT_EQ(room.Box(2)->text(), Q("123"));
  EXPECT_EQ(Find<Fader>(room.window, ControlName("Picture推杆", 2))->Value(), 123);

  QTest::mouseClick(learn, Qt::LeftButton);
  EXPECT_EQ(learn->text(), Q("开始记录"));
  EXPECT_FALSE(relay->isChecked());
  EXPECT_FALSE(room.window->model().recording);
  EXPECT_TRUE(Queued(console, "70"));
  EXPECT_EQ(console.activeEditor, ActiveEditor::kMaterial);

  // A window switch while recording stops it; entering again shows that.
  QTest::mouseClick(relay, Qt::LeftButton, {}, QPoint(6, relay->height() / 2));
  QTest::mouseClick(learn, Qt::LeftButton);
  QTest::mouseClick(room.Button("Command返回"), Qt::LeftButton);
  EXPECT_FALSE(room.host->live.Recording());
  ASSERT_EQ(room.OpenMaterialEditor(2, 3), room.window);
  EXPECT_EQ(learn->text(), Q("开始记录"));
  EXPECT_FALSE(relay->isChecked());
  EXPECT_FALSE(room.window->model().recording);
}

TEST(MaterialLive, PlayShowsTheDemoAndComesBackWithTheConstants) {
  LiveRoom room;
  Console& console = *room.app->console;
  test::TypeOver(room.Box(9), Q("66"));  // channel 9 is not selected: a constant
  test::TypeOver(room.Box(1), Q("5"));
  EXPECT_EQ(room.material().Value(1, 3, 9), 66);
  EXPECT_EQ(room.Button("Command播放")->toolTip(), Q("点击可以在线演示素材效果"));
  QTest::mouseClick(room.Button("Command播放"), Qt::LeftButton);
  DmxDemoWindow* demo = room.host->demoWindow.get();
  EXPECT_EQ(room.app->window->LastShown(), demo);
  EXPECT_EQ(console.activeEditor, ActiveEditor::kDmxDemo);
  test::TickFor(*room.app, 120);
  EXPECT_EQ(room.host->demo.Frame()[0], 5);
  EXPECT_EQ(room.host->demo.Frame()[8], 66);
  QTest::mouseClick(demo->findChild<QPushButton*>(Q("Command停止")), Qt::LeftButton);
  EXPECT_EQ(room.app->window->LastShown(), room.window);
  EXPECT_EQ(console.activeEditor, ActiveEditor::kMaterial);
  EXPECT_EQ(room.Box(9)->text(), Q("66"));
  EXPECT_EQ(room.material().Value(1, 3, 9), 66);
  EXPECT_EQ(room.Value(1), 5);
}

// The marker at 0,0 is drawn whole, and the values stay readable over it.
TEST(MaterialWindowLive, XyMarkerInTheCornerIsWholeAndLeavesTheValuesReadable) {
  LiveRoom room({{2, u"x"}, {4, u"Y"}});
  XyPad* pad = Find<XyPad>(room.window, Q("Framexy"));
  ASSERT_NE(pad, nullptr);
  QTest::mouseDClick(pad, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_TRUE(pad->IsOpen());
  test::TypeOver(room.Box(2), Q("0"));
  test::TypeOver(room.Box(4), Q("0"));
  ASSERT_EQ(pad->ShownX(), 0);
  ASSERT_EQ(pad->ShownY(), 0);
  const QImage shot = pad->grab().toImage();
  const auto red = [&](int x, int y) {
    const QColor c = shot.pixelColor(QPoint(x, y) * shot.devicePixelRatio());
    return c.red() > 150 && c.green() < 120 && c.blue() < 120;
  };
  const int r = static_cast<int>(XyPad::kMarginTwips / XyPad::kTwipsPerPixel);
  // The circle's right and lower edges at the corner are on the pad.
  bool right = false, lower = false;
  for (int d = -2; d <= 2; ++d) {
    right = right || red(2 * r + d, r);
    lower = lower || red(r, 2 * r + d);
  }
  EXPECT_TRUE(right);
  EXPECT_TRUE(lower);
  // The read-out's ground is not painted over by the marker.
  const QRect text = pad->ValuesRect();
  ASSERT_TRUE(pad->rect().contains(text));
  int reds = 0;
  for (int x = text.left(); x <= text.right(); ++x)
    for (int y = text.top(); y <= text.bottom(); ++y) reds += red(x, y);
  EXPECT_EQ(reds, 0);
}

// Undo in the material window keeps the room as it was: the console relay stays connected.
TEST(MaterialWindowLive, UndoKeepsTheConsoleRelayConnected) {
  LiveRoom room;
  auto* relay = Find<QCheckBox>(room.window, Q("Check接通控台"));
  test::ClickCheckIndicator(relay);
  ASSERT_TRUE(relay->isChecked());
  test::TypeOver(room.Box(3), Q("77"));
  ASSERT_EQ(room.Value(3), 77);
  QTest::keyClick(room.Box(3), Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(room.Value(3), 0);
  EXPECT_TRUE(relay->isChecked());
  EXPECT_TRUE(room.host->live.RelayBox());
  EXPECT_EQ(room.app->console->activeEditor, ActiveEditor::kMaterial);
}

}  // namespace
}  // namespace v860
