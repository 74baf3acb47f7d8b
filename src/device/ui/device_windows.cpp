#include "device/ui/device_windows.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/ui/main_window.h"
#include "app/ui/window_helpers.h"
#include "device/transfer_text.h"
#include "project/project_files.h"

namespace v860 {

namespace {

using ui::Named;
using ui::Q;

}  // namespace

// ---- Picture进度 ----

ProgressPicture::ProgressPicture(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(24);
  setAttribute(Qt::WA_OpaquePaintEvent);
  Clear();
}

void ProgressPicture::Clear() {
  canvas_ = QPixmap(std::max(1, width()), std::max(1, height()));
  canvas_.fill(Qt::white);
  lastDrawn_ = 0;
  update();
}

void ProgressPicture::DrawTo(int end) {
  if (end <= lastDrawn_) {
    lastDrawn_ = end;
    return;
  }
  QPainter painter(&canvas_);
  painter.setPen(QPen(QColor(0, 255, 0), 2));
  for (int x = lastDrawn_; x <= end; ++x) painter.drawLine(x, 0, x, 500);
  lastDrawn_ = end;
  update();
}

void ProgressPicture::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.drawPixmap(0, 0, canvas_);
  painter.setPen(Qt::gray);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void ProgressPicture::resizeEvent(QResizeEvent*) {
  // Keep what is drawn; the bar is redrawn in full on the next progress step anyway.
  QPixmap bigger(std::max(1, width()), std::max(1, height()));
  bigger.fill(Qt::white);
  QPainter painter(&bigger);
  painter.drawPixmap(0, 0, canvas_);
  painter.end();
  canvas_ = bigger;
}

// ---- Form下载上传 ----

Form下载上传::Form下载上传(Console& console, MainWindow& mainWindow)
    : download(console), console_(console), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("Form下载上传"));
  Check开启数据压缩 = Named(new QCheckBox(Q("开启数据压缩"), this), "Check开启数据压缩");
  Check下载后重启 = Named(new QCheckBox(Q("下载后重启"), this), "Check下载后重启");
  Check下载后校验 = Named(new QCheckBox(Q("下载后校验"), this), "Check下载后校验");
  Check下载后校验->setToolTip(Q("下载后从设备读回参数并与发送的比较，约多用一次上传的时间"));
  Command下载 = Named(new QPushButton(Q("下载"), this), "Command下载");
  Picture进度 = Named(new ProgressPicture(this), "Picture进度");
  Label显示 = Named(new QLabel(this), "Label显示");
  Label数据压缩 = Named(new QLabel(this), "Label数据压缩");
  Command下载->setMinimumSize(120, 40);

  auto* layout = new QVBoxLayout(this);
  auto* checks = new QHBoxLayout;
  checks->addWidget(Check开启数据压缩);
  checks->addWidget(Check下载后重启);
  checks->addWidget(Check下载后校验);
  checks->addStretch();
  checks->addWidget(Command下载);
  layout->addLayout(checks);
  layout->addWidget(Label显示);
  layout->addWidget(Picture进度);
  layout->addWidget(Label数据压缩);
  layout->addStretch();

  download.view.stepText = [this](const std::string& t) { Label显示->setText(Q(t)); };
  download.view.compressionText = [this](const std::string& t) { Label数据压缩->setText(Q(t)); };
  download.view.clearProgress = [this] { Picture进度->Clear(); };
  download.view.progressBar = [this](std::size_t total, std::size_t done) { Fun_picture进度条(total, done); };
  download.view.buttonShown = [this](bool shown) { Command下载->setVisible(shown); };

  connect(Command下载, &QPushButton::clicked, this, [this] { Command下载_Click(); });
  connect(Check开启数据压缩, &QCheckBox::clicked, this, [this](bool on) {
    download.compress = on;
    console_.SetSetting("开启数据压缩", on ? "1" : "0");
  });
  connect(Check下载后重启, &QCheckBox::clicked, this, [this](bool on) {
    download.restartAfter = on;
    console_.SetSetting("下载后重启", on ? "1" : "0");
  });
  connect(Check下载后校验, &QCheckBox::clicked, this, [this](bool on) {
    download.verify = on;
    console_.SetSetting("下载后校验", on ? "1" : "0");
  });
  Form_Load();
}

Form下载上传::~Form下载上传() = default;

void Form下载上传::Form_Load() {
  auto load = [this](QCheckBox* box, const char* key) {
    const std::string value = console_.Setting(key);
    if (value == "1" || value == "0") box->setChecked(value == "1");
  };
  load(Check下载后重启, "下载后重启");
  load(Check开启数据压缩, "开启数据压缩");
  load(Check下载后校验, "下载后校验");
  download.compress = Check开启数据压缩->isChecked();
  download.restartAfter = Check下载后重启->isChecked();
  download.verify = Check下载后校验->isChecked();
}

void Form下载上传::Fun_Form下载上传_初始化() {
  Label显示->clear();
  Picture进度->Clear();
}

void Form下载上传::Command下载_Click() { console_.pendingDownload.Raise(); }

void Form下载上传::Fun_picture进度条(std::size_t total, std::size_t done) {
  Picture进度->DrawTo(ProgressBarEnd(Picture进度->width(), total, done));
}

// ---- Form升级 ----

Form升级::Form升级(Console& console, MainWindow& mainWindow)
    : upgrade(console), upload(console), console_(console), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("Form升级"));
  setWindowTitle(Q("升级"));
  Command升级程序 = Named(new QPushButton(Q("升级程序"), this), "Command升级程序");
  Command上传参数 = Named(new QPushButton(Q("上传参数"), this), "Command上传参数");
  Command软件更新说明 = Named(new QPushButton(Q("软件更新说明"), this), "Command软件更新说明");
  Label1 = Named(new QLabel(Q("信息框"), this), "Label1");
  Text信息 = Named(new QPlainTextEdit(this), "Text信息");
  Text信息->setReadOnly(true);
  Frame1 = Named(new QGroupBox(Q("测试(按钮功能与墙板按键功能一样)"), this), "Frame1");

  auto* keys = new QGridLayout(Frame1);
  const auto& table = TestKeys();
  for (int i = 0; i < kTestKeys; ++i) {
    auto* b = new QPushButton(Q(table[static_cast<std::size_t>(i)].caption), Frame1);
    b->setObjectName(ui::ControlName("Command场景", i));
    b->setProperty("keyCode", Q(table[static_cast<std::size_t>(i)].code));
    keys->addWidget(b, i / 6, i % 6);
    connect(b, &QPushButton::clicked, this, [this, i] { Command场景_Click(i); });
    Command场景[static_cast<std::size_t>(i)] = b;
  }

  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(Command升级程序);
  left->addWidget(Command上传参数);
  left->addWidget(Command软件更新说明);
  left->addWidget(Label1);
  left->addWidget(Text信息, 1);
  layout->addLayout(left, 1);
  layout->addWidget(Frame1, 1);

  upgrade.view.clear = [this] { Text信息->clear(); };
  upgrade.view.line = [this](const std::string& t) { Fun_信息显示(Q(t)); };
  upgrade.view.append = [this](const std::string& t) { AppendInfo(Q(t)); };
  upload.view.infoLine = [this](const std::string& t) { Fun_信息显示(Q(t)); };
  upload.view.infoAppend = [this](const std::string& t) { AppendInfo(Q(t)); };

  connect(Command升级程序, &QPushButton::clicked, this, [this] { Command升级程序_Click(); });
  connect(Command上传参数, &QPushButton::clicked, this, [this] { Command上传参数_Click(); });
  connect(Command软件更新说明, &QPushButton::clicked, this, [this] { Command软件更新说明_Click(); });
}

Form升级::~Form升级() = default;

void Form升级::Fun_进入界面() {
  console_.activeEditor = ActiveEditor::kNone;
  Text信息->clear();
  if (wallPanelCaption) {
    for (int n = 1; n <= 13; ++n) {
      const QString caption = wallPanelCaption(n);
      if (!caption.isEmpty()) Command场景[static_cast<std::size_t>(n)]->setText(caption);
    }
  }
  mainWindow_.ShowInMainWindow(this);
}

void Form升级::Command升级程序_Click() {
  if (upgrade.Running() || upload.Running()) return;  // one maintenance operation at a time
  upgrade.PickFile();
}

void Form升级::Command上传参数_Click() {
  if (upgrade.Running() || upload.Running()) return;
  // The controller's image replaces the project: unsaved work is saved first or given up knowingly.
  if (!SaveChangesFirst(console_)) return;
  Text信息->clear();
  upload.Start();
}

void Form升级::Command软件更新说明_Click() {
  Text信息->clear();
  for (const std::string& line : VersionHistory()) Fun_信息显示(Q(line));
  // A text to read from its beginning: it opens at the top.
  QTextCursor top = Text信息->textCursor();
  top.movePosition(QTextCursor::Start);
  Text信息->setTextCursor(top);
  Text信息->verticalScrollBar()->setValue(0);
}

void Form升级::Command场景_Click(int index) {
  if (index < 0 || index >= kTestKeys) return;
  PressTestKey(console_, Command场景[static_cast<std::size_t>(index)]->property("keyCode").toString().toStdString());
}

void Form升级::Fun_信息显示(const QString& text) { AppendInfo(text + QStringLiteral("\n")); }

void Form升级::AppendInfo(const QString& text) {
  QTextCursor cursor = Text信息->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  Text信息->setTextCursor(cursor);
  Text信息->verticalScrollBar()->setValue(Text信息->verticalScrollBar()->maximum());
}

}  // namespace v860
