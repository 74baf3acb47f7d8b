// doorplate write / show: the door-plate light's 5-byte file (PAI.bin).
#include <ostream>

#include "quoted.h"
#include "ctl.h"
#include "doorplate/door_plate.h"

namespace v860::ctl {

namespace {

// These names are indexed by state in the same order as the write operands, and are used only to
// say which colour was refused.
const char* const kStateOperands[kDoorPlateStates] = {"OPEN", "CLOSED", "CLEANING", "SERVICE", "POWERON"};

// The bytes are taken as UTF-8, so non-ASCII file names do not depend on the locale's narrow
// encoding.
std::filesystem::path PathOf(const std::string& text) { return std::u8string(text.begin(), text.end()); }

int Usage(Context& ctx, const std::string& message) {
  ctx.err << "v860ctl: " << message << "\n"
          << "usage: v860ctl doorplate write OPEN CLOSED CLEANING SERVICE POWERON OUT.bin\n"
          << "       v860ctl doorplate show IN.bin\n"
          << "colours: 红 橙 蓝 黄 粉 青 白 灭 or 1..8; SERVICE also 三色闪 or 0\n";
  return kUsage;
}

}  // namespace

// The table ensures args[0] exists. write needs exactly seven operands: the action, five colours
// and the file. Each colour is parsed for its own state, since SERVICE accepts values the others
// do not. The first bad colour stops everything before any file is written. show prints one colour
// name per byte, in record order.
int DoorPlate(Context& ctx) {
  const std::string& action = ctx.args[0];
  if (action == "write") {
    if (ctx.args.size() != 2 + kDoorPlateStates) return Usage(ctx, "doorplate write takes five colours and a file");
    DoorPlateRecord record{};
    for (int state = 0; state < kDoorPlateStates; ++state) {
      const std::string& text = ctx.args[1 + static_cast<std::size_t>(state)];
      const std::optional<std::uint8_t> colour = ParseDoorPlateColour(state, text);
      if (!colour)
        return Usage(ctx, std::string(kStateOperands[state]) + ": not a colour for this state: " + Quoted(text));
      record[static_cast<std::size_t>(state)] = *colour;
    }
    const std::string& file = ctx.args.back();
    std::string reason;
    if (!WriteDoorPlateFile(PathOf(file), record, &reason)) {
      ctx.err << "保存失败！" << reason << "：" << file << "\n";
      return kRefused;
    }
    ctx.out << kSavedMessage << "\n";
    return kSuccess;
  }
  if (action == "show") {
    if (ctx.args.size() != 2) return Usage(ctx, "doorplate show takes one file");
    std::string reason;
    const std::optional<DoorPlateRecord> record = ReadDoorPlateFile(PathOf(ctx.args[1]), &reason);
    if (!record) {
      ctx.err << reason << "\n";
      return kRefused;
    }
    for (const std::uint8_t colour : *record) ctx.out << DoorPlateColourName(colour) << "\n";
    return kSuccess;
  }
  return Usage(ctx, "doorplate: unknown action " + Quoted(action));
}

}  // namespace v860::ctl
