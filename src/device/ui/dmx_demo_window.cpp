/*
 * Builds the DMX512 demo window: read-only step, time and values boxes, plus 停止 and 跳下一步 buttons
 * wired to the DmxDemo. Open shows the window in the main window before starting the demo.
 * ShowTexts copies the demo's texts each time it is called; this window does not register it with
 * the demo. 停止 stops the demo, then runs onReturn if the opener set one.
 */
#include "device/ui/dmx_demo_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/main_window.h"
#include "app/ui/window_helpers.h"

namespace v860 {

namespace {

using ui::Named;
using ui::Q;

}  // namespace

DmxDemoWindow::DmxDemoWindow(DmxDemo& demo, MainWindow& mainWindow) : demo_(demo), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("Form演示DMX512"));
  setMinimumSize(480, 360);
  stepBox_ = Named(new QLineEdit(this), "Text第几步");
  timeBox_ = Named(new QLineEdit(this), "Text时间");
  stepBox_->setReadOnly(true);
  timeBox_->setReadOnly(true);
  valuesBox_ = Named(new QPlainTextEdit(this), "Text数值");
  valuesBox_->setReadOnly(true);
  auto* stop = Named(new QPushButton(QStringLiteral("停止"), this), "Command停止");
  auto* skip = Named(new QPushButton(QStringLiteral("跳下一步"), this), "Command直接跳下一步");
  auto* top = new QHBoxLayout;
  top->addWidget(Named(new QLabel(QStringLiteral("步数"), this), "Label1"));
  top->addWidget(stepBox_);
  top->addWidget(Named(new QLabel(QStringLiteral("时长"), this), "Label1"));
  top->addWidget(timeBox_);
  top->addStretch();
  top->addWidget(skip);
  top->addWidget(stop);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(valuesBox_, 1);
  connect(stop, &QPushButton::clicked, this, [this] { StopClicked(); });
  // 跳下一步 goes straight to the demo; the window keeps no state of its own for it.
  connect(skip, &QPushButton::clicked, this, [this] { demo_.SkipToNextStep(); });
}

void DmxDemoWindow::Open() {
  mainWindow_.ShowInMainWindow(this);
  demo_.Start();
}

void DmxDemoWindow::StopClicked() {
  demo_.Stop();
  // Without onReturn, the window stays shown after the demo stops.
  if (onReturn) onReturn();
}

void DmxDemoWindow::ShowTexts() {
  stepBox_->setText(Q(demo_.StepText()));
  timeBox_->setText(Q(demo_.TimeText()));
  valuesBox_->setPlainText(Q(demo_.ValuesText()));
}

}  // namespace v860
