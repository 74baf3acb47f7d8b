#include "ipc/ui/receive_window.h"

#include <QVBoxLayout>

#include "ipc/message.h"

namespace v860 {

namespace {
// A material's hex runs to megabytes; the box shows its start.
constexpr int kShownCharacters = 2000;
}  // namespace

Form_接收消息::Form_接收消息(Console& console, QWidget* parent) : QWidget(parent, Qt::Window), client(console) {
  setObjectName(QStringLiteral("Form_接收消息"));
  setWindowTitle(QStringLiteral("Form_接收消息"));
  Text接收消息 = new QLineEdit(this);
  Text接收消息->setObjectName(QStringLiteral("Text接收消息"));
  Text接收消息->setReadOnly(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Text接收消息);
  resize(480, 60);

  const auto log = [](const std::string& line) { qWarning("素材库消息: %s", line.c_str()); };
  client.log = log;
  channel.log = log;
  client.showWindow = [this] {
    show();
    raise();
  };
  channel.onMessage = [this](const std::string& text) {
    Text接收消息->setText(QString::fromStdString(text).left(kShownCharacters));
    client.Receive(text);
  };

  std::string why;
  folder_ = PrepareMessageFolder(&why);
  if (!folder_) {
    log("messaging off: " + why);
    return;
  }
  if (!channel.Listen(*folder_ / kConsoleReceiver)) return;
  client.send = [this](const std::string& text, std::uint64_t peer) {
    channel.Send(*folder_ / HandleText(peer), text);
  };
}

}  // namespace v860
