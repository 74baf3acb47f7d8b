#include "app/ui/window_size.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>

namespace v860 {

namespace {
constexpr char kGeometryKey[] = "mainWindow/geometry";
}  // namespace

void OpenAtScreenSize(QMainWindow& window) {
  const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  // The frame the window manager adds comes out of the same area.
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  window.setGeometry(QRect(area.topLeft(), area.size() - frame));
}

bool RestoreWindowSize(QMainWindow& window, const QSettings& settings) {
  const QByteArray geometry = settings.value(QLatin1String(kGeometryKey)).toByteArray();
  if (!geometry.isEmpty() && window.restoreGeometry(geometry)) return true;
  OpenAtScreenSize(window);
  return false;
}

void RememberWindowSize(const QMainWindow& window, QSettings& settings) {
  settings.setValue(QLatin1String(kGeometryKey), window.saveGeometry());
}

}  // namespace v860
