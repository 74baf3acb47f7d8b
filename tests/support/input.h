// Acting on a window as a person does: mouse presses (on a check indicator too), typed text,
// keys and the mouse wheel, each delivered to the widget under the pointer so that event
// filters see it as they see the real thing. Window tests use these instead of setting a
// control's state or calling its slots.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QListWidget>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QWidget>

namespace v860::test {

// Choose an item of a drop-down with the arrow keys, each step reported as chosen, as a
// person does with the box focused.
inline void Choose(QComboBox* combo, int index) {
  ASSERT_NE(combo, nullptr);
  combo->setFocus();
  while (combo->currentIndex() < index) QTest::keyClick(combo, Qt::Key_Down);
  while (combo->currentIndex() > index) QTest::keyClick(combo, Qt::Key_Up);
  ASSERT_EQ(combo->currentIndex(), index);
}

// Choose an item of a drop-down in its open list: a click opens it, the arrow keys move in
// it and Enter chooses (one choice, where the arrow keys on the closed box make one per step).
inline void Pick(QComboBox* combo, int index) {
  ASSERT_NE(combo, nullptr);
  QTest::mouseClick(combo, Qt::LeftButton, {}, combo->rect().center());
  QAbstractItemView* list = combo->view();
  ASSERT_TRUE(list->isVisible());
  while (list->currentIndex().row() < index) QTest::keyClick(list, Qt::Key_Down);
  while (list->currentIndex().row() > index) QTest::keyClick(list, Qt::Key_Up);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_FALSE(list->isVisible());
  ASSERT_EQ(combo->currentIndex(), index);
}

// Press and release the left (or given) button at `at` of `w`, its centre when not given.
inline void Click(QWidget* w, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton) {
  ASSERT_NE(w, nullptr);
  QTest::mouseClick(w, button, {}, at.isNull() ? w->rect().center() : at);
}
inline void DoubleClick(QWidget* w, QPoint at = {}) {
  ASSERT_NE(w, nullptr);
  QTest::mouseDClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}
inline void RightClick(QWidget* w, QPoint at = {}) { Click(w, at, Qt::RightButton); }

// A click gives a box the focus, as it does for a person; the cursor lands where clicked.
inline void ClickToFocus(QWidget* w) { Click(w); }

// Type text into a widget: ASCII key by key, other characters (Chinese) as an input method
// commits them.
inline void Type(QWidget* w, const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() < 128) {
      QTest::keyClicks(w, QString(ch));
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(QString(ch));
      QApplication::sendEvent(w, &commit);
    }
  }
}
inline void Press(QWidget* w, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(w, key, modifiers); }
// Click into a text box, select its text with End and Shift+Home (keys every number box
// lets through), then type over it.
inline void TypeOver(QWidget* w, const QString& text) {
  ClickToFocus(w);
  QTest::keyClick(w, Qt::Key_End);
  QTest::keyClick(w, Qt::Key_Home, Qt::ShiftModifier);
  Type(w, text);
}

namespace detail {

// The protected parts the view and its delegate use to place an item's check indicator.
struct ViewAccess : QAbstractItemView {
  using QAbstractItemView::initViewItemOption;
};
struct DelegateAccess : QStyledItemDelegate {
  using QStyledItemDelegate::initStyleOption;
};
struct CheckAccess : QCheckBox {
  using QCheckBox::initStyleOption;
};
struct RadioAccess : QRadioButton {
  using QRadioButton::initStyleOption;
};

}  // namespace detail

// Where the check indicator of `index` is drawn, in viewport coordinates: the rectangle the
// item delegate itself tests a click against.
inline QRect CheckIndicatorRect(QAbstractItemView* view, const QModelIndex& index) {
  view->scrollTo(index);
  QStyleOptionViewItem option;
  (view->*(&detail::ViewAccess::initViewItemOption))(&option);
  option.rect = view->visualRect(index);
  if (auto* delegate = qobject_cast<QStyledItemDelegate*>(view->itemDelegateForIndex(index)))
    (delegate->*(&detail::DelegateAccess::initStyleOption))(&option, index);
  QStyle* style = view->style();
  return style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
}

inline void ClickCheckIndicator(QAbstractItemView* view, const QModelIndex& index) {
  const QRect box = CheckIndicatorRect(view, index);
  ASSERT_FALSE(box.isEmpty()) << "no check indicator on this item";
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, box.center());
}
inline void ClickCheckIndicator(QListWidget* list, QListWidgetItem* item) {
  ASSERT_NE(item, nullptr);
  ClickCheckIndicator(list, list->indexFromItem(item));
}
inline void ClickCheckIndicator(QTreeWidget* tree, QTreeWidgetItem* item, int column = 0) {
  ASSERT_NE(item, nullptr);
  ClickCheckIndicator(tree, tree->indexFromItem(item, column));
}

// The indicator of a check box or option button, in its own coordinates.
inline QRect CheckIndicatorRect(QAbstractButton* button) {
  QStyleOptionButton option;
  if (auto* check = qobject_cast<QCheckBox*>(button)) {
    (check->*(&detail::CheckAccess::initStyleOption))(&option);
    return button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button);
  }
  if (auto* radio = qobject_cast<QRadioButton*>(button)) {
    (radio->*(&detail::RadioAccess::initStyleOption))(&option);
    return button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
  }
  return button->rect();
}
inline void ClickCheckIndicator(QAbstractButton* button) {
  ASSERT_NE(button, nullptr);
  QTest::mouseClick(button, Qt::LeftButton, {}, CheckIndicatorRect(button).center());
}

// Roll the wheel by `notches` (positive: away from the user) with the pointer at `at` of `w`
// (its centre when not given). The event goes to the deepest widget under the pointer and,
// while nobody takes it, on to its parents, as the application delivers a real wheel.
// Returns the widget that took it, or null.
inline QWidget* Wheel(QWidget* w, int notches, QPoint at = {}, Qt::KeyboardModifiers modifiers = {}) {
  if (!w) {
    ADD_FAILURE() << "no widget to roll the wheel over";
    return nullptr;
  }
  if (at.isNull()) at = w->rect().center();
  QWidget* target = w->childAt(at);
  if (!target) target = w;
  QPoint local = target->mapFrom(w, at);
  const QPointF global = w->mapToGlobal(QPointF(at));
  while (target) {
    QWheelEvent event(QPointF(local), global, QPoint(), QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    event.ignore();
    const bool handled = QApplication::sendEvent(target, &event);
    if (handled && event.isAccepted()) return target;
    if (target->isWindow() || target->testAttribute(Qt::WA_NoMousePropagation)) break;
    local += target->pos();
    target = target->parentWidget();
  }
  return nullptr;
}

}  // namespace v860::test
