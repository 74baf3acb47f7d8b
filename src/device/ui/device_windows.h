// The download window and the upgrade window: thin views over the device operations.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <array>
#include <functional>

#include "app/console.h"
#include "device/download.h"
#include "device/upgrade.h"
#include "device/upload.h"

namespace v860 {

class MainWindow;

// Picture进度: green vertical lines drawn from the last drawn position to the bar end.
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

class Form下载上传 : public QWidget {
 public:
  Form下载上传(Console& console, MainWindow& mainWindow);
  ~Form下载上传() override;

  // Settings file values onto the check boxes; a missing value leaves a box unchanged.
  void Form_Load();
  void Fun_Form下载上传_初始化();
  void Command下载_Click();
  void Fun_picture进度条(std::size_t total, std::size_t done);

  QCheckBox* Check开启数据压缩;
  QCheckBox* Check下载后重启;
  QCheckBox* Check下载后校验;
  QPushButton* Command下载;
  ProgressPicture* Picture进度;
  QLabel* Label显示;
  QLabel* Label数据压缩;

  Download download;

 private:
  Console& console_;
  MainWindow& mainWindow_;
};

class Form升级 : public QWidget {
 public:
  Form升级(Console& console, MainWindow& mainWindow);
  ~Form升级() override;

  // The menu entry 测试升级: active editor code 0, info box emptied, window shown.
  void Fun_进入界面();
  void Command升级程序_Click();
  void Command上传参数_Click();
  void Command软件更新说明_Click();
  void Command场景_Click(int index);
  // Fun_信息显示: the text and a line break.
  void Fun_信息显示(const QString& text);
  void AppendInfo(const QString& text);

  QPushButton* Command升级程序;
  QPushButton* Command上传参数;
  QPushButton* Command软件更新说明;
  QLabel* Label1;
  QPlainTextEdit* Text信息;
  QGroupBox* Frame1;
  std::array<QPushButton*, kTestKeys> Command场景{};

  // Captions of the global settings editor's wall-panel scene buttons 1..13, when that
  // editor installs it; an empty text keeps the key panel's own caption.
  std::function<QString(int)> wallPanelCaption;

  Upgrade upgrade;
  Upload upload;

 private:
  Console& console_;
  MainWindow& mainWindow_;
};

}  // namespace v860
