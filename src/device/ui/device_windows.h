// The download window and the upgrade window (测试升级): thin views over DeviceTransfers.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <array>

#include "app/console.h"
#include "device/transfers.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace v860 {

class MainWindow;

// Green vertical lines drawn from the last drawn position to the bar end.
class ProgressPicture : public QWidget {
 public:
  explicit ProgressPicture(QWidget* parent);
  void Clear();
  // Draws up to x = end; nothing when end is not past the last drawn position.
  void DrawTo(int end);
  int LastDrawn() const { return lastDrawn_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPixmap canvas_;
  int lastDrawn_ = 0;
};

// The transfers both windows show, kept for the life of the console.
class DeviceTransfersOwner : public QObject {
 public:
  explicit DeviceTransfersOwner(Console& console) : transfers(console) {}
  DeviceTransfers transfers;
};

class DownloadWindow : public QWidget {
 public:
  DownloadWindow(Console& console, DeviceTransfers& transfers, MainWindow& mainWindow);

  DeviceTransfers& model() { return transfers_; }
  // The download starts: step text and bar emptied, the options shown, the window shown.
  void Open();
  // The options as the model holds them.
  void ShowOptions();
  // What the download shows here.
  DownloadView View();

 private:
  void OptionClicked(DownloadOption option, bool on);
  void DrawProgress(std::size_t total, std::size_t done);

  Console& console_;
  DeviceTransfers& transfers_;
  MainWindow& mainWindow_;
  std::array<QCheckBox*, kDownloadOptions.size()> options_{};
  QPushButton* downloadButton_ = nullptr;
  ProgressPicture* progress_ = nullptr;
  QLabel* stepLabel_ = nullptr;
  QLabel* compressionLabel_ = nullptr;
};

class UpgradeWindow : public QWidget {
 public:
  UpgradeWindow(Console& console, DeviceTransfers& transfers, MainWindow& mainWindow);

  DeviceTransfers& model() { return transfers_; }
  // 测试升级: no editor drives the room, the info box emptied, the wall-panel keys captioned
  // as the global settings name them, the window shown.
  void Open();
  // What the upgrade and the upload show in the info box.
  InfoView UpgradeView();
  UploadView UploadInfoView();

 private:
  void ShowUpdateNotes();
  void KeyClicked(int index);
  // The text and a line break.
  void InfoLine(const QString& text);
  void AppendInfo(const QString& text);

  Console& console_;
  DeviceTransfers& transfers_;
  MainWindow& mainWindow_;
  QPlainTextEdit* info_ = nullptr;
  std::array<QPushButton*, kTestKeys> keys_{};
};

}  // namespace v860
