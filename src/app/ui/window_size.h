// The main window's size and place, remembered per user between runs (in the user's own
// settings, not in the program's folder where set.ini lives).
#pragma once

class QMainWindow;
class QSettings;

namespace v860 {

// The size to open at on a first start: the available area of the screen.
void OpenAtScreenSize(QMainWindow& window);
// The size and place last used, when there is one; otherwise the screen size. Returns true
// when a remembered geometry was restored.
bool RestoreWindowSize(QMainWindow& window, const QSettings& settings);
void RememberWindowSize(const QMainWindow& window, QSettings& settings);

}  // namespace v860
