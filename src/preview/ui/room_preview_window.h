// 房间预览: the room's lamps in the colours of the last room frame the console built (live
// output, the demos, the blank frame), connected or not. A window of its own beside the
// editors; it repaints only the lamps whose colour changed.
#pragma once

#include <QWidget>
#include <vector>

#include "app/console.h"
#include "preview/room_colours.h"

class QScrollArea;

namespace v860 {

class LampBoard;

class RoomPreviewWindow : public QWidget {
 public:
  explicit RoomPreviewWindow(Console& console, QWidget* parent = nullptr);

  // A room frame was queued; shown at once when the window is open.
  void ShowFrame(const RoomFrame& frame);
  // The fixtures changed (names, units, addresses, descriptions): the next Refresh takes them.
  void FixturesChanged() { fixturesChanged_ = true; }
  // Whether an open window has fixture changes to take.
  bool RefreshDue() const { return fixturesChanged_ && isVisible(); }
  // Takes the fixture changes announced into the open window.
  void Refresh();
  // Open, in front, activated; the first time beside the editors, below the menu bar.
  void Open();
  // What the shortcut does: opens a closed window, closes an open one.
  void Toggle();

  const RoomLayout& Layout() const { return layout_; }
  const std::vector<LampColour>& Colours() const { return colours_; }
  // A point inside lamp `index` clear of its unit number, in window coordinates.
  QPoint LampPoint(int index) const;
  QWidget* Board() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // The first opening's place: beside the editors, never over the menu bar or off the screen.
  void PlaceBesideEditors(const QRect& avail);
  // The layout of the project's fixtures, taken anew when they changed; true when it was.
  bool TakeFixtures();

  Console& console_;
  RoomLayout layout_;
  bool fixturesChanged_ = true;
  bool placed_ = false;  // the installer's own place is kept after the first opening
  RoomFrame frame_{};
  std::vector<LampColour> colours_, next_;
  LampBoard* board_ = nullptr;
  QScrollArea* scroll_ = nullptr;
};

}  // namespace v860
