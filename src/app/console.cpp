/*
 * Sets up the console's wiring and keeps its settings in set.ini. The constructor sends history
 * changes to the onRecordsChanged hooks and adds a 10 ms scheduler tier that polls the link and
 * serves the three deferred commands. It also installs the bodies of those commands; each body
 * reloads the passwords before the work that the window layer installed. StartUp checks the
 * settings file, then loads the passwords and the kept-on relays from it. The hook lists for
 * project replacement, room settings and record changes are copied before they run.
 */
#include "app/console.h"

#include "app/key_value.h"
#include "app/text.h"

namespace v860 {

Console::Console(const Clock& c, UserDialogs& d, std::filesystem::path folder)
    : clock(c), dialogs(d), programFolder(std::move(folder)), scheduler(c) {
  // Each commit, undo or redo reaches every registered hook that is set; unset entries are
  // skipped.
  history.SetAnnouncer([this](const RecordChanges& changes) {
    // A copy: a hook may register another.
    const auto hooks = onRecordsChanged;
    for (const auto& hook : hooks)
      if (hook) hook(changes);
  });
  // The 10 ms tier: the link poll, then the deferred commands, so they start between frames.
  // Busy while something waits to leave or a command waits to be served; replies arrive
  // by event and wake the window thread themselves.
  scheduler.Add(
      Tier::k10ms,
      [this] {
        link.Poll();
        // The commands are served in this order: download, then load, then save. A command that is
        // not pending, or is already running, is skipped on this tick.
        for (DeferredCommand* command : {&pendingDownload, &pendingLoad, &pendingSave}) {
          if (!command->Pending() || command->Running()) continue;
          // With runAfterTick set, only the pointer to the member command is captured, and Serve
          // runs after the timer slot returns.
          if (runAfterTick)
            runAfterTick([command] { command->Serve(); });
          else
            command->Serve();
        }
      },
      [this] {
        // kDueNever while nothing waits to be sent and no command is pending, so an idle console
        // does not poll the link.
        const bool busy =
            !link.Queue().empty() || pendingDownload.Pending() || pendingLoad.Pending() || pendingSave.Pending();
        return busy ? kDueNow : kDueNever;
      });
  pendingDownload.SetBody([this](DeferredCommand& command) {
    LoadPasswords();
    // While a download is requested or running, this request is retried rather than finished.
    if (downloadState != DownloadState::kIdle) {
      command.Retry();
      return;
    }
    // Not connected: the user is told and the command ends without starting a download.
    if (!CaptionConnected()) {
      dialogs.Inform("未连接！");
      command.Finish();
      return;
    }
    // The download operation finishes the command when it ends.
    if (startDownload)
      startDownload(command);
    else
      command.Finish();
  });
  pendingLoad.SetBody([this](DeferredCommand& command) {
    // The controller would keep the old project while the console shows another.
    if (RefusedDuringTransfer()) {
      project.identity.oldFormatRead = false;
      command.Finish();
      return;
    }
    // Loading the passwords first gives the loaded project the values now in set.ini.
    LoadPasswords();
    if (loadProjectFile) loadProjectFile();
    command.Finish();
  });
  pendingSave.SetBody([this](DeferredCommand& command) {
    LoadPasswords();
    if (saveProjectFile) saveProjectFile();
    command.Finish();
  });
}

bool Console::CheckSettingsFile() {
  std::error_code ec;
  // `SetSetting(...) && ok` makes the call before the test, so every default is written even after
  // an earlier write fails.
  if (std::filesystem::exists(SettingsFile(), ec) && Setting("版本") == kSettingsVersion) return true;
  bool ok = SetSetting("版本", kSettingsVersion);
  ok = SetSetting("串口", "1") && ok;
  ok = SetSetting("波特率", "115200") && ok;
  ok = SetSetting("IP", "192.168.1.219") && ok;
  ok = SetSetting("端口", "3219") && ok;
  return ok;
}

bool Console::LoadPasswords() {
  std::string password = Setting("参数密码");
  bool ok = true;
  if (password.empty()) {
    // An empty or missing password falls back to the default, which is also written back to
    // set.ini.
    password = "枫";
    ok = SetSetting("参数密码", password);
  }
  project.identity.parameterPassword = PasswordHex(Utf16(password));
  project.identity.otherPassword = PasswordHex(Utf16(Setting("别人的参数密码")));
  return ok;
}

bool Console::StartUp() {
  const bool settingsOk = CheckSettingsFile();
  project.identity.versionText = kVersionText;
  const bool passwordsOk = LoadPasswords();
  ReadKeptOnRelays();
  // Wall-panel scene i plays VOD scene i for i from 1 to kScenes; element 0 is not touched.
  for (int i = 1; i <= kScenes; ++i) project.wallPanelToVodScene[static_cast<std::size_t>(i)] = i;
  return settingsOk && passwordsOk;
}

std::string Console::Setting(std::string_view key) const { return settingsFile.Read(key); }

bool Console::SetSetting(std::string_view key, std::string_view value) { return settingsFile.Write(key, value); }

void Console::ReadKeptOnRelays() {
  // Relay r is on only when the value is exactly "1". For example, "3继电器常开=1" sets element 2.
  for (int r = 1; r <= static_cast<int>(keptOnRelays.size()); ++r)
    keptOnRelays[static_cast<std::size_t>(r - 1)] = Setting(std::to_string(r) + "继电器常开") == "1";
}

bool Console::SetKeptOnRelay(int relay, bool on) {
  // A relay outside 1..12 changes nothing. A valid one changes memory even when set.ini cannot be
  // written.
  if (relay < 1 || relay > static_cast<int>(keptOnRelays.size())) return false;
  keptOnRelays[static_cast<std::size_t>(relay - 1)] = on;
  return SetSetting(std::to_string(relay) + "继电器常开", on ? "1" : "0");
}

void Console::RestartController() {
  link.ClearLink();
  link.QueueCommand("F4");
  link.QueueCommand("F4");
  connection.Restarted();
  link.connected = false;
  for (auto& hook : onRestart) hook();
}

void Console::ProjectReplaced() {
  // A copy: a hook may register another.
  const auto hooks = onProjectReplaced;
  for (const auto& hook : hooks)
    if (hook) hook();
}

bool Console::RefusedDuringTransfer() {
  // An unset hook or an empty text means that no transfer runs.
  const std::string running = transferUnderWay ? transferUnderWay() : std::string();
  if (running.empty()) return false;
  dialogs.Inform(running + "，请等它完成后再修改工程。");
  return true;
}

void Console::RoomSettingsChanged() {
  const auto hooks = onRoomSettingsChanged;
  for (const auto& hook : hooks)
    if (hook) hook();
}

void Console::ShowRecord(const HistoryPlace& place) {
  const auto kind = static_cast<std::size_t>(place.record.kind);
  // Kinds past the array, and kinds with no view, are ignored.
  if (kind < recordViews_.size() && recordViews_[kind]) recordViews_[kind](place);
}

void Console::SetRecordView(Touch::Kind kind, std::function<void(const HistoryPlace&)> show) {
  const auto at = static_cast<std::size_t>(kind);
  if (at < recordViews_.size()) recordViews_[at] = std::move(show);
}

}  // namespace v860
