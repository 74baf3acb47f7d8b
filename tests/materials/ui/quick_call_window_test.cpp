/*
 * Drives the quick-call window from the material editor through its widgets. Before the console
 * starts, the room holds a quick library with one folder containing a two-step effect file, and a
 * fixture whose channel descriptions contain the effect's R, G and B letters. The first test picks
 * the file and checks the automatic channel matches. It then reroutes one channel and checks what
 * lands in the material and in the editor. The second test checks the combo sizes for the legacy
 * and normal templates, and that a window switch hides the window.
 */
#include "materials/ui/quick_call_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"
#include "materials/ui/material_window.h"
#include "support/console_room.h"

namespace v860 {
namespace {

using ui::ControlName;

using test::Find;
using test::Q;

using test::ClickButton;

// Clicks the centre of the row's rectangle on the viewport, where a list widget takes its mouse
// events; the assert stops a click on a row that does not exist.
void ClickItem(QListWidget* list, int row) {
  ASSERT_LT(row, list->count());
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
}

// Gives a distinct byte per step, unit and channel, so each written value can be traced back, e.g.
// Source(2, 3, 1) = (74 + 15 + 1) % 256 = 90.
int Source(int step, int unit, int channel) { return (step * 37 + unit * 5 + channel) % 256; }

// A two-step effect using channels 1..3, written for a fixture described R, G, B.
Bytes Effect() {
  Material m;
  m.name = u"蓝色闪烁";
  m.stepCount = 2;
  for (int c = 1; c <= 3; ++c) m.channelUsed[static_cast<std::size_t>(c)] = 1;
  for (int s = 1; s <= 2; ++s) {
    m.SetStepTime(s, 5);
    for (int u = 1; u <= kUnits; ++u)
      for (int c = 1; c <= 3; ++c) m.SetValue(s, u, c, static_cast<std::uint8_t>(Source(s, u, c)));
  }
  Fixture written;
  written.channelDescription[1] = u"R";
  written.channelDescription[2] = u"G";
  written.channelDescription[3] = u"B";
  // The descriptions travel with the bytes: the window later shows R in the first channel's text
  // box.
  return WriteMaterialFile(m, written).bytes;
}

struct Room : test::ConsoleRoom {
  MaterialWindow* materials = nullptr;

  // Fixture 2 of 6 channels described 蓝B, 红R, 绿G, X, Y, 频闪; material 3 in the editor.
  void Start() {
    // The effect file is on disk before ConsoleRoom::Start, in the quick library's 彩色 folder, the
    // only folder the window lists.
    const std::filesystem::path folder = QuickLibrary(dir.path()) / u8"彩色";
    std::filesystem::create_directories(folder);
    const Bytes effect = Effect();
    std::ofstream(folder / u8"蓝色闪烁.sc10", std::ios::binary)
        .write(reinterpret_cast<const char*>(effect.data()), static_cast<std::streamsize>(effect.size()));

    ConsoleRoom::Start();
    Fixture& fx = project().fixtures[2];
    fx.name = u"摇头";
    fx.channelCount = 6;
    fx.unitCount = 3;
    // Index 0 is unused; units 1 to 3 start at addresses 1, 7 and 13, six apart to match
    // channelCount.
    fx.unitAddress = {0, 1, 7, 13};
    // Each of the effect's letters sits in exactly one description: B on channel 1, R on 2, G on
    // 3.
    const Text descriptions[] = {u"蓝B", u"红R", u"绿G", u"X", u"Y", u"频闪"};
    for (int c = 1; c <= 6; ++c) fx.channelDescription[static_cast<std::size_t>(c)] = descriptions[c - 1];
    // Opens the editor on fixture 2, material 3; qobject_cast yields null for any other kind of
    // window, which the tests assert against.
    materials = qobject_cast<MaterialWindow*>(OpenMaterialEditor(2, 3));
  }
  QuickCallWindow* quick() const { return Owned<QuickCallWindow>(); }
  Material& material() { return project().MaterialAt(2, 3); }
};

TEST(QuickCallWindow, PickAFileAndWriteItIntoTheMaterial) {
  Room room;
  room.Start();
  ASSERT_NE(room.materials, nullptr);
  QuickCallWindow* w = room.quick();
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(w->isVisible());

  ClickButton(room.materials, "Command素材模板");
  ASSERT_TRUE(w->isVisible());
  EXPECT_EQ(w->windowTitle(), Q("快速调用素材"));
  EXPECT_EQ(room.app->window->LastShown(), room.materials);
  auto* folders = Find<QListWidget>(w, "List素材文件夹");
  auto* files = Find<QListWidget>(w, "List素材");
  ASSERT_EQ(folders->count(), 1);
  EXPECT_EQ(folders->item(0)->text(), Q("彩色"));
  auto* combo1 = Find<QComboBox>(w, ControlName("Combo通道", 1));
  // One 无 entry plus one per fixture channel, each labelled with its number in brackets.
  ASSERT_EQ(combo1->count(), 7);
  EXPECT_EQ(combo1->itemText(0), Q("无"));
  EXPECT_EQ(combo1->itemText(6), Q("[6]频闪"));

  // Nothing chosen yet.
  ClickButton(w, "Command写入素材");
  // Writing with no file chosen only warns; the window stays open.
  EXPECT_EQ(room.dialogs.informed.back(), "请选择效果！！");
  EXPECT_TRUE(w->isVisible());

  ClickItem(folders, 0);
  ASSERT_EQ(files->count(), 1);
  EXPECT_EQ(files->item(0)->text(), Q("蓝色闪烁.sc10"));
  ClickItem(files, 0);
  // R, G, B find the channels whose descriptions hold them.
  const int matched[] = {0, 2, 3, 1};
  for (int i = 1; i <= 3; ++i) {
    auto* text = Find<QLineEdit>(w, ControlName("Text通道", i));
    auto* combo = Find<QComboBox>(w, ControlName("Combo通道", i));
    EXPECT_TRUE(text->isVisible());
    EXPECT_EQ(text->toolTip(), QString::number(i));
    EXPECT_EQ(combo->currentIndex(), matched[i]) << i;
  }
  EXPECT_EQ(Find<QLineEdit>(w, ControlName("Text通道", 1))->text(), Q("R"));
  // Only as many rows show as the effect uses channels, three here.
  EXPECT_FALSE(Find<QLineEdit>(w, ControlName("Text通道", 4))->isVisible());
  EXPECT_FALSE(Find<QComboBox>(w, ControlName("Combo通道", 4))->isVisible());

  // The user sends G to 频闪 instead.
  auto* combo2 = Find<QComboBox>(w, ControlName("Combo通道", 2));
  // Index 6 is channel 6, 频闪, so effect channel 2 (G) now lands there instead of on channel 3.
  test::Pick(combo2, 6);
  ClickButton(w, "Command写入素材");

  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(room.app->window->LastShown(), room.materials);
  Material& m = room.material();
  EXPECT_EQ(m.name, u"蓝色闪烁");
  EXPECT_EQ(m.stepCount, 2);
  // For step 2, unit 3: R (source 1) is on channel 2, G on 6 and B on 1. Channel 3 lost its
  // source, so it holds 0 and is marked unused.
  EXPECT_EQ(m.Value(2, 3, 2), Source(2, 3, 1));
  EXPECT_EQ(m.Value(2, 3, 6), Source(2, 3, 2));
  EXPECT_EQ(m.Value(2, 3, 1), Source(2, 3, 3));
  EXPECT_EQ(m.Value(2, 3, 3), 0);
  EXPECT_EQ(m.channelUsed[3], 0);
  EXPECT_EQ(m.channelUsed[6], 1);
  // The editor shows the written material.
  EXPECT_EQ(Find<QLineEdit>(room.materials, "Text素材名称")->text(), Q("蓝色闪烁"));
  EXPECT_EQ(Find<QLabel>(room.materials, "Label总步数")->text(), Q("共2步"));
  // Channel 6 of step 1, unit 1 shows G's value there, Source(1, 1, 2) = 37 + 5 + 2 = 44.
  EXPECT_EQ(Find<QLineEdit>(room.materials, ControlName("Text数值", 6))->text(), QString::number(Source(1, 1, 2)));
}

TEST(QuickCallWindow, HiddenOnAWindowSwitchAndLegacyRows) {
  Room room;
  room.Start();
  ASSERT_NE(room.materials, nullptr);
  QuickCallWindow* w = room.quick();
  ASSERT_NE(w, nullptr);

  // 老素材: the editor shows 20 rows at most; the window opens the same way.
  room.app->console->project.fixtures[2].channelCount = 30;
  ClickButton(room.materials, "Command素材老模板");
  EXPECT_TRUE(room.materials->model().Legacy20());
  EXPECT_TRUE(w->isVisible());
  // 21 is 无 plus 20 legacy rows; below, 31 is 无 plus all 30 channels once the normal template is
  // chosen.
  EXPECT_EQ(Find<QComboBox>(w, ControlName("Combo通道", 1))->count(), 21);
  ClickButton(w, "Command退出");
  EXPECT_FALSE(w->isVisible());

  ClickButton(room.materials, "Command素材模板");
  EXPECT_FALSE(room.materials->model().Legacy20());
  EXPECT_EQ(Find<QComboBox>(w, ControlName("Combo通道", 1))->count(), 31);
  ASSERT_TRUE(w->isVisible());
  // Switching to another window through the menu hides the quick-call window.
  room.ChooseMenu("灯具");
  EXPECT_FALSE(w->isVisible());
}

}  // namespace
}  // namespace v860
