// The one object that owns the console's state; windows and operations get it by reference.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/clock.h"
#include "app/key_value.h"
#include "app/scheduler.h"
#include "app/user_dialogs.h"
#include "history/history.h"
#include "link/link.h"
#include "link/link_connection.h"
#include "project/auto_backup.h"
#include "project/project.h"

namespace v860 {

inline constexpr char kSettingsVersion[] = "20161111";

// What the fixture and material editors have selected, shared by both.
struct EditorSelection {
  int fixture = 1;
  int material = 1;
  int step = 1;
  int unit = 1;
};

// Relays 1..12 kept on while testing (keys "n继电器常开"), element 0 is relay 1.
using KeptOnRelays = std::array<bool, 12>;

// Where the download menu command is: asked for (the operation may start), running, or idle.
enum class DownloadState { kIdle, kRequested, kRunning };

// Which editor drives the room's live frames; the numbers are the console's editor codes.
enum class ActiveEditor : int {
  kNone = 0,      // the main window or a window that sends nothing
  kMaterial = 1,  // the material editor (live output follows its edits)
  kDmxDemo = 2,   // the DMX512 demo runs
  kProgram = 10,  // the program editor (its demo may run)
};

class Console {
 public:
  Console(const Clock& clock, UserDialogs& dialogs, std::filesystem::path programFolder);

  // Start-up steps that need no window: settings check, caption, passwords, wall-panel
  // mapping. False when the settings file could not be written.
  bool StartUp();
  // Repairs set.ini when missing or of another version. False when it cannot be written.
  bool CheckSettingsFile();
  // Loads both passwords into the project; writes the default one when missing.
  bool LoadPasswords();

  std::string Setting(std::string_view key) const;
  bool SetSetting(std::string_view key, std::string_view value);
  std::filesystem::path SettingsFile() const { return programFolder / "set.ini"; }

  // " *" while the project has changes not saved.
  std::string Caption() const {
    return project.identity.versionText + connection.StatusText() + outputStatus + (history.Dirty() ? " *" : "");
  }
  bool CaptionConnected() const { return connection.Connected(); }
  LinkKind ActiveLink() const { return connection.Kind(); }

  // The kept-on relay flags are read from set.ini at start-up and held here; every live,
  // demo and relay frame takes them from memory.
  void ReadKeptOnRelays();
  // Stores relay n (1..12) in memory and in set.ini; false when set.ini cannot be written.
  bool SetKeptOnRelay(int relay, bool on);

  // Clear the link, queue the restart twice, show "not connected".
  void RestartController();
  // Tells every editor that the project was replaced (runs onProjectReplaced).
  void ProjectReplaced();
  // While a download, upload or firmware upgrade runs, a command that would replace or edit
  // the project is refused: says which transfer runs and returns true.
  bool RefusedDuringTransfer();
  // Tells every editor that the room settings others show, or the scene remarks file,
  // changed (runs onRoomSettingsChanged).
  void RoomSettingsChanged();
  // Brings the window that shows `place.record` up on it (after an undo or redo), through
  // the view registered for its kind; nothing when none is.
  void ShowRecord(const HistoryPlace& place);
  void SetRecordView(Touch::Kind kind, std::function<void(const HistoryPlace&)> show);

  const Clock& clock;
  UserDialogs& dialogs;
  std::filesystem::path programFolder;
  Project project;
  Link link{clock};
  Scheduler scheduler;
  EditorSelection selection;

  // Where else the room's frames go (the DMX output to OLA); empty when nowhere.
  std::string outputStatus;
  DownloadState downloadState = DownloadState::kIdle;
  ActiveEditor activeEditor = ActiveEditor::kNone;
  KeptOnRelays keptOnRelays{};
  // The link in use and whether the controller answered; the caption's status comes from it.
  LinkConnection connection{clock, link, scheduler, keptOnRelays};
  // set.ini, read once and kept while unchanged on disk.
  mutable KeyValueFile settingsFile{programFolder / "set.ini"};

  // The deferred commands ask for files and answers: their work must not run inside the
  // timer's slot, where a dialog's event loop would stop the timer and so every tier. The
  // window layer installs this to run the work right after the slot returns (still between
  // two ticks); unset, the work runs at once within the tier (tests, command line).
  std::function<void(std::function<void()> work)> runAfterTick;
  DeferredCommand pendingDownload;
  DeferredCommand pendingLoad;
  // A project file named on the command line: the next load reads it instead of asking.
  std::string fileToLoad;
  DeferredCommand pendingSave;
  // Period, counter and fingerprint of the automatic backup (project/project_files.h).
  AutoBackup autoBackup;

  // Windows register what they show of a restart (log lines, closing the port).
  std::vector<std::function<void()>> onRestart;
  // Called after the project was replaced (load, upload); each shown editor redraws from it.
  std::vector<std::function<void()>> onProjectReplaced;
  // Every commit, undo and redo, with the records it changed; a window that shows a record
  // redraws from here instead of polling the project.
  std::vector<std::function<void(const RecordChanges&)>> onRecordsChanged;
  // Called after the global settings editor changed what other editors show of it
  // (scene-independent time, fast beat) or rewrote the scene remarks file.
  std::vector<std::function<void()>> onRoomSettingsChanged;
  // Installed by the program editor: show program p (1..200) in its window, captioned with
  // `description` (the scene window's name of the program, "低音程序 - 5").
  std::function<void(int program, const std::string& description)> openProgramEditor;
  // Installed by the material editor: read a material file into the edited material and
  // show the editor. False when the file was refused (the user was told why).
  std::function<bool(const std::filesystem::path& file)> loadMaterialFromFile;
  // The work behind the deferred commands, installed by the parts that own it.
  std::function<void(DeferredCommand&)> startDownload;
  std::function<void()> loadProjectFile;
  // Installed by the device windows: what runs ("正在下载到设备", ...), empty when nothing does.
  std::function<std::string()> transferUnderWay;
  std::function<void()> saveProjectFile;
  // Every change the editors make to the project, for undo and redo.
  History history{project, clock};

 private:
  std::array<std::function<void(const HistoryPlace&)>, static_cast<std::size_t>(Touch::Kind::kProject) + 1>
      recordViews_;
};

}  // namespace v860
