#include "app/ui/window_size.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>
#include <algorithm>

namespace v860 {

namespace {
// The place is kept as the frame's corner (pos/move, which agree under every window manager)
// and the client size: a saved frame geometry set again before the window is shown comes
// back lower by the title bar under some window managers.
constexpr char kPlaceKey[] = "mainWindow/place";
constexpr char kSizeKey[] = "mainWindow/size";
constexpr char kMaximisedKey[] = "mainWindow/maximised";
// What earlier versions kept: still read once.
constexpr char kGeometryKey[] = "mainWindow/geometry";

const QScreen* ScreenAt(const QPoint& point, const QMainWindow& window) {
  if (const QScreen* s = QGuiApplication::screenAt(point)) return s;
  return window.screen() ? window.screen() : QGuiApplication::primaryScreen();
}

// Within the available area of the screen it is on (or the primary one), so that no part of
// the window, its title bar least of all, is out of reach.
void KeepOnScreen(QMainWindow& window, QPoint place, QSize size) {
  const QScreen* screen = ScreenAt(place + QPoint(size.width() / 2, 20), window);
  if (!screen) {
    window.resize(size);
    window.move(place);
    return;
  }
  const QRect area = screen->availableGeometry();
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  size = size.boundedTo(area.size() - frame).expandedTo(window.minimumSizeHint().boundedTo(area.size() - frame));
  const QSize outer = size + frame;
  place.setX(std::clamp(place.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
  place.setY(std::clamp(place.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
  window.resize(size);
  window.move(place);
}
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
  const QPoint place = settings.value(QLatin1String(kPlaceKey)).toPoint();
  const QSize size = settings.value(QLatin1String(kSizeKey)).toSize();
  if (size.isValid() && !size.isEmpty()) {
    KeepOnScreen(window, place, size);
    // A maximised window comes back maximised, with its normal place for un-maximising.
    if (settings.value(QLatin1String(kMaximisedKey)).toBool())
      window.setWindowState(window.windowState() | Qt::WindowMaximized);
    return true;
  }
  const QByteArray geometry = settings.value(QLatin1String(kGeometryKey)).toByteArray();
  if (!geometry.isEmpty() && window.restoreGeometry(geometry)) {
    if (!window.isMaximized()) KeepOnScreen(window, window.pos(), window.size());
    return true;
  }
  OpenAtScreenSize(window);
  return false;
}

void RememberWindowSize(const QMainWindow& window, QSettings& settings) {
  const bool maximised = window.isMaximized();
  const QRect normal = window.normalGeometry();
  settings.setValue(QLatin1String(kMaximisedKey), maximised);
  settings.setValue(QLatin1String(kPlaceKey), maximised && normal.isValid() ? normal.topLeft() : window.pos());
  settings.setValue(QLatin1String(kSizeKey), maximised && normal.isValid() ? normal.size() : window.size());
  settings.remove(QLatin1String(kGeometryKey));
}

}  // namespace v860
