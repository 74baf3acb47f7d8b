/*
 * Tests the door plate window over a full console room. The constructor opens it through its menu
 * and finds it by object name. Each option is a radio button named "Options(n)", captioned with
 * its colour and with its code as the tooltip. Clicks and the read and create buttons go through
 * the same editor model the non-UI tests drive, so the checks compare the model's record, the
 * checked buttons and the link queue.
 */
#include "doorplate/ui/door_plate_window.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "app/ui/startup.h"
#include "support/console_room.h"

namespace v860 {
namespace {

struct Room : test::ConsoleRoom {
  // Size({}) is passed as given. Choosing the menu must come before findChild, since the window is
  // looked up after it is shown.
  Room() : ConsoleRoom(test::RoomOptions().Size({})) {
    ChooseMenu("门牌灯");
    window = app->window->findChild<DoorPlateWindow*>(QStringLiteral("Form门牌灯"));
  }
  QRadioButton* Option(int index) const {
    return window->findChild<QRadioButton*>(QStringLiteral("Options(%1)").arg(index));
  }

  DoorPlateWindow* window = nullptr;
};

TEST(DoorPlateWindow, ClickingThreeColourFlashStoresZeroAndPreviewsEighty) {
  Room room;
  ASSERT_NE(room.window, nullptr);
  EXPECT_EQ(room.app->window->LastShown(), room.window);
  QRadioButton* flash = room.Option(33);
  ASSERT_NE(flash, nullptr);
  EXPECT_EQ(flash->text(), QStringLiteral("三色闪"));
  EXPECT_EQ(flash->toolTip(), QStringLiteral("80"));
  // Showing the window released the console relay; the link's poll takes it.
  EXPECT_EQ(room.Queued(), std::vector<std::string>{"70"});
  // Ten milliseconds of ticks let the link's poll take the queued entry.
  test::TickFor(*room.app, 10);
  EXPECT_TRUE(room.Queued().empty());
  room.app->console->link.connected = true;
  // Options 26 and 33 both belong to state 3, so the second click unchecks the first and replaces
  // its stored colour with 0.
  test::ClickCheckIndicator(room.Option(26));
  test::ClickCheckIndicator(flash);
  EXPECT_EQ(room.window->model().Record()[3], 0);
  EXPECT_TRUE(flash->isChecked());
  EXPECT_FALSE(room.Option(26)->isChecked());
  EXPECT_EQ(room.Queued(), (std::vector<std::string>{"F0AC", "F080"}));
}

TEST(DoorPlateWindow, ReadingAFileSelectsItsButtonsAndABadOneChangesNothing) {
  Room room;
  room.dir.Write("PAI.bin", std::string("\x02\x03\x04\x00\x07", 5));
  // Two bytes is too short for the five-byte record, so this read is refused and option 1 stays
  // checked.
  room.dir.Write("bad.bin", std::string("\x02\x03", 2));
  test::ClickCheckIndicator(room.Option(1));
  room.dialogs.files = {(room.dir / "bad.bin").string()};
  test::ClickButton(room.window, "Read_File");
  ASSERT_EQ(room.dialogs.informed.size(), 1u);
  EXPECT_TRUE(room.Option(1)->isChecked());
  EXPECT_EQ(room.window->model().Record(), (DoorPlateRecord{1, 0, 0, 0, 0}));

  room.dialogs.files = {(room.dir / "PAI.bin").string()};
  test::ClickButton(room.window, "Read_File");
  // The record {2,3,4,0,7} maps to options 2, 11, 20, 33 and 40, one per state.
  for (const int index : {2, 11, 20, 33, 40}) EXPECT_TRUE(room.Option(index)->isChecked()) << index;
  EXPECT_FALSE(room.Option(1)->isChecked());

  room.dialogs.files = {(room.dir / "copy").string()};
  // Saving the loaded record under "copy" writes copy.bin with the same five bytes.
  test::ClickButton(room.window, "Create_File");
  EXPECT_EQ(room.dialogs.informed.back(), "保存完成!!!");
  EXPECT_EQ(room.dir.Read("copy.bin"), room.dir.Read("PAI.bin"));
}

}  // namespace
}  // namespace v860
