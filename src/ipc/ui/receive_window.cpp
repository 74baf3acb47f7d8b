/*
 * Builds a hidden window holding one read-only line and wires its client to a local socket
 * channel. Each received text is shown in the line and then given to the client. The client's
 * outgoing messages go through the channel to the socket named by the peer's handle in the message
 * folder.
 */
#include "ipc/ui/receive_window.h"

#include <QLineEdit>
#include <QVBoxLayout>

#include "ipc/message.h"

namespace v860 {

namespace {
// A material's hex runs to megabytes; the box shows its start.
constexpr int kShownCharacters = 2000;
}  // namespace

// Qt::Window makes it a top-level window although it has a parent.
ReceiveWindow::ReceiveWindow(Console& console, QWidget* parent) : QWidget(parent, Qt::Window), client(console) {
  setObjectName(QStringLiteral("Form_接收消息"));
  setWindowTitle(QStringLiteral("Form_接收消息"));
  messageBox_ = new QLineEdit(this);
  messageBox_->setObjectName(QStringLiteral("Text接收消息"));
  messageBox_->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(messageBox_);
  resize(480, 60);
}

void ReceiveWindow::ShowMessage(const std::string& text) {
  // The cut counts QString units.
  messageBox_->setText(QString::fromStdString(text).left(kShownCharacters));
}

void ReceiveWindow::Open() {
  show();
  raise();
}

// The hooks are in place before the channel listens.
bool ReceiveWindow::Listen() {
  const auto log = [](const std::string& line) { qWarning("素材库消息: %s", line.c_str()); };
  client.log = log;
  channel.log = log;
  client.showWindow = [this] { Open(); };
  channel.onMessage = [this](const std::string& text) {
    ShowMessage(text);
    client.Receive(text);
  };

  std::string why;
  folder_ = PrepareMessageFolder(&why);
  if (!folder_) {
    log("messaging off: " + why);
    return false;
  }
  // client.send is installed only after listening succeeds, so after a failure the client's Tick
  // sends nothing.
  if (!channel.Listen(*folder_ / kConsoleReceiver)) return false;
  client.send = [this](const std::string& text, std::uint64_t peer) {
    channel.Send(*folder_ / HandleText(peer), text);
  };
  return true;
}

}  // namespace v860
