/*
 * Builds the DMX512 demo window and the raw test window over their models, and LiveHost, which
 * owns the live output, the demo and the test model together with both windows. CreateLiveOutput
 * adds the host to the app's owned objects. ConnectLiveOutput must run after it, because it looks
 * the host up, installs the three models in a fixed order, hooks window switches and adds 测试窗口 to
 * the 设备 menu. The models reach the windows through the onTick and onShownChanged callbacks set in
 * the constructors.
 */
#include "device/ui/demo_windows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>

#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "app/ui/window_helpers.h"

namespace v860 {

namespace {

using ui::Named;
using ui::Q;

}  // namespace

Form演示DMX512::Form演示DMX512(DmxDemo& demo, MainWindow& mainWindow) : demo_(demo), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("Form演示DMX512"));
  setMinimumSize(480, 360);
  Text第几步 = Named(new QLineEdit(this), "Text第几步");
  Text时间 = Named(new QLineEdit(this), "Text时间");
  Text第几步->setReadOnly(true);
  Text时间->setReadOnly(true);
  Text数值 = Named(new QPlainTextEdit(this), "Text数值");
  Text数值->setReadOnly(true);
  Command停止 = Named(new QPushButton(QStringLiteral("停止"), this), "Command停止");
  Command直接跳下一步 = Named(new QPushButton(QStringLiteral("跳下一步"), this), "Command直接跳下一步");
  auto* top = new QHBoxLayout;
  top->addWidget(Named(new QLabel(QStringLiteral("步数"), this), "Label1"));
  top->addWidget(Text第几步);
  top->addWidget(Named(new QLabel(QStringLiteral("时长"), this), "Label1"));
  top->addWidget(Text时间);
  top->addStretch();
  top->addWidget(Command直接跳下一步);
  top->addWidget(Command停止);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Text数值, 1);
  connect(Command停止, &QPushButton::clicked, this, [this] { Command停止_Click(); });
  connect(Command直接跳下一步, &QPushButton::clicked, this, [this] { Command直接跳下一步_Click(); });
  // Each demo tick refreshes the step, time and values boxes through ShowTexts.
  demo_.onTick = [this] { ShowTexts(); };
}

void Form演示DMX512::Fun_切换到当前窗体() {
  mainWindow_.ShowInMainWindow(this);
  demo_.Start();
}

void Form演示DMX512::Command停止_Click() {
  demo_.Stop();
  // onReturn is optional; without it 停止 only stops the demo and leaves this window shown.
  if (onReturn) onReturn();
}

void Form演示DMX512::ShowTexts() {
  Text第几步->setText(Q(demo_.StepText()));
  Text时间->setText(Q(demo_.TimeText()));
  Text数值->setPlainText(Q(demo_.ValuesText()));
}

Form测试::Form测试(DeviceTest& test, MainWindow& mainWindow, UserDialogs& dialogs)
    : test_(test), mainWindow_(mainWindow), dialogs_(dialogs) {
  setObjectName(QStringLiteral("Form测试"));
  setMinimumSize(480, 360);
  Text发送 = Named(new QLineEdit(this), "Text发送");
  Command发送 = Named(new QPushButton(QStringLiteral("发送"), this), "Command发送");
  Text显示 = Named(new QPlainTextEdit(this), "Text显示");
  Text显示->setReadOnly(true);
  List协议 = Named(new QListWidget(this), "List协议");
  Command退出 = Named(new QPushButton(QStringLiteral("退出"), this), "Command退出");
  auto* layout = new QGridLayout(this);
  layout->addWidget(Text发送, 0, 0);
  layout->addWidget(Command发送, 0, 1);
  layout->addWidget(Text显示, 1, 0);
  layout->addWidget(List协议, 1, 1);
  layout->addWidget(Command退出, 2, 1);
  layout->setRowStretch(1, 1);
  layout->setColumnStretch(0, 1);
  connect(Command发送, &QPushButton::clicked, this, [this] { Command发送_Click(); });
  connect(Text发送, &QLineEdit::returnPressed, this, [this] { Command发送_Click(); });
  connect(Command退出, &QPushButton::clicked, this, [this] { Command退出_Click(); });
  // The whole text is replaced and the cursor moved to the end, so the newest reply stays in view.
  test_.onShownChanged = [this] {
    Text显示->setPlainText(Q(test_.shown));
    Text显示->moveCursor(QTextCursor::End);
  };
}

void Form测试::Fun_切换到当前窗体() {
  mainWindow_.ShowInMainWindow(this);
  // 退出 hid it while it was still the last shown window.
  show();
  // open_ guards Close, so the test model is closed only once, whether through 退出 or through
  // another window being shown.
  open_ = true;
  test_.Open();
}

void Form测试::Command发送_Click() {
  if (!test_.Send(Text发送->text().toStdString()))
    dialogs_.Inform("发送的数据不是十六进制数！");
}

void Form测试::Command退出_Click() {
  if (!open_) return;
  open_ = false;
  test_.Close();
  hide();
}

void Form测试::LeftWindow() {
  if (!open_) return;
  open_ = false;
  test_.Close();
}

LiveHost::LiveHost(Console& console, MainWindow& mainWindow) : live(console), demo(console), test(console) {
  setObjectName(QStringLiteral("liveHost"));
  // The windows are created after the models they refer to and stay hidden until opened.
  demoWindow = std::make_unique<Form演示DMX512>(demo, mainWindow);
  testWindow = std::make_unique<Form测试>(test, mainWindow, console.dialogs);
  demoWindow->hide();
  testWindow->hide();
}

LiveHost::~LiveHost() = default;

void CreateLiveOutput(ConsoleApp& app) { app.owned.push_back(std::make_unique<LiveHost>(*app.console, *app.window)); }

void ConnectLiveOutput(ConsoleApp& app) {
  MainWindow& window = *app.window;
  LiveHost* h = &Require<LiveHost>(app, "现场输出");
  // The live pass and the recording poll come before the demo tick in the 110 ms slot.
  h->live.Install();
  h->demo.Install();
  h->test.Install();
  // On every window switch the live output runs Fun_进入界面关闭继电器. The test window is closed in its
  // model unless it is the window just shown; LeftWindow returns at once if it was not open.
  window.onShowWindow.push_back([h, &window] {
    h->live.Fun_进入界面关闭继电器();
    if (window.LastShown() != h->testWindow.get()) h->testWindow->LeftWindow();
  });
  // Without a 设备 menu, the test window gets no menu entry.
  if (QMenu* menu = window.menuBar()->findChild<QMenu*>(QStringLiteral("设备"))) {
    QAction* action = menu->addAction(QStringLiteral(" 测试窗口 "));
    action->setObjectName(QStringLiteral("测试窗口"));
    QObject::connect(action, &QAction::triggered, h, [h] { h->testWindow->Fun_切换到当前窗体(); });
  }
}

LiveHost* FindLiveHost(const ConsoleApp& app) { return FindOwned<LiveHost>(app); }

}  // namespace v860
