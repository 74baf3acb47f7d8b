// The receiver of the material-library messages. The window stays hidden unless the
// material-library program asks to see it ("显示接收窗口"); its text box shows the start of
// the last message received.
#pragma once

#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

#include "app/console.h"
#include "ipc/material_library.h"
#include "platform/local_socket_channel.h"

class QLineEdit;

namespace v860 {

class ReceiveWindow : public QWidget {
 public:
  explicit ReceiveWindow(Console& console, QWidget* parent = nullptr);

  // Starts receiving as "客户端": the client answers through the channel and shows this
  // window when asked. False, messaging off with a log line, when the folder is unsafe or
  // another console already receives.
  bool Listen();
  // The material-library program asked to see the window ("显示接收窗口").
  void Open();
  bool Receiving() const { return channel.Listening(); }
  const std::optional<std::filesystem::path>& Folder() const { return folder_; }
  // The start of a message as it arrived.
  void ShowMessage(const std::string& text);

  MaterialLibraryClient client;
  LocalSocketChannel channel;

 private:
  QLineEdit* messageBox_ = nullptr;
  std::optional<std::filesystem::path> folder_;
};

}  // namespace v860
