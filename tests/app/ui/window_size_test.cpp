#include "app/ui/window_size.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>

#include "support/temp_folder.h"

namespace v860 {
namespace {

// A first start fills the screen's available area; the size the user left it at comes back.
TEST(WindowSize, FirstStartFillsTheScreenAndTheLastSizeComesBack) {
  test::TempFolder dir;
  QSettings settings(QString::fromStdString((dir.path() / "window.ini").string()), QSettings::IniFormat);
  {
    QMainWindow window;
    EXPECT_FALSE(RestoreWindowSize(window, settings));
    EXPECT_EQ(window.size(), QGuiApplication::primaryScreen()->availableGeometry().size());
    window.setGeometry(40, 50, 700, 500);
    RememberWindowSize(window, settings);
  }
  QMainWindow again;
  EXPECT_TRUE(RestoreWindowSize(again, settings));
  EXPECT_EQ(again.size(), QSize(700, 500));
}

// A maximised window comes back maximised; a restored one comes back where it was, and one
// left (partly) off the screen, or at a screen since removed, comes back on it.
TEST(WindowSize, MaximisedComesBackMaximisedAndEveryWindowOnTheScreen) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  struct Case {
    const char* what;
    QRect left;  // client geometry when closed
    bool maximised;
  };
  const Case cases[] = {
      {"maximised", QRect(30, 40, 600, 400), true},
      {"restored", QRect(area.left() + 30, area.top() + 40, 600, 400), false},
      {"below the screen", QRect(area.left() + 30, area.bottom() + 200, 600, 400), false},
      {"left of the screen", QRect(area.left() - 5000, area.top() + 40, 600, 400), false},
      {"larger than the screen", QRect(area.left(), area.top(), area.width() + 500, area.height() + 500), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempFolder dir;
    QSettings settings(QString::fromStdString((dir.path() / "window.ini").string()), QSettings::IniFormat);
    {
      QMainWindow window;
      window.setGeometry(c.left);
      if (c.maximised) window.showMaximized();
      RememberWindowSize(window, settings);
    }
    QMainWindow again;
    ASSERT_TRUE(RestoreWindowSize(again, settings));
    EXPECT_EQ(again.windowState().testFlag(Qt::WindowMaximized), c.maximised);
    EXPECT_TRUE(area.contains(again.frameGeometry())) << again.frameGeometry().x() << "," << again.frameGeometry().y();
    if (area.contains(c.left)) {
      EXPECT_EQ(again.geometry(), c.left);
    }
  }
}

}  // namespace
}  // namespace v860
