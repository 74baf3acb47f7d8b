// The 编辑 menu of the main window (撤销, 重做) and the undo keys of every editor window:
// Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z act on the project's history wherever the focus is in the
// main window, a text box included. Undo and redo bring the edited record into view.
#pragma once

#include <QString>

#include "history/history.h"

namespace v860 {

struct ConsoleApp;

inline constexpr char kUndoCaption[] = "撤销";
inline constexpr char kRedoCaption[] = "重做";

// "撤销 删除一步", or "撤销" when there is nothing to undo.
QString UndoMenuText(const History& history);
QString RedoMenuText(const History& history);

// Undo or redo one step and show it through the console's record views: the window of the
// record, the record and its step selected. False when there was nothing to undo or redo.
bool UndoAndShow(ConsoleApp& app);
bool RedoAndShow(ConsoleApp& app);

}  // namespace v860
