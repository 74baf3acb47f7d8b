/*
 * Implements the download and upgrade windows and the progress bar they draw. The download
 * window's check boxes write their option straight into DeviceTransfers and set.ini. Its button
 * only raises the console's pendingDownload, and View hands the download its callbacks for the
 * step text, compression text, bar and button. The upgrade window starts the firmware pick and the
 * upload through DeviceTransfers, gives both an info-box view, shows the update notes and forwards
 * its test keys to PressTestKey.
 */
#include "device/ui/device_windows.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QVBoxLayout>

#include "app/ui/main_window.h"
#include "app/ui/window_helpers.h"
#include "device/transfer_text.h"
#include "scenes/scene_remarks.h"
#include "settings/settings_editor.h"

namespace v860 {

namespace {

using ui::Named;
using ui::Q;

// These are the object names of the option check boxes; kVerify, and any value the switch does not
// match, gets the verify box's name.
const char* OptionControl(DownloadOption option) {
  switch (option) {
    case DownloadOption::kCompress:
      return "Check开启数据压缩";
    case DownloadOption::kRestartAfter:
      return "Check下载后重启";
    case DownloadOption::kVerify:
      break;
  }
  return "Check下载后校验";
}

}  // namespace

// ---- progress bar ----

ProgressPicture::ProgressPicture(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(24);
  // paintEvent fills the whole rect first, so Qt need not clear the background.
  setAttribute(Qt::WA_OpaquePaintEvent);
  Clear();
}

void ProgressPicture::Clear() {
  // The pixmap is at least 1×1, since the widget can have zero size before it is laid out.
  canvas_ = QPixmap(std::max(1, width()), std::max(1, height()));
  canvas_.fill(Qt::white);
  lastDrawn_ = 0;
  update();
}

void ProgressPicture::DrawTo(int end) {
  // An end at or before the mark only moves the mark back, without erasing. For example, with
  // lastDrawn_ 40, end 10 sets the mark to 10, and the next DrawTo(30) draws 10..30 over the old
  // green.
  if (end <= lastDrawn_) {
    lastDrawn_ = end;
    return;
  }
  QPainter painter(&canvas_);
  painter.setPen(QPen(QColor(0, 255, 0), 2));
  // Lines run from lastDrawn_ to end inclusive, 2 px wide and 500 px tall, so any bar height is
  // covered; the column at lastDrawn_ is drawn again on each step.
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
  // The new pixmap takes the new size even when it is smaller, so shrinking crops the drawn part.
  painter.drawPixmap(0, 0, canvas_);
  painter.end();
  canvas_ = bigger;
}

// ---- download window ----

DownloadWindow::DownloadWindow(Console& console, DeviceTransfers& transfers, MainWindow& mainWindow)
    : console_(console), transfers_(transfers), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("Form下载上传"));
  auto* checks = new QHBoxLayout;
  for (std::size_t i = 0; i < kDownloadOptions.size(); ++i) {
    const DownloadOption option = kDownloadOptions[i];
    // Each box's caption is the option's set.ini key, and its object name comes from
    // OptionControl. options_ keeps the boxes in kDownloadOptions order, which ShowOptions relies
    // on.
    auto* box = Named(new QCheckBox(Q(DownloadOptionKey(option)), this), OptionControl(option));
    connect(box, &QCheckBox::clicked, this, [this, option](bool on) { OptionClicked(option, on); });
    options_[i] = box;
    checks->addWidget(box);
  }
  // options_.back() is the verify box, the last entry in kDownloadOptions.
  options_.back()->setToolTip(Q("下载后从设备读回参数并与发送的比较，约多用一次上传的时间"));
  downloadButton_ = Named(new QPushButton(Q("下载"), this), "Command下载");
  progress_ = Named(new ProgressPicture(this), "Picture进度");
  stepLabel_ = Named(new QLabel(this), "Label显示");
  compressionLabel_ = Named(new QLabel(this), "Label数据压缩");
  downloadButton_->setMinimumSize(120, 40);

  auto* layout = new QVBoxLayout(this);
  checks->addStretch();
  checks->addWidget(downloadButton_);
  layout->addLayout(checks);
  layout->addWidget(stepLabel_);
  layout->addWidget(progress_);
  layout->addWidget(compressionLabel_);
  layout->addStretch();

  // The button does not start the download itself; it only raises the console's pendingDownload.
  connect(downloadButton_, &QPushButton::clicked, this, [this] { console_.pendingDownload.Raise(); });
}

void DownloadWindow::Open() {
  stepLabel_->clear();
  progress_->Clear();
  ShowOptions();
  mainWindow_.ShowInMainWindow(this);
}

void DownloadWindow::ShowOptions() {
  for (std::size_t i = 0; i < kDownloadOptions.size(); ++i)
    options_[i]->setChecked(transfers_.Option(kDownloadOptions[i]));
}

DownloadView DownloadWindow::View() {
  DownloadView view;
  view.stepText = [this](const std::string& t) { stepLabel_->setText(Q(t)); };
  view.compressionText = [this](const std::string& t) { compressionLabel_->setText(Q(t)); };
  view.clearProgress = [this] { progress_->Clear(); };
  view.progressBar = [this](std::size_t total, std::size_t done) { DrawProgress(total, done); };
  view.buttonShown = [this](bool shown) { downloadButton_->setVisible(shown); };
  return view;
}

// SetOption's result is ignored; the box stays as clicked even when set.ini was not written.
void DownloadWindow::OptionClicked(DownloadOption option, bool on) { transfers_.SetOption(option, on); }

void DownloadWindow::DrawProgress(std::size_t total, std::size_t done) {
  // ProgressBarEnd scales to the current pixel width: width 300, total 2000 and done 500 give x =
  // 75.
  progress_->DrawTo(ProgressBarEnd(progress_->width(), total, done));
}

// ---- upgrade window ----

UpgradeWindow::UpgradeWindow(Console& console, DeviceTransfers& transfers, MainWindow& mainWindow)
    : console_(console), transfers_(transfers), mainWindow_(mainWindow) {
  setObjectName(QStringLiteral("Form升级"));
  setWindowTitle(Q("升级"));
  auto* upgradeButton = Named(new QPushButton(Q("升级程序"), this), "Command升级程序");
  auto* uploadButton = Named(new QPushButton(Q("上传参数"), this), "Command上传参数");
  auto* notesButton = Named(new QPushButton(Q("软件更新说明"), this), "Command软件更新说明");
  auto* infoLabel = Named(new QLabel(Q("信息框"), this), "Label1");
  info_ = Named(new QPlainTextEdit(this), "Text信息");
  info_->setReadOnly(true);
  auto* keyPanel = Named(new QGroupBox(Q("测试(按钮功能与墙板按键功能一样)"), this), "Frame1");

  auto* keys = new QGridLayout(keyPanel);
  const auto& table = TestKeys();
  for (int i = 0; i < kTestKeys; ++i) {
    auto* b = new QPushButton(Q(table[static_cast<std::size_t>(i)].caption), keyPanel);
    b->setObjectName(ui::ControlName("Command场景", i));
    // Six keys to a row: index 7 lands at row 1, column 1.
    keys->addWidget(b, i / 6, i % 6);
    connect(b, &QPushButton::clicked, this, [this, i] { KeyClicked(i); });
    keys_[static_cast<std::size_t>(i)] = b;
  }

  auto* layout = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  left->addWidget(upgradeButton);
  left->addWidget(uploadButton);
  left->addWidget(notesButton);
  left->addWidget(infoLabel);
  left->addWidget(info_, 1);
  layout->addLayout(left, 1);
  layout->addWidget(keyPanel, 1);

  connect(upgradeButton, &QPushButton::clicked, this, [this] { transfers_.PickFirmware(); });
  // The info box is cleared only when the upload actually starts, not when it is refused.
  connect(uploadButton, &QPushButton::clicked, this, [this] { transfers_.StartUpload([this] { info_->clear(); }); });
  connect(notesButton, &QPushButton::clicked, this, [this] { ShowUpdateNotes(); });
}

void UpgradeWindow::Open() {
  console_.activeEditor = ActiveEditor::kNone;
  info_->clear();
  // Keys 1..13 of the panel are the wall panel's scene keys.
  const WallPanelCaptions captions = ReadWallPanelCaptions(SceneRemarksFile(console_.programFolder));
  // Only keys 1..kWallPanelKeys are recaptioned; key 0 and any keys above keep their TestKeys
  // captions.
  for (int n = 1; n <= kWallPanelKeys; ++n)
    keys_[static_cast<std::size_t>(n)]->setText(Q(captions[static_cast<std::size_t>(n)]));
  mainWindow_.ShowInMainWindow(this);
}

InfoView UpgradeWindow::UpgradeView() {
  InfoView view;
  view.clear = [this] { info_->clear(); };
  view.line = [this](const std::string& t) { InfoLine(Q(t)); };
  view.append = [this](const std::string& t) { AppendInfo(Q(t)); };
  return view;
}

UploadView UpgradeWindow::UploadInfoView() {
  UploadView view;
  view.infoLine = [this](const std::string& t) { InfoLine(Q(t)); };
  view.infoAppend = [this](const std::string& t) { AppendInfo(Q(t)); };
  return view;
}

void UpgradeWindow::ShowUpdateNotes() {
  info_->clear();
  for (const std::string& line : VersionHistory()) InfoLine(Q(line));
  // A text to read from its beginning: it opens at the top.
  QTextCursor top = info_->textCursor();
  top.movePosition(QTextCursor::Start);
  info_->setTextCursor(top);
  info_->verticalScrollBar()->setValue(0);
}

void UpgradeWindow::KeyClicked(int index) {
  // An index outside the table is ignored before TestKeys is read.
  if (index < 0 || index >= kTestKeys) return;
  PressTestKey(console_, TestKeys()[static_cast<std::size_t>(index)].code);
}

void UpgradeWindow::InfoLine(const QString& text) { AppendInfo(text + QStringLiteral("\n")); }

void UpgradeWindow::AppendInfo(const QString& text) {
  QTextCursor cursor = info_->textCursor();
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(text);
  info_->setTextCursor(cursor);
  // Each append scrolls to the bottom, so the newest line stays in view; ShowUpdateNotes then
  // returns to the top after its last line.
  info_->verticalScrollBar()->setValue(info_->verticalScrollBar()->maximum());
}

}  // namespace v860
