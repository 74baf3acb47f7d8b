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

}  // namespace
}  // namespace v860
