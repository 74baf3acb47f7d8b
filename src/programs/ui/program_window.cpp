/*
 * The program editor's window draws a ProgramEditor model and forwards every user action to it,
 * then redraws from what the model reports. While controls are refilled, RefreshGuard sets
 * refreshing_, and each handler returns early under it, so signals fired by the refill store
 * nothing. A song is analysed as a SongJob, shared between the window and a worker thread or run
 * in place. The scheduler polls that job on its 50 ms tier and redraws the song position on its
 * 200 ms tier while playing. Both scheduler callbacks reach the window only through a weak
 * pointer. SongSound plays the audio, and the positions it reports steer the model's song clock.
 */
#include "programs/ui/program_window.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/numbers.h"
#include "app/text.h"
#include "app/ui/main_window.h"
#include "app/ui/startup.h"
#include "app/ui/typed_key.h"
#include "app/ui/window_helpers.h"
#include "fixtures/ui/fixture_window.h"

namespace v860 {

namespace {

// Tip placed on the run-time box whenever the model refuses typed or finished run-time text.
constexpr char kRunTimeRefusedTip[] = "运行时间只能是0到250的整数";

using ui::BackgroundStyle;
using ui::Button;
using ui::ControlName;
using ui::Q;
using ui::RefreshGuard;
using ui::ShowChoice;

// A drop-down whose text can show any stored value, but that takes no typing.
QComboBox* ListOnlyCombo(QWidget* parent, const char* name) {
  auto* c = new QComboBox(parent);
  c->setObjectName(Q(name));
  // Editable only so SetComboText can show a value that is not among the items; NoInsert and the
  // read-only line edit stop the user from adding or typing one.
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->lineEdit()->setReadOnly(true);
  return c;
}

void AddNumbers(QComboBox* box, const std::vector<int>& values) {
  for (const int n : values) box->addItem(QString::number(n));
}

// The value at a list position, or nothing outside the list.
std::optional<int> ChoiceAt(const std::vector<int>& values, int index) {
  // A negative index also covers a combo box with no current item (-1); for values {1, 2, 5},
  // index 3 gives nothing.
  if (index < 0 || index >= static_cast<int>(values.size())) return std::nullopt;
  return values[static_cast<std::size_t>(index)];
}

void SetComboText(QComboBox* box, const QString& text) {
  // When text is no list item, findText gives -1 and only the edit text changes, which needs an
  // editable box; every box passed here is editable. Each setter runs only when the shown value
  // differs.
  const int index = box->findText(text);
  if (index >= 0 && box->currentIndex() != index) box->setCurrentIndex(index);
  if (box->currentText() != text) box->setEditText(text);
}

}  // namespace

ProgramWindow::ProgramWindow(Console& console, MainWindow& mainWindow)
    : console_(console),
      mainWindow_(mainWindow),
      model_(console),
      analyser_([](const std::filesystem::path& file, SongMode mode, const SongProgress& progress,
                   const std::atomic<bool>* cancel) { return AnalyseSongCached(file, mode, progress, cancel); }),
      alive_(std::make_shared<ProgramWindow*>(this)) {
  setObjectName(QStringLiteral("Form单个程序"));
  BuildControls();
  // The model calls back into the view for the back-jump caption, the step-count blink and the
  // song transport.
  model_.view.backJump = [this] { ShowBackJump(); };
  model_.view.blink = [this](std::optional<Rgb> colour) { PaintBlink(colour); };
  model_.view.song = [this] { ShowSong(); };
  const std::weak_ptr<ProgramWindow*> weak = alive_;
  // A running analysis is looked at on the 50 ms tier; the song's position on the 200 ms one.
  console_.scheduler.Add(
      Tier::k50ms,
      [weak] {
        if (auto self = weak.lock()) (*self)->PollAnalysis();
      },
      [weak] {
        const auto self = weak.lock();
        // Due only while a job exists; PollAnalysis drops job_ once the job is done, which stops
        // the polling.
        return self && (*self)->job_ ? kDueNow : kDueNever;
      });
  console_.scheduler.Add(
      Tier::k200ms,
      [weak] {
        if (auto self = weak.lock()) (*self)->ShowSong();
      },
      [weak] {
        const auto self = weak.lock();
        // The position is redrawn only while the model's song clock plays; ShowSong also pauses
        // the sound once it stops.
        return self && (*self)->model_.song().Playing() ? kDueNow : kDueNever;
      });
}

ProgramWindow::~ProgramWindow() {
  // The flag lets the analyser stop early. The join is needed because destroying a joinable
  // std::thread calls std::terminate.
  if (job_) job_->cancel = true;
  if (worker_.joinable()) worker_.join();
}

void ProgramWindow::SetSongAnalysis(SongAnalyser analyser, bool inPlace) {
  // Used from the next StartAnalysis on, since each run copies analyser_; with inPlace set,
  // StartAnalysis returns only after the analysis ends.
  analyser_ = std::move(analyser);
  analyseInPlace_ = inPlace;
}

// Adds the song button and the three-row transport at row r of grid and leaves r at the next free
// row, so the caller keeps placing controls below them.
void ProgramWindow::BuildSongControls(QWidget* page, QGridLayout* grid, int& r) {
  songButton_ = Button(page, "Command歌曲", "歌曲…");
  grid->addWidget(songButton_, r++, 2);
  // The transport: the song's name, play/pause, position, tempo, beats or bass hits.
  auto* transport = new QGridLayout;
  songName_ = new QLabel(Q("未选歌曲"), page);
  songName_->setObjectName(Q("Label歌曲"));
  songName_->setMinimumWidth(120);
  playButton_ = Button(page, "Command播放", "播放");
  songPosition_ = new QLabel(Q("0:00 / 0:00"), page);
  songPosition_->setObjectName(Q("Label歌曲位置"));
  songTempo_ = new QLabel(page);
  songTempo_->setObjectName(Q("Label速度"));
  songMode_ = new QComboBox(page);
  songMode_->setObjectName(Q("Combo节拍"));
  songMode_->addItems({Q("节拍"), Q("低音")});
  songProgress_ = new QProgressBar(page);
  songProgress_->setObjectName(Q("Progress分析"));
  songProgress_->setRange(0, 100);
  cancelAnalysis_ = Button(page, "Command取消分析", "取消");
  mute_ = new QCheckBox(Q("静音"), page);
  mute_->setObjectName(Q("Check静音"));
  transport->addWidget(songName_, 0, 0, 1, 2);
  transport->addWidget(mute_, 0, 2);
  transport->addWidget(playButton_, 1, 0);
  transport->addWidget(songPosition_, 1, 1);
  transport->addWidget(songTempo_, 1, 2);
  transport->addWidget(songMode_, 2, 0);
  transport->addWidget(songProgress_, 2, 1);
  transport->addWidget(cancelAnalysis_, 2, 2);
  grid->addLayout(transport, r++, 0, 1, 3);
  // The progress bar and the cancel button are shown only while an analysis runs; StartAnalysis
  // shows them and CancelAnalysis hides them.
  songProgress_->hide();
  cancelAnalysis_->hide();

  connect(songButton_, &QPushButton::clicked, this, [this] { OnSongClicked(); });
  connect(playButton_, &QPushButton::clicked, this, [this] {
    if (model_.song().Playing()) {
      model_.PauseSong();
    } else {
      model_.PlaySong();
      // The audio starts at the model's position, so what is heard and the beats start together;
      // when muted or without a device the model plays on its own clock.
      if (sound_.Active()) sound_.Play(model_.SongPosition());
    }
    ShowSong();
  });
  connect(mute_, &QCheckBox::toggled, this, [this](bool muted) {
    if (muted) {
      // Muting closes the player outright; unmuting reopens the file and resumes at the model's
      // position if the song is playing.
      sound_.Close();
    } else {
      OpenSound();
      if (sound_.Active() && model_.song().Playing()) sound_.Play(model_.SongPosition());
    }
  });
  // The beats follow what is heard; a player that gives up leaves the song to the clock.
  sound_.onPosition = [this](std::int64_t ms) {
    // Positions are passed on only while the model plays, so a paused song is not moved by late
    // reports.
    if (model_.song().Playing()) model_.FollowSong(ms);
  };
  connect(songMode_, &QComboBox::activated, this, [this](int index) {
    // Index 1 of the mode box maps to kBassHits and any other index to kBeats; with no song chosen
    // yet a mode change does nothing.
    if (!songFile_.empty()) StartAnalysis(songFile_, index == 1 ? SongMode::kBassHits : SongMode::kBeats);
  });
  connect(cancelAnalysis_, &QPushButton::clicked, this, [this] { CancelAnalysis(); });
  ShowSong();
}

void ProgramWindow::OnSongClicked() {
  if (!SongAnalysisAvailable()) {
    console_.dialogs.Inform(kSongUnavailable);
    return;
  }
  // The dialog starts in the folder of the current song, or in an empty directory string when
  // there is none.
  const auto chosen = console_.dialogs.OpenFile("歌曲", "歌曲(*.wav *.flac *.ogg *.mp3)",
                                                songFile_.empty() ? std::string() : songFile_.parent_path().string());
  // A cancelled dialog or an empty path leaves the song and any running analysis as they are.
  if (!chosen || chosen->empty()) return;
  // The chosen string's bytes are taken as UTF-8 when they are turned into a path.
  StartAnalysis(std::filesystem::path(std::u8string(chosen->begin(), chosen->end())),
                songMode_->currentIndex() == 1 ? SongMode::kBassHits : SongMode::kBeats);
}

void ProgramWindow::StartAnalysis(const std::filesystem::path& file, SongMode mode) {
  // Stops and joins any earlier job first; assigning a new thread to a still-joinable worker_
  // would call std::terminate.
  CancelAnalysis();
  auto job = std::make_shared<SongJob>();
  job->file = file;
  job->mode = mode;
  job_ = job;
  songProgress_->setValue(0);
  songProgress_->show();
  cancelAnalysis_->show();
  songButton_->setEnabled(false);
  // The run captures the job and a copy of the analyser, not the window, so the worker touches
  // only the shared job; progress arrives through the atomic percent.
  const auto run = [job, analyser = analyser_] {
    job->result = analyser(
        job->file, job->mode, [job](int percent) { job->percent = percent; }, &job->cancel);
    // done is set after result is written, so a poll that sees done also sees the result.
    job->done = true;
  };
  // In place the job is already done on return; the next 50 ms poll finishes it as usual.
  if (analyseInPlace_)
    run();
  else
    worker_ = std::thread(run);
}

void ProgramWindow::CancelAnalysis() {
  if (job_) job_->cancel = true;
  // Waits for the worker to return before job_ is dropped and the controls are reset.
  if (worker_.joinable()) worker_.join();
  job_.reset();
  songProgress_->hide();
  cancelAnalysis_->hide();
  songButton_->setEnabled(true);
}

void ProgramWindow::PollAnalysis() {
  if (!job_) return;
  // Progress is copied on every poll, so the bar moves even before the job finishes.
  songProgress_->setValue(job_->percent);
  if (!job_->done) return;
  if (worker_.joinable()) worker_.join();
  // Moving job_ out first makes the following CancelAnalysis flag no job and only reset the
  // controls; the worker was joined just before.
  const std::shared_ptr<SongJob> job = std::move(job_);
  CancelAnalysis();
  // No beats means the analysis failed or was cancelled; the error and file name are shown except
  // for a cancel.
  if (!job->result.beats) {
    // A refused file changes nothing: the song before it stays.
    if (job->result.error != kSongCancelled) {
      const std::u8string name = job->file.filename().u8string();
      console_.dialogs.Inform(job->result.error + "：" + std::string(name.begin(), name.end()));
    }
    ShowSong();
    return;
  }
  // songFile_ changes only on a successful analysis, and it is what mode changes and OpenSound
  // use.
  songFile_ = job->file;
  const std::u8string name = job->file.filename().u8string();
  model_.LoadSong(std::move(*job->result.beats), Utf16(std::string(name.begin(), name.end())));
  // OpenSound comes after LoadSong because it opens the player only once the model has a song
  // loaded.
  OpenSound();
  {
    // The mode box shows the mode this song was analysed in, set under the guard.
    RefreshGuard guard(refreshing_);
    songMode_->setCurrentIndex(job->mode == SongMode::kBassHits ? 1 : 0);
  }
  ShowSong();
}

void ProgramWindow::OpenSound() {
  sound_.Close();
  // Stays closed when muted, before any song is loaded, or with no file; Play and Pause then do
  // nothing.
  if (!mute_->isChecked() && model_.song().Loaded() && !songFile_.empty()) sound_.Open(songFile_);
}

void ProgramWindow::ShowSong() {
  const SongClock& song = model_.song();
  // Paused or ended by the model (the bass simulation, the end, the editor left).
  if (!song.Playing() && sound_.Active()) sound_.Pause();
  const bool loaded = song.Loaded();
  const QString name = loaded ? Q(model_.SongName()) : Q("未选歌曲");
  // Each caption is set only when its text changes, since this also runs every 200 ms while
  // playing.
  if (songName_->text() != name) songName_->setText(name);
  playButton_->setEnabled(loaded);
  const QString play = Q(song.Playing() ? "暂停" : "播放");
  if (playButton_->text() != play) playButton_->setText(play);
  // Without a song the same format is shown with the model's position and the clock's length.
  const QString position = Q(SongTimeText(model_.SongPosition()) + " / " + SongTimeText(song.Beats().lengthMs));
  if (songPosition_->text() != position) songPosition_->setText(position);
  const QString tempo = loaded ? Q(TempoText(song.Beats().tempo)) : QString();
  if (songTempo_->text() != tempo) songTempo_->setText(tempo);
  // The bass-simulation box follows the model; the guard keeps its handler from storing this.
  RefreshGuard guard(refreshing_);
  if (bassSimulation_->isChecked() != model_.BassSimulation()) bassSimulation_->setChecked(model_.BassSimulation());
}

void ProgramWindow::BuildControls() {
  auto* page = new QWidget;
  page->setMinimumSize(1000, 600);
  // The page sits in a scroll area, so the window can be smaller than the page's minimum size.
  ui::ScrollPage(this, page);

  auto* top = new QVBoxLayout(page);
  description_ = new QLabel(page);
  description_->setObjectName(Q("Label程序描述"));
  QFont bigger = description_->font();
  bigger.setPointSize(bigger.pointSize() + 3);
  bigger.setBold(true);
  description_->setFont(bigger);
  top->addWidget(description_);

  auto* body = new QHBoxLayout;
  top->addLayout(body, 1);

  // Fixture buttons with their step and global counters, two columns of ten.
  auto* fixtures = new QGridLayout;
  fixtures->setVerticalSpacing(2);
  // The fixture arrays are indexed 1 to kFixtures, and slot 0 is never set.
  for (int i = 1; i <= kFixtures; ++i) {
    auto* b = new QPushButton(page);
    b->setObjectName(ControlName("Command灯具", i));
    b->setMinimumWidth(96);
    auto* k = new QPushButton(QStringLiteral("0"), page);
    k->setObjectName(ControlName("Command单步素材数量", i));
    k->setFixedWidth(32);
    auto* g = new QPushButton(QStringLiteral("0"), page);
    g->setObjectName(ControlName("Command全局素材数量", i));
    g->setFixedWidth(32);
    // Each group of ten fixtures takes three grid columns (button, step count, global count);
    // fixture 13 goes to row 2, column 3.
    const int row = (i - 1) % 10, column = ((i - 1) / 10) * 3;
    fixtures->addWidget(b, row, column);
    fixtures->addWidget(k, row, column + 1);
    fixtures->addWidget(g, row, column + 2);
    connect(b, &QPushButton::clicked, this, [this, i] {
      // Button clicks during a refill are ignored; a real click selects that fixture and redraws
      // its lists and step.
      if (!refreshing_) OnFixtureClicked(i);
    });
    fixtureButtons_[i] = b;
    stepCounters_[i] = k;
    globalCounters_[i] = g;
  }
  auto* left = new QVBoxLayout;
  left->addLayout(fixtures);
  left->addStretch();
  body->addLayout(left);

  // The two material lists.
  const auto list = [&](const char* name, const char* heading) {
    auto* column = new QVBoxLayout;
    column->addWidget(new QLabel(Q(heading), page));
    auto* l = new QListWidget(page);
    l->setObjectName(Q(name));
    // Both lists get the same material lines; only their selected rows differ, one for this step
    // and one for global.
    l->setSelectionMode(QAbstractItemView::MultiSelection);
    l->setMinimumWidth(170);
    column->addWidget(l, 1);
    body->addLayout(column, 1);
    return l;
  };
  stepList_ = list("List单步素材", "此步运行(最多5个)");
  globalList_ = list("List全局素材", "全局运行(最多5个)");
  // itemSelectionChanged also fires on programmatic selection, which is why ListClicked checks
  // refreshing_.
  connect(stepList_, &QListWidget::itemSelectionChanged, this, [this] { ListClicked(false); });
  connect(globalList_, &QListWidget::itemSelectionChanged, this, [this] { ListClicked(true); });

  // Steps, run time, back jump and the program buttons.
  auto* right = new QGridLayout;
  // r is the current grid row; each r++ closes one row.
  int r = 0;
  stepBox_ = ListOnlyCombo(page, "Combo当前步");
  auto* previous = Button(page, "Command上一步", "<");
  auto* next = Button(page, "Command下一步", ">");
  previous->setFixedWidth(36);
  next->setFixedWidth(36);
  auto* navigation = new QHBoxLayout;
  navigation->addWidget(previous);
  navigation->addWidget(stepBox_, 1);
  navigation->addWidget(next);
  right->addLayout(navigation, r, 0, 1, 2);
  stepCount_ = new QLabel(QString::fromUtf8(StepCountText(0)), page);
  stepCount_->setObjectName(Q("Label总步数"));
  stepCount_->setAutoFillBackground(true);
  right->addWidget(stepCount_, r++, 2);

  auto* add = Button(page, "Command加一步", "加一步");
  auto* copyNext = Button(page, "Command复制到下一步", "复制到下一步");
  auto* remove = Button(page, "Command删除一步", "删除一步");
  right->addWidget(add, r, 0);
  right->addWidget(copyNext, r, 1);
  right->addWidget(remove, r++, 2);

  auto* copy = Button(page, "Command复制", "复制");
  auto* paste = Button(page, "Command粘贴", "粘贴");
  pasteCount_ = new QComboBox(page);
  pasteCount_->setObjectName(Q("Combo复制步数"));
  AddNumbers(pasteCount_, PasteCountChoices());
  right->addWidget(copy, r, 0);
  right->addWidget(paste, r, 1);
  right->addWidget(pasteCount_, r++, 2);

  right->addWidget(new QLabel(Q("运行时间"), page), r, 0);
  runTime_ = new QComboBox(page);
  runTime_->setObjectName(Q("Combo运行时间"));
  runTime_->setEditable(true);
  runTime_->setInsertPolicy(QComboBox::NoInsert);
  AddNumbers(runTime_, RunTimeChoices());
  // If kShownRunTime is not among the choices, findText gives -1 and the box starts with no
  // current item.
  runTime_->setCurrentIndex(runTime_->findText(QString::number(kShownRunTime)));
  runTime_->setToolTip(Q("按A可以将当前值覆盖到所有步"));
  // The drop-down takes the keys and the focus of its text field: the filter sits on it.
  runTime_->installEventFilter(this);
  right->addWidget(runTime_, r, 1);
  runTimeLabel_ = new QLabel(Q("0.1秒"), page);
  runTimeLabel_->setObjectName(Q("Label运行时间"));
  right->addWidget(runTimeLabel_, r++, 2);

  right->addWidget(new QLabel(Q("倒退"), page), r, 0);
  backCount_ = ListOnlyCombo(page, "Combo倒退");
  AddNumbers(backCount_, BackCountChoices());
  right->addWidget(backCount_, r, 1);
  backJump_ = new QLabel(page);
  backJump_->setObjectName(Q("Label倒退到第几步"));
  backJump_->setAlignment(Qt::AlignCenter);
  // The back-jump caption spans the back-count and repeat-count rows.
  right->addWidget(backJump_, r, 2, 2, 1);
  ++r;
  right->addWidget(new QLabel(Q("重复次数"), page), r, 0);
  repeatCount_ = ListOnlyCombo(page, "Combo重复次数");
  AddNumbers(repeatCount_, RepeatCountChoices());
  right->addWidget(repeatCount_, r++, 1);

  bassStep_ = new QCheckBox(Q("低音步进"), page);
  bassStep_->setObjectName(Q("Check低音步进"));
  bassSimulation_ = new QCheckBox(Q("模拟0.5秒低音"), page);
  bassSimulation_->setObjectName(Q("Check模拟低音"));
  right->addWidget(bassStep_, r, 0);
  right->addWidget(bassSimulation_, r, 1);
  // The song controls take the next two rows and advance r past them.
  BuildSongControls(page, right, r);

  auto* load = Button(page, "Command读取程序", "读取程序");
  auto* save = Button(page, "Command保存程序", "保存程序");
  auto* deleteProgram = Button(page, "Command删除程序", "删除程序");
  right->addWidget(load, r, 0);
  right->addWidget(save, r, 1);
  right->addWidget(deleteProgram, r++, 2);
  auto* back = Button(page, "Command返回", "返回");
  right->addWidget(back, r++, 0, 1, 3);
  right->setRowStretch(r, 1);
  body->addLayout(right);

  connect(previous, &QPushButton::clicked, this, [this] { OnPreviousClicked(); });
  connect(next, &QPushButton::clicked, this, [this] {
    model_.NextStep();
    ShowCurrentStep(false);
  });
  connect(stepBox_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_) return;
    // Box items are 0-based and steps 1-based, so index 0 goes to step 1. The step list is kept
    // because the set of steps did not change.
    model_.GoToStep(index + 1);
    ShowCurrentStep(true);
  });
  connect(add, &QPushButton::clicked, this, [this] {
    model_.AddStep(false);
    ShowCurrentStep(false);
  });
  connect(copyNext, &QPushButton::clicked, this, [this] {
    model_.AddStep(true);
    ShowCurrentStep(false);
  });
  connect(remove, &QPushButton::clicked, this, [this] {
    // With no steps there is nothing to delete and nothing is redrawn.
    if (model_.StepCount() == 0) return;
    model_.DeleteStep();
    ShowCurrentStep(false);
  });
  connect(copy, &QPushButton::clicked, this, [this] { model_.Copy(); });
  connect(paste, &QPushButton::clicked, this, [this] {
    const auto count = ChoiceAt(PasteCountChoices(), pasteCount_->currentIndex());
    if (!count) return;
    if (const auto n = model_.Paste(*count)) {
      // The box is set to the count the model reports pasting; a count not in the list leaves it
      // with no current item.
      pasteCount_->setCurrentIndex(pasteCount_->findText(QString::number(*n)));
      ShowCurrentStep(false);
    }
  });
  connect(runTime_, &QComboBox::activated, this, [this](int index) {
    const auto tenths = ChoiceAt(RunTimeChoices(), index);
    if (refreshing_ || !tenths) return;
    // Reading the choice before the refreshing_ check only gets a value; nothing is stored during
    // a refill.
    model_.ChooseRunTime(*tenths);
    ShowTime();
    // Choosing from the list clears any refused mark left by earlier typing.
    ui::MarkRefused(runTime_, false, {});
    // A value chosen from the list is stored: typing after it is a new entry.
    if (runTime_->hasFocus()) model_.BeginRunTimeEntry();
  });
  connect(runTime_->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
    if (refreshing_) return;
    // textEdited fires only for user typing, not for setEditText, so programmatic refills never
    // reach the model here.
    const bool taken = model_.TypeRunTime(text.toStdString());
    ui::MarkRefused(runTime_, !taken, Q(kRunTimeRefusedTip));
    // The caption tells the time in the box: none for a refused text.
    if (taken)
      ShowTime();
    else
      runTimeLabel_->clear();
  });
  connect(backCount_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_) return;
    // Back and repeat counts are passed as list indices; the model turns them into values, and the
    // caption is redrawn.
    model_.ChooseBackCount(index);
    ShowBackJump();
  });
  connect(repeatCount_, &QComboBox::activated, this, [this](int index) {
    if (refreshing_) return;
    model_.ChooseRepeatCount(index);
    ShowBackJump();
  });
  connect(bassStep_, &QCheckBox::clicked, this, [this](bool on) {
    if (!refreshing_) model_.SetBassStep(on);
  });
  connect(bassSimulation_, &QCheckBox::clicked, this, [this](bool on) {
    if (refreshing_) return;
    model_.SetBassSimulation(on);
    // The simulation can stop or start the song, so the transport is redrawn.
    ShowSong();
  });
  connect(load, &QPushButton::clicked, this, [this] {
    // Load and delete redraw only when the model reports a change.
    if (model_.LoadFile()) ShowCurrentStep(false);
  });
  connect(save, &QPushButton::clicked, this, [this] { model_.SaveFile(); });
  connect(deleteProgram, &QPushButton::clicked, this, [this] {
    if (model_.DeleteProgram()) ShowCurrentStep(false);
  });
  connect(back, &QPushButton::clicked, this, [this] {
    // Back triggers the main window's scenes menu action when one is found; otherwise nothing
    // happens.
    if (QAction* scenes = mainWindow_.MenuAction(Q("场景"))) scenes->trigger();
  });
}

void ProgramWindow::Open(int program, const Text& description) {
  // Program numbers outside 0 to kPrograms are ignored before the window is shown.
  if (program < 0 || program > kPrograms) return;
  // The window is shown first, then the model opens the program, then everything is drawn from it.
  mainWindow_.ShowInMainWindow(this);
  model_.Open(program, description);
  ShowEntered();
}

void ProgramWindow::ShowEntered() {
  {
    RefreshGuard guard(refreshing_);
    bassSimulation_->setChecked(model_.BassSimulation());
  }
  description_->setText(Q(model_.Description()));
  bassStep_->setVisible(model_.BassStepShown());
  ShowSong();
  // Reselecting the model's current fixture fills both lists and the step, as a click would.
  OnFixtureClicked(model_.CurrentFixture());
}

void ProgramWindow::OnFixtureClicked(int fixture) {
  model_.SelectFixture(fixture);
  // The lists are filled before the step is shown so that SelectRows finds the rows to select.
  ShowMaterialLists();
  ShowCurrentStep(false);
}

void ProgramWindow::OnPreviousClicked() {
  model_.PreviousStep();
  ShowCurrentStep(false);
}

void ProgramWindow::ShowMaterialLists() {
  // Clearing and refilling the lists fires selection signals, which the guard turns away.
  RefreshGuard guard(refreshing_);
  const std::vector<Text> lines = model_.MaterialLines();
  for (QListWidget* l : {stepList_, globalList_}) {
    l->clear();
    for (const Text& line : lines) l->addItem(Q(line));
  }
}

void ProgramWindow::SelectRows(QListWidget* list, const std::vector<int>& rows) {
  RefreshGuard guard(refreshing_);
  list->clearSelection();
  for (const int row : rows)
    if (QListWidgetItem* item = list->item(row)) item->setSelected(true);
}

void ProgramWindow::ShowCurrentStep(bool keepStepList) {
  // ProjectReplaced calls ShowStep directly, skipping this PrepareShow call.
  model_.PrepareShow();
  ShowStep(keepStepList);
}

void ProgramWindow::ShowStep(bool keepStepList) {
  {
    RefreshGuard guard(refreshing_);
    // keepStepList keeps the existing step items, for when the user has just picked one of them.
    if (!keepStepList) {
      stepBox_->clear();
      for (int s = 1; s <= model_.StepCount(); ++s) stepBox_->addItem(QString::number(s));
    }
    SetComboText(stepBox_, Q(model_.StepBoxText()));
    SetComboText(runTime_, QString::number(model_.RunTime()));
    ui::MarkRefused(runTime_, false, {});
    SetComboText(backCount_, QString::number(model_.BackCount()));
    SetComboText(repeatCount_, QString::number(model_.RepeatCount()));
    SelectRows(stepList_, model_.SelectedRows(false));
    SelectRows(globalList_, model_.SelectedRows(true));
    bassStep_->setChecked(model_.program().bassStep != 0);
    stepCount_->setText(Q(StepCountText(model_.StepCount())));
    // Fixture buttons are redrawn inside the guard too, since their setters run during the refill.
    ShowFixtureButtons();
  }
  // Time and back jump are drawn after the guard, from the values just put in the boxes.
  ShowTime();
  ShowBackJump();
}

void ProgramWindow::ShowFixtureButtons() {
  for (int i = 1; i <= kFixtures; ++i) {
    const ProgramFixtureButton b = model_.FixtureButton(i);
    QPushButton* fixture = fixtureButtons_[i];
    fixture->setVisible(b.shown);
    stepCounters_[i]->setVisible(b.shown);
    globalCounters_[i]->setVisible(b.shown);
    // Caption and font are set only on change; style sheets are set every time.
    if (fixture->text() != Q(b.caption)) fixture->setText(Q(b.caption));
    QFont font = fixture->font();
    if (font.bold() != b.bold) {
      font.setBold(b.bold);
      fixture->setFont(font);
    }
    fixture->setStyleSheet(BackgroundStyle(b.fixtureColour));
    stepCounters_[i]->setText(QString::number(b.stepMaterials));
    stepCounters_[i]->setStyleSheet(BackgroundStyle(b.stepColour));
    globalCounters_[i]->setText(QString::number(b.globalMaterials));
    globalCounters_[i]->setStyleSheet(BackgroundStyle(b.globalColour));
  }
}

void ProgramWindow::ShowTime() { runTimeLabel_->setText(Q(TenthsSeconds(model_.RunTime()))); }

void ProgramWindow::ShowBackJump() {
  QString text = Q(model_.BackJumpLabel());
  // Line breaks are turned from CRLF into LF before the caption is shown.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (backJump_->text() != text) backJump_->setText(text);
}

void ProgramWindow::ListClicked(bool global) {
  if (refreshing_) return;
  QListWidget* list = global ? globalList_ : stepList_;
  std::vector<int> rows;
  for (int row = 0; row < list->count(); ++row)
    if (list->item(row)->isSelected()) rows.push_back(row);
  // When the model refuses the new selection, the list goes back to the rows the model holds; the
  // fixture counters are redrawn either way.
  if (!model_.SelectMaterials(global, rows)) SelectRows(list, model_.SelectedRows(global));
  ShowFixtureButtons();
}

void ProgramWindow::FinishRunTimeEntry() {
  // The model takes or refuses the box's text; either way the box and caption then show the run
  // time it holds.
  const bool taken = model_.FinishRunTimeEntry(runTime_->currentText().toStdString());
  {
    RefreshGuard guard(refreshing_);
    SetComboText(runTime_, QString::number(model_.RunTime()));
    ShowTime();
  }
  // A refused entry: the run time from before it is stored and shown, the box stays marked.
  ui::MarkRefused(runTime_, !taken, Q(kRunTimeRefusedTip));
}

void ProgramWindow::PaintBlink(std::optional<Rgb> colour) {
  const QString style = BackgroundStyle(colour);
  // No colour gives the style BackgroundStyle makes for nothing; it is set only on change, since
  // blinking repaints often.
  if (stepCount_->styleSheet() != style) stepCount_->setStyleSheet(style);
}

void ProgramWindow::ProjectReplaced() {
  // Only redraws when this window is the one last shown in the main window.
  if (mainWindow_.LastShown() != this) return;
  // A redraw of the program as read: nothing is stored until the installer acts.
  model_.ProjectReplaced();
  {
    RefreshGuard guard(refreshing_);
    bassSimulation_->setChecked(model_.BassSimulation());
  }
  description_->setText(Q(model_.Description()));
  bassStep_->setVisible(model_.BassStepShown());
  ShowMaterialLists();
  // ShowStep, not ShowCurrentStep, so PrepareShow stores nothing during this redraw.
  ShowStep(false);
}

bool ProgramWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only the run-time box is filtered; every other object goes to the base handler.
  if (watched != runTime_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::FocusIn:
      // Gaining focus starts an entry, which FinishRunTimeEntry later takes or refuses.
      model_.BeginRunTimeEntry();
      break;
    case QEvent::FocusOut:
      // The list popping up is still the same entry.
      if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) FinishRunTimeEntry();
      break;
    case QEvent::KeyPress:
      // The key handler's result decides whether the combo box ever sees the key.
      return RunTimeKeyPressed(static_cast<QKeyEvent*>(event));
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

bool ProgramWindow::RunTimeKeyPressed(const QKeyEvent* key) {
  // Return and Enter both map to '\r'; other keys go by the character they type.
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  switch (RunTimeKeyAction(enter ? U'\r' : ui::TypedCharacter(key))) {
    case RunTimeKey::kPass:
      // kPass lets the box handle the key; kDrop swallows it without finishing the entry.
      return false;
    case RunTimeKey::kDrop:
      return true;
    case RunTimeKey::kToAllSteps:
      // The box's text is given to every step, then finished below like any other entry.
      model_.RunTimeToAllSteps(runTime_->currentText().toStdString());
      break;
    case RunTimeKey::kFinishEntry:
      break;
  }
  // What the box shows is taken (or refused) now; a new entry begins.
  FinishRunTimeEntry();
  model_.BeginRunTimeEntry();
  return true;
}

ProgramWindow* FindProgramWindow(ConsoleApp& app) { return FindOwned<ProgramWindow>(app); }

}  // namespace v860
