// Form素材, its live side: the faders beside the value rows, the mouse wheel, the XY pad, the
// colour picker, 播放 with the DMX512 demo, the console relay and console learning. The rules
// are MaterialLiveSide's; every value is stored through the editor as value entry stores it.
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdlib>

#include "app/ui/main_window.h"
#include "app/ui/window_helpers.h"
#include "device/ui/live_output_owner.h"
#include "fixtures/ui/fixture_window.h"
#include "materials/ui/colour_picker.h"
#include "materials/ui/fader.h"
#include "materials/ui/material_window.h"
#include "materials/ui/xy_pad.h"

namespace v860 {

namespace {

using ui::Button;
using ui::Q;
using ui::RefreshGuard;

constexpr char kPlayTip[] = "点击可以在线演示素材效果";

}  // namespace

QWidget* MaterialWindow::BuildLive() {
  auto* frame = new QGroupBox(Q("在线"), this);
  frame->setObjectName(Q("Frame在线"));
  auto* layout = new QVBoxLayout(frame);
  relayBox_ = new QCheckBox(Q("接通控台"), frame);
  relayBox_->setObjectName(Q("Check接通控台"));
  learnButton_ = Button(frame, "Command开始记录", kCaptionStartRecording);
  auto* play = Button(frame, "Command播放", "播放");
  play->setToolTip(Q(kPlayTip));
  colourButton_ = Button(frame, "Command颜色生成", "色盘");
  layout->addWidget(relayBox_);
  layout->addWidget(learnButton_);
  layout->addWidget(play);
  layout->addWidget(colourButton_);
  xyPad_ = new XyPad(frame);
  layout->addWidget(xyPad_);
  layout->addStretch();

  connect(relayBox_, &QCheckBox::clicked, this, [this](bool on) {
    if (refreshing_ || !live_) return;
    live_->live.SetRelayBox(on);
    ShowLive();
  });
  connect(learnButton_, &QPushButton::clicked, this, [this] {
    if (!live_) return;
    live_->live.PressLearnButton();
    ShowLive();
  });
  connect(play, &QPushButton::clicked, this, [this] { OnPlayClicked(); });
  connect(colourButton_, &QPushButton::clicked, this, [this] { OpenColourPicker(); });
  xyPad_->onDoubleClicked = [this] { XyPadDoubleClicked(); };
  xyPad_->onMoved = [this](double x, double y) { XyPadMoved(x, y); };
  return frame;
}

void MaterialWindow::BuildFaders() {
  for (int c = 1; c <= kChannels; ++c) {
    QWidget* slot = faderSlots_[static_cast<std::size_t>(c)];
    auto* fader = new Fader(c, slot, Qt::Horizontal);
    slot->layout()->addWidget(fader);
    faders_[static_cast<std::size_t>(c)] = fader;
    // Fun推杆change: the fader's value goes into the value box, which stores it.
    fader->onValue = [this](int channel, int value) {
      ValueEntered(channel, value, model_.EnterValue(channel, value));
    };
    fader->onPaste = [this](int channel) {
      const int value = model_.ValueClipboard();
      ValueEntered(channel, value, model_.EnterValue(channel, value));
    };
    fader->onReleased = [this](int channel) {
      values_[channel]->setFocus();
      liveSide_.SetWheelTarget(channel);
    };
  }
}

void MaterialWindow::AttachLive(LiveOutputOwner* host) {
  live_ = host;
  if (!live_) return;
  live_->live.onRedraw = [this] {
    ShowLive();
    if (mainWindow_.LastShown() != this) return;
    // Learning starts on step 1 of an emptied material: the model's redraw would pull the
    // edited step back to 0 and the first console frame would land there.
    if (model_.EditedStep() > model_.StepCount())
      ShowStep();
    else
      ShowUnit(model_.EditedUnit());
  };
}

// ---- display

void MaterialWindow::ShowFader(int c) {
  if (Fader* f = faders_[static_cast<std::size_t>(c)]) f->SetValue(model_.ValueShown(c));
}

void MaterialWindow::ValueStored(int c) {
  ShowFader(c);
  RefreshLiveFrame();
}

void MaterialWindow::RefreshLiveFrame() {
  if (live_) live_->live.QueueEditedFrame();
}

void MaterialWindow::ShowLiveSide() {
  for (int c = 1; c <= model_.ChannelRows(); ++c) ShowFader(c);
  if (xyPad_ && xyPad_->IsOpen()) ShowXyPad();
  RefreshLiveFrame();
}

void MaterialWindow::ShowLive() {
  if (!live_ || !relayBox_) return;
  const LiveOutput& live = live_->live;
  model_.recording = live.Recording();
  RefreshGuard guard(refreshing_);
  if (relayBox_->isChecked() != live.RelayBox()) relayBox_->setChecked(live.RelayBox());
  learnButton_->setText(Q(live.LearnCaption()));
}

void MaterialWindow::ShowWritten(const std::vector<std::pair<int, int>>& writes) {
  {
    RefreshGuard guard(refreshing_);
    for (const auto& [c, v] : writes) {
      if (c < 1 || c > kChannels) continue;
      const QString text = QString::number(model_.ValueShown(c));
      if (values_[c]->text() != text) values_[c]->setText(text);
      ShowFader(c);
    }
  }
  if (!xyWriting_ && xyPad_->IsOpen()) ShowXyPad();
  RefreshLiveFrame();
}

// ---- wheel

bool MaterialWindow::LiveEvent(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::FocusIn && type != QEvent::Wheel) return false;
  int target = 0;
  QWidget* box = nullptr;
  if (watched == timeBox_) {
    target = MaterialLiveSide::kTimeBox;
    box = timeBox_;
  } else {
    // A fader's wheel belongs to its value box.
    for (int c = 1; c <= kChannels && target == 0; ++c)
      if (watched == values_[c] || (type == QEvent::Wheel && watched == faders_[c])) {
        target = c;
        box = values_[c];
      }
  }
  if (target == 0) return false;
  if (type == QEvent::FocusIn) {
    liveSide_.SetWheelTarget(target);
    return false;
  }
  // The wheel changes the box under the pointer only while that box has the focus (a click
  // on it, or the release of its fader); otherwise it scrolls the page.
  if (!box->hasFocus()) return false;
  liveSide_.SetWheelTarget(target);
  // One notch without keys or buttons acts; every other wheel message of the box is
  // swallowed, so it neither scrolls the page nor reaches the box.
  const auto* wheel = static_cast<QWheelEvent*>(event);
  const QPoint delta = wheel->angleDelta();
  if (!refreshing_ && delta.x() == 0 && std::abs(delta.y()) == 120 && wheel->modifiers() == Qt::NoModifier &&
      wheel->buttons() == Qt::NoButton)
    WheelTurned(delta.y() > 0);
  event->accept();
  return true;
}

void MaterialWindow::WheelTurned(bool up) {
  // A whole value from the wheel ends the typed entry; a new one begins with it.
  const int target = liveSide_.TurnWheel(up);
  if (target == MaterialLiveSide::kTimeBox) {
    TimeEntered(model_.StepTimeShown(), true);
  } else if (target != 0) {
    ValueEntered(target, model_.ValueShown(target), true);
  }
}

// ---- XY pad

void MaterialWindow::ShowXyPad() {
  if (!xyPad_->IsOpen()) {
    xy_ = {};
    xyPad_->Clear();
    return;
  }
  xy_ = liveSide_.XyPadChannels();
  if (!xy_.Both()) {
    xyPad_->Clear();
    return;
  }
  const int x = model_.ValueShown(xy_.x), y = model_.ValueShown(xy_.y);
  xyPad_->Draw(x, y, XyMarkerForValue(x, xyPad_->ExtentX()), XyMarkerForValue(y, xyPad_->ExtentY()));
}

void MaterialWindow::XyPadDoubleClicked() {
  if (xyPad_->IsOpen()) {
    xyPad_->SetOpen(false);
    xy_ = {};
    return;
  }
  xyPad_->SetOpen(true);
  ShowXyPad();
}

void MaterialWindow::XyPadMoved(double x, double y) {
  ShowXyPad();
  // A closed pad is only the handle for opening it.
  if (!xyPad_->Held() || !xyPad_->IsOpen() || !xy_.Both()) return;
  const int xValue = XyValueForPointer(x, xyPad_->ExtentX());
  const int yValue = XyValueForPointer(y, xyPad_->ExtentY());
  xyPad_->Draw(xValue, yValue, x, y);
  RefreshGuard writing(xyWriting_);
  const std::vector<std::pair<int, int>> writes = liveSide_.DragXyPad(xValue, yValue);
  if (!writes.empty()) ShowWritten(writes);
}

void MaterialWindow::XyValueChanged(int c) {
  if (xyWriting_ || !xyPad_ || !xyPad_->IsOpen()) return;
  if (liveSide_.MovesXyPad(c)) ShowXyPad();
}

// ---- colour picker

void MaterialWindow::OpenColourPicker() {
  if (!picker_) {
    picker_ = new ColourPickerWindow(this);
    picker_->setWindowFlag(Qt::Tool);
    picker_->onPicked = [this](Rgb colour) { ColourPicked(colour); };
  }
  if (!picker_->isVisible()) {
    picker_->adjustSize();
    ui::PlaceBeside(picker_, colourButton_);
  }
  picker_->show();
  picker_->raise();
}

void MaterialWindow::ColourPicked(Rgb colour) {
  // The picker stays open beside the console; it writes only into the shown editor.
  if (mainWindow_.LastShown() != this || !model_.CanEdit()) return;
  colourButton_->setStyleSheet(ui::BackgroundStyle(colour));
  const std::vector<std::pair<int, int>> writes = liveSide_.PickColour(colour);
  if (!writes.empty()) ShowWritten(writes);
}

// ---- demo

void MaterialWindow::OnPlayClicked() {
  if (!live_ || !live_->demoWindow || !model_.CanEdit()) return;
  model_.SaveConstants();
  DmxDemoWindow* demo = live_->demoWindow.get();
  demo->onReturn = [this] {
    Open();
    ReturnFromDemo();
  };
  demo->Open();
}

void MaterialWindow::ReturnFromDemo() {
  model_.ReturnFromDemo();
  ShowStep();
}

}  // namespace v860
