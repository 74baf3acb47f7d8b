// The console's side of the material-library messaging: it answers announcements with the
// fixture the material editor shows and hands received materials to the material editor
// through the temporary file "sctemp.sc10" in the program's folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/clock.h"
#include "app/console.h"
#include "ipc/message_protocol.h"

namespace v860 {

// The console's receiver, a socket of that name in the messaging folder.
inline constexpr char kConsoleReceiver[] = "Form_接收消息";
inline constexpr char kTemporaryMaterial[] = "sctemp.sc10";
// A received material is loaded this long after its file was written.
inline constexpr std::int64_t kMaterialSettleMs = 100;

// Name, unit count, channel count and the 40 channel descriptions of the edited fixture
// while the material editor is the active editor (code 1); otherwise "非素材编辑界面", "0",
// "0" and 40 empty descriptions.
std::vector<std::string> FixtureInfoFields(const Console& console);

// Writes a new file in place of `file` through a fresh temporary file in the same folder
// and a rename, so a link planted under either name is never followed.
bool WriteFreshFile(const std::filesystem::path& file, const Bytes& bytes);

class MaterialLibraryClient {
 public:
  // Sets the role "客户端" and runs the timer on the console's 10 ms tier; the console
  // must outlive the client's use of the scheduler.
  explicit MaterialLibraryClient(Console& console);
  MaterialLibraryClient(const MaterialLibraryClient&) = delete;
  MaterialLibraryClient& operator=(const MaterialLibraryClient&) = delete;

  // A text that arrived at the console's receiver.
  void Receive(std::string_view text);
  // The message timer: at most one message leaves, then a settled material is loaded.
  void Tick();

  std::filesystem::path TemporaryFile() const { return console_.programFolder / kTemporaryMaterial; }

  MessageProtocol protocol;
  // Installed by the transport: deliver a message to the receiver of that handle.
  std::function<void(const std::string& text, std::uint64_t peerHandle)> send;
  std::function<void(const std::string& line)> log;
  // Show the hidden receive window ("显示接收窗口").
  std::function<void()> showWindow;

 private:
  void MaterialArrived(const Bytes& material);
  void LoadMaterial();

  Console& console_;
  Deadline materialDue_;
};

}  // namespace v860
