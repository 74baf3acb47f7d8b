// Form_接收消息: the receiver of the material-library messages. The window stays hidden
// unless the material-library program asks to see it ("显示接收窗口"); its text box shows
// the start of the last message received.
#pragma once

#include <QLineEdit>
#include <QWidget>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/console.h"
#include "ipc/material_library.h"
#include "platform/local_socket_channel.h"

namespace v860 {

class Form_接收消息 : public QWidget {
 public:
  // Sets the role "客户端" and starts receiving (messaging stays off, with a log line,
  // when the folder is unsafe or another console already receives).
  explicit Form_接收消息(Console& console, QWidget* parent = nullptr);

  bool Receiving() const { return channel.Listening(); }
  const std::optional<std::filesystem::path>& Folder() const { return folder_; }

  QLineEdit* Text接收消息;
  MaterialLibraryClient client;
  LocalSocketChannel channel;

 private:
  std::optional<std::filesystem::path> folder_;
};

}  // namespace v860
