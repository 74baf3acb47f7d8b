/*
 * Runs a firmware upgrade as a state machine that Tick advances on the scheduler and OnReply
 * advances on controller replies. StartFromFile reads and checks a file. Start clears the link and
 * pauses; then come the handshake, one block per acknowledgement and the verification, each
 * guarded by a timed wait. A wait ends either with the awaited reply text, which calls Advance, or
 * by expiring in Tick, which fails that phase. End returns to idle and reports once through
 * onFinished. The file also holds the key test table, the key press helper and the version history
 * text.
 */
#include "device/upgrade.h"

#include <system_error>

#include "app/atomic_file.h"
#include "device/transfer_text.h"
#include "project/image_buffer.h"
#include "project/project_files.h"

namespace v860 {

Upgrade::Upgrade(Console& console) : LinkOperation(console, ReplySlot::kUpgrade) {}

void Upgrade::PickFile() {
  if (Running()) return;
  // An empty path means the dialog was cancelled; the UTF-8 bytes are copied into a u8string so
  // non-ASCII names survive the conversion.
  const std::string path = OpenFileDialog(console_.dialogs, console_.programFolder, "bin");
  if (path.empty()) return;
  StartFromFile(std::filesystem::path(std::u8string(path.begin(), path.end())));
}

bool Upgrade::StartFromFile(const std::filesystem::path& file) {
  if (Running()) return false;
  const std::u8string path = file.u8string();
  const std::string shown(path.begin(), path.end());
  // The firmware is held like an image: larger files cannot be the controller's. One byte
  // more tells such a file apart; a file that cannot be read says why.
  std::string content, why;
  // With a capacity of 1000, a 1000-byte file reads 1000 bytes and passes. A 5000-byte file reads
  // only 1001 bytes and is refused as too large below, without the rest being read.
  if (!ReadFilePrefix(file, content, ImageBuffer::kCapacity + 1, &why)) {
    console_.dialogs.Inform("读取失败！" + why + "：" + shown);
    return false;
  }
  if (content.empty()) {
    console_.dialogs.Inform("文件为空！");
    return false;
  }
  if (content.size() > ImageBuffer::kCapacity) {
    console_.dialogs.Inform("文件过大！");
    return false;
  }
  // The info box is emptied only after the size checks pass, so a refused file leaves the previous
  // log in place.
  if (view.clear) view.clear();
  Arrow("读取文件");
  Arrow("文件路径=" + shown);
  Bytes bytes(content.begin(), content.end());
  // The check depends on the controller variant the link reports; its summary line is logged
  // whether or not the file passes.
  const FirmwareCheck check = CheckFirmware(bytes, console_.link.controllerVariant, ImageBuffer::kCapacity);
  Arrow(FirmwareSummary(check));
  if (check.result != FirmwareCheck::Result::kOk) {
    Line("-> 文件格式不符！！！");
    return false;
  }
  return Start(std::move(bytes), check.checksum);
}

bool Upgrade::Start(Bytes firmware, std::uint16_t checksum) {
  // While an exchange runs, Start changes nothing, so a second call cannot reset block_ or the
  // firmware underneath it.
  if (Running() || firmware.empty()) return false;
  firmware_ = std::move(firmware);
  checksum_ = checksum;
  block_ = 0;
  WatchLink();
  console_.link.ClearLink();
  phase_ = Phase::kPreparing;
  // The handshake is not sent at once: Tick sends it only after the kPrepareMs pause that follows
  // the link clear.
  pause_.Start(console_.clock, kPrepareMs);
  return true;
}

void Upgrade::BeginWait(const char* expected, std::int64_t ms) {
  // state_ is emptied so that a reply text left from the previous step cannot satisfy the new
  // wait.
  state_.clear();
  expected_ = expected;
  wait_.Begin(console_.link, console_.clock, ms);
}

void Upgrade::SendBlock() {
  console_.link.QueueCommand(FirmwareBlockCommand(firmware_, block_));
  // block_ is incremented right after queueing, so it counts the blocks sent and is also the index
  // of the next one.
  ++block_;
  BeginWait("单步更新成功", kBlockMs);
}

void Upgrade::Tick() {
  if (phase_ == Phase::kIdle) return;
  // A lost link fails every active phase, the preparing pause included, before any timeout is
  // looked at.
  if (LinkLost()) {
    wait_.End();
    const std::string text = "升级失败！" + LostText();
    Line(text);
    End(false, text);
    return;
  }
  if (phase_ == Phase::kPreparing) {
    if (!PauseOver(pause_, console_.clock)) return;
    console_.link.QueueCommand(FirmwareHandshake(firmware_.size(), checksum_));
    Arrow("尝试握手");
    phase_ = Phase::kHandshake;
    BeginWait("握手成功！", kHandshakeMs);
    return;
  }
  // From here the phase is handshake, sending or verifying, each with a wait running; Tick handles
  // only its expiry, and replies arrive through OnReply.
  if (!wait_.Expired(console_.clock)) return;
  wait_.End();
  switch (phase_) {
    case Phase::kHandshake:
      Arrow("握手失败！");
      End(false, "握手失败！");
      return;
    case Phase::kSending:
      // The remaining blocks are not sent.
      Arrow("升级失败！！！");
      End(false, "升级失败！！！");
      return;
    default:
      Line("校验失败！");
      End(false, "校验失败！");
      return;
  }
}

void Upgrade::OnReply(const Reply& reply) {
  // Only the three upgrade reply codes map to texts; any other code returns without touching
  // state_.
  switch (reply.code) {
    case 0xC8:
      state_ = "握手成功！";
      break;
    case 0xC9:
      state_ = "单步更新成功";
      break;
    case 0xCA:
      state_ = "检查校验";
      break;
    default:
      return;
  }
  // state_ is set even when the reply is then ignored, so StateText shows the last code seen. The
  // exchange moves on only for a reply the wait accepts whose text is the awaited one: a C9 during
  // the handshake wait does not advance.
  if (!wait_.Accepts(console_.link, console_.clock) || state_ != expected_) return;
  wait_.End();
  Advance();
}

void Upgrade::Advance() {
  switch (phase_) {
    case Phase::kHandshake:
      Arrow("握手成功！");
      Arrow("发送数据");
      phase_ = Phase::kSending;
      SendBlock();
      return;
    case Phase::kSending:
      if (view.append) view.append("-");
      // Each acknowledgement sends another block until block_ reaches the count for the firmware
      // size; then the CA check is queued with its own kVerifyMs wait.
      if (block_ < FirmwareBlockCount(firmware_.size())) {
        SendBlock();
        return;
      }
      Line("【数据发送完毕】");
      Line("->数据校验");
      console_.link.QueueCommand("CA ");
      phase_ = Phase::kVerifying;
      BeginWait("检查校验", kVerifyMs);
      return;
    case Phase::kVerifying:
      Arrow("校验成功，进入重启！");
      // onFinished learns of success before the controller restart is requested.
      End(true, "校验成功，进入重启！");
      console_.RestartController();
      return;
    default:
      return;
  }
}

void Upgrade::End(bool ok, const std::string& text) {
  phase_ = Phase::kIdle;
  // The firmware bytes are released on every ending, success or failure.
  firmware_.clear();
  if (onFinished) onFinished(ok, text);
}

const std::array<TestKey, kTestKeys>& TestKeys() {
  // Built on the first call; the codes are sent exactly as written, mixed letter case included.
  static const std::array<TestKey, kTestKeys> keys = {{
      {"播放/暂停", "94"}, {"场景1", "05"},    {"场景2", "01"},  {"场景3", "02"},     {"场景4", "03"},
      {"场景5", "15"},     {"场景6", "06"},    {"场景7", "07"},  {"场景8", "08"},     {"场景9", "0a"},
      {"场景10", "0b"},    {"场景11", "0c"},   {"场景12", "0D"}, {"场景13", "0E"},    {"全关", "04"},
      {"全开", "09"},      {"播放", "8E"},     {"暂停", "8F"},   {"静音/取消", "C7"}, {"静音", "84"},
      {"取消静音", "85"},  {"喝彩", "9A"},     {"倒彩", "9C"},   {"切歌", "91"},      {"重唱", "90"},
      {"原唱伴唱", "95"},  {"音乐+", "C0"},    {"音乐-", "C1"},  {"麦克风+", "C2"},   {"麦克风-", "C3"},
      {"服务", "80"},      {"取消服务", "81"}, {"低音", "F1"},   {"高音高潮", "F2"},  {"低音高潮", "F3"},
      {"摇麦", "F4"},      {"排风开", "EB"},   {"排风关", "EA"},
  }};
  return keys;
}

void PressTestKey(Console& console, const std::string& code) {
  // When connected, the code is queued behind F0. Otherwise it goes unchanged to the scene test
  // message, without the version-dependent trimming that the door plate preview applies.
  if (console.link.connected) {
    console.link.QueueCommand("F0 " + code);
    return;
  }
  console.link.SendSceneTest(code);
}

std::vector<std::string> VersionHistory() {
  return {
      " ",
      ">>>>>>>>>>>>>>>> 软件版本更新说明 <<<<<<<<<<<<<<<<<<",
      " ",
      "--------------【V-860 A21】-------------",
      "1.【增加】烟机特效功能(特效场景全局运行无效！)",
      " ",
      "--------------【V-860 A19】-------------",
      "1.【增加】低音程序时间到达前保持 和 场景程序步数记忆",
      "2.【修改】导入素材时，总步数为0时程序关闭",
      " ",
      "--------------【V-860 A18】-------------",
      "1.【增加】V-860t空调排风设置功能",
      " ",
      "--------------【V-860 A17】-------------",
      "1.【增加】其他外设升级ID",
      "2.【增加】空调盒子类型选择",
      "3.【增加】素材调用模式到达标记标记前叠加",
      "4.【修正】优化红外发射端口波形",
      "5.【修正】优化调试通信协议",
      " ",
      "--------------【V-860 A16】-------------",
      "1.【增加】数据压缩下载，缩短下载时间",
      "2.【增加】下载后自动重启设备选项",
      "3.【增加】从设备上传参数功能",
      "4.【增加】参数密码，防止参数被他人读取",
      "5.【增加】参数文件自动备份",
      "6.【增加】墙板场景与VOD场景对应表",
      "7.【增加】继电器常开测试选项",
      "8.【增加】素材步骤分隔标记",
      "9.【增加】程序步骤重复次数设置",
      "10.【增加】Wifi连接方式",
      "11.【修正】串口下载偶尔中断的问题",
      "12.【修正】灯具通道较多时素材显示不全的问题",
      "13.【修正】场景备注保存后不刷新的问题",
      " ",
      "--------------【V-860 A15】-------------",
      "1.【增加】VOD场景对应修改功能，可以做到墙板对应的场景和VOD对应的场景不同",
      "2.【增加】排风设置功能，同时增加第九路为扩展排风2（需要机器软件为1.5以上）",
      "3.【增加】清除手动设置继电器功能（需要机器软件为1.5以上），安装的时候可以先手动设置继电器，之后用此功能清除",
      " ",
      "--------------【V-860 A14C】-------------",
      "1.【增加】TCP/IP广播连接方式",
      "2.【修正】素材渐变标记读取错误的问题",
      "3.【修正】程序演示时低音模拟不停止的问题",
      " ",
      "--------------【V-860 A14B】-------------",
      "1.【增加】实时显示xy轴轨迹",
      "2.【增加】低音鼓点、低音高潮、高音高潮、摇麦场景无线测试功能",
      "3.【增加】文件备份自动识别文件是否更新，如果没有更新将不再创建重复的文件",
      "4.【修正】高音高潮文件载入后复位的问题",
  };
}

}  // namespace v860
