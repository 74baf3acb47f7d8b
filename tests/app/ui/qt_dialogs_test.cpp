// The console's message boxes and file dialogs as a person meets them: under the main
// window's caption, with the safe answer on Enter where a Yes loses work, and file dialogs
// that start where the same kind of file was last taken from.
#include "app/ui/qt_dialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "support/find_widget.h"
#include "support/input.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

using test::Q;

// Acts on the next modal window once it is shown (the call that shows it runs its own loop).
void WhenModal(std::function<void(QWidget*)> act) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    act(modal);
  });
  poll->start(5);
  // Should nothing act, the dialog is closed so the test fails instead of hanging.
  QTimer::singleShot(5000, qApp, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
}

struct Parent {
  Parent() {
    window.setWindowTitle(Q("V-860 A29[未连接]"));
    window.show();
    dialogs.SetParent(&window);
  }
  QWidget window;
  QtDialogs dialogs;
};

// Boxes are titled with the program's name and version: the link status and the unsaved
// mark of the caption change while a box stays open.
TEST(QtDialogs, BoxesCarryTheProgramsName) {
  Parent p;
  p.window.setWindowTitle(Q("V-860 A29[已连接-Wifi] *"));
  p.dialogs.Inform("保存完成!!!");
  ASSERT_EQ(p.dialogs.OpenBoxes().size(), 1u);
  EXPECT_EQ(p.dialogs.OpenBoxes()[0]->windowTitle(), Q("V-860 A29"));
  // The same text is still not stacked twice.
  p.dialogs.Inform("保存完成!!!");
  EXPECT_EQ(p.dialogs.OpenBoxes().size(), 1u);
  // A box with a title of its own keeps it.
  p.dialogs.InformTitled("网络", "连接失败");
  ASSERT_EQ(p.dialogs.OpenBoxes().size(), 2u);
  EXPECT_EQ(p.dialogs.OpenBoxes()[1]->windowTitle(), Q("网络"));

  QString asked;
  WhenModal([&](QWidget* box) {
    asked = box->windowTitle();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  p.dialogs.AskYesNo("要删除吗？");
  EXPECT_EQ(asked, Q("V-860 A29"));
}

// Enter takes the default answer, Escape the cancelling one, a click the button clicked.
TEST(QtDialogs, QuestionsAnswerAsTheirButtonsSay) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> act;
    SaveAnswer expected;
  };
  const Case cases[] = {
      {"Enter", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); }, SaveAnswer::kSave},
      {"Escape", [](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); }, SaveAnswer::kCancel},
      {"不保存", [](QWidget* box) { test::Click(box->findChild<QPushButton*>(Q("不保存"))); }, SaveAnswer::kDiscard},
      {"取消", [](QWidget* box) { test::Click(box->findChild<QPushButton*>(Q("取消"))); }, SaveAnswer::kCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parent p;
    WhenModal(c.act);
    EXPECT_EQ(p.dialogs.AskSaveChanges("工程有修改尚未保存。"), c.expected);
  }

  // Where Yes loses work, Enter keeps it.
  Parent p;
  WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
  EXPECT_FALSE(p.dialogs.AskYesNoDefaultNo("要关闭程序吗？"));
  WhenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
  EXPECT_TRUE(p.dialogs.AskYesNo("要删除吗？"));
}

TEST(QtDialogs, FileDialogsStartWhereTheSameKindOfFileWasLastTaken) {
  test::TempFolder data, elsewhere;
  elsewhere.Write("mine.sc10", "x");
  const std::string material = "文件 (*.sc10)", project = "文件 (*.V01)";
  Parent p;

  // Opens the dialog, notes the folder it starts in, then takes `name` (or cancels).
  const auto open = [&](const std::string& filter, const QString& name) {
    QString startedIn;
    WhenModal([&](QWidget* modal) {
      auto* dialog = qobject_cast<QFileDialog*>(modal);
      ASSERT_NE(dialog, nullptr);
      startedIn = dialog->directory().absolutePath();
      if (name.isEmpty()) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
      }
      // Qt's own dialog, not one of ours: what is under test is where it starts and what is
      // remembered of the choice.
      dialog->selectFile(name);
      static_cast<QDialog*>(dialog)->accept();
    });
    const auto chosen = p.dialogs.OpenFile("打开文件(Open)", filter, data.path().string());
    return std::make_pair(startedIn, chosen);
  };

  const QString dataFolder = QString::fromStdString(data.path().string());
  const QString otherFolder = QString::fromStdString(elsewhere.path().string());
  auto [first, chosen] = open(material, QString::fromStdString((elsewhere / "mine.sc10").string()));
  EXPECT_EQ(first, dataFolder);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, (elsewhere / "mine.sc10").string());
  // The next material dialog starts where that one was taken; a project dialog does not.
  EXPECT_EQ(open(material, {}).first, otherFolder);
  EXPECT_EQ(open(project, {}).first, dataFolder);
  // A cancelled dialog changes nothing.
  EXPECT_EQ(open(material, {}).first, otherFolder);
}

}  // namespace
}  // namespace v860
