#include "ipc/material_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

#include "ipc/message.h"

namespace v860 {

namespace {

// Messages never contain a line break: it ends a message on the wire.
std::string OneLine(const Text& text) {
  std::string s = Utf8(text);
  for (char& c : s)
    if (c == '\n') c = ' ';
  return s;
}

}  // namespace

std::vector<std::string> FixtureInfoFields(const Console& console) {
  std::vector<std::string> fields;
  const int f = console.selection.fixture;
  if (console.activeEditor != ActiveEditor::kMaterial || f < 1 || f > kFixtures) {
    fields = {kNotMaterialEditor, "0", "0"};
    fields.resize(3 + kChannels);
    return fields;
  }
  const Fixture& fixture = console.project.fixtures[static_cast<std::size_t>(f)];
  fields = {OneLine(fixture.name), std::to_string(fixture.unitCount), std::to_string(fixture.channelCount)};
  for (int c = 1; c <= kChannels; ++c)
    fields.push_back(OneLine(fixture.channelDescription[static_cast<std::size_t>(c)]));
  return fields;
}

bool WriteFreshFile(const std::filesystem::path& file, const Bytes& bytes) {
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::random_device rd;
  std::filesystem::path temp;
  int fd = -1;
  // O_EXCL: a name that exists, a planted link included, is never opened.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = folder / ("." + file.filename().string() + "." + std::to_string(rd()) + ".tmp");
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) ok = false;
  std::error_code ec;
  // rename replaces whatever stands at `file`, a link itself rather than its target.
  if (ok) {
    std::filesystem::rename(temp, file, ec);
    ok = !ec;
  }
  if (!ok) std::filesystem::remove(temp, ec);
  return ok;
}

MaterialLibraryClient::MaterialLibraryClient(Console& console) : console_(console) {
  protocol.SetRole(MessageRole::kClient);
  protocol.fixtureFields = [this] { return FixtureInfoFields(console_); };
  protocol.showWindow = [this] {
    if (showWindow) showWindow();
  };
  protocol.materialReceived = [this](const Bytes& material) { MaterialArrived(material); };
  // Busy while messages wait to leave or a received material waits to settle; a server
  // counts idle ticks towards its announcement, so it never sleeps.
  console_.scheduler.Add(
      Tier::k10ms, [this] { Tick(); },
      [this] {
        const bool busy =
            protocol.PendingCount() > 0 || materialDue_.Armed() || protocol.Role() == MessageRole::kServer;
        return busy ? kDueNow : kDueNever;
      });
}

void MaterialLibraryClient::Receive(std::string_view text) {
  if (!protocol.Receive(text) && log) log("消息被忽略：格式或长度不符");
}

void MaterialLibraryClient::Tick() {
  if (std::optional<OutgoingMessage> out = protocol.Tick(); out && send) send(out->text, out->peerHandle);
  if (materialDue_.Expired(console_.clock)) LoadMaterial();
}

void MaterialLibraryClient::MaterialArrived(const Bytes& material) {
  if (!WriteFreshFile(TemporaryFile(), material)) {
    if (log) log("素材无法写入临时文件：" + TemporaryFile().string());
    return;
  }
  // A second material within the wait replaces the first; the newer one is loaded.
  materialDue_.Start(console_.clock, kMaterialSettleMs);
}

void MaterialLibraryClient::LoadMaterial() {
  materialDue_.Stop();
  const std::filesystem::path file = TemporaryFile();
  if (console_.loadMaterialFromFile) {
    console_.loadMaterialFromFile(file);
  } else if (log) {
    log("素材编辑界面不可用，收到的素材未载入");
  }
  std::error_code ec;
  std::filesystem::remove(file, ec);  // a failed removal is ignored
}

}  // namespace v860
