/*
 * Builds the test window's send box, reply box, protocol list and exit button, and ties them to
 * the DeviceTest model. Open shows the window and opens the model. Either 退出 or another window
 * being shown closes the model, once, guarded by open_. ShowReceived copies the model's shown text
 * each time it is called.
 */
#include "device/ui/device_test_window.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/ui/main_window.h"
#include "app/ui/window_helpers.h"

namespace v860 {

namespace {

using ui::Named;
using ui::Q;

}  // namespace

DeviceTestWindow::DeviceTestWindow(DeviceTest& test, MainWindow& mainWindow, UserDialogs& dialogs)
    : test_(test), mainWindow_(mainWindow), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form测试"));
  setMinimumSize(480, 360);
  sendBox_ = Named(new QLineEdit(this), "Text发送");
  auto* send = Named(new QPushButton(QStringLiteral("发送"), this), "Command发送");
  receivedBox_ = Named(new QPlainTextEdit(this), "Text显示");
  receivedBox_->setReadOnly(true);
  auto* protocol = Named(new QListWidget(this), "List协议");
  auto* exit = Named(new QPushButton(QStringLiteral("退出"), this), "Command退出");
  auto* layout = new QGridLayout(this);
  layout->addWidget(sendBox_, 0, 0);
  layout->addWidget(send, 0, 1);
  layout->addWidget(receivedBox_, 1, 0);
  layout->addWidget(protocol, 1, 1);
  layout->addWidget(exit, 2, 1);
  layout->setRowStretch(1, 1);
  layout->setColumnStretch(0, 1);
  connect(send, &QPushButton::clicked, this, [this] { SendClicked(); });
  connect(sendBox_, &QLineEdit::returnPressed, this, [this] { SendClicked(); });
  connect(exit, &QPushButton::clicked, this, [this] { ExitClicked(); });
}

void DeviceTestWindow::Open() {
  mainWindow_.ShowInMainWindow(this);
  // 退出 hid it while it was still the last shown window.
  show();
  // raise puts the window above its siblings in the client area after show.
  raise();
  open_ = true;
  test_.Open();
}

void DeviceTestWindow::ShowReceived() {
  receivedBox_->setPlainText(Q(test_.shown));
  receivedBox_->moveCursor(QTextCursor::End);
}

void DeviceTestWindow::SendClicked() {
  // Send returns false for text that is not hex; the user is told, and nothing else happens.
  if (!test_.Send(sendBox_->text().toStdString())) dialogs_.Inform("发送的数据不是十六进制数！");
}

void DeviceTestWindow::ExitClicked() {
  if (!open_) return;
  open_ = false;
  test_.Close();
  hide();
}

void DeviceTestWindow::OtherWindowShown() {
  if (!open_) return;
  open_ = false;
  // Unlike ExitClicked, this does not hide the window.
  test_.Close();
}

}  // namespace v860
