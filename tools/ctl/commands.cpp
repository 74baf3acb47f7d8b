#include "ctl.h"

namespace v860::ctl {

int Resave(Context& ctx);
int Export(Context& ctx);
int Import(Context& ctx);
int TransferDownload(Context& ctx);  // transfer_commands.cpp
int TransferUpload(Context& ctx);
int TransferUpgrade(Context& ctx);
int Matlib(Context& ctx);           // matlib_commands.cpp
int DoorPlate(Context& ctx);        // doorplate_commands.cpp
int MaterialCommand(Context& ctx);  // material_commands.cpp
int ProgramCommand(Context& ctx);   // program_commands.cpp
int Preview(Context& ctx);
int Render(Context& ctx);  // render_command.cpp
int VenueDeploy(Context& ctx);  // venue_commands.cpp
int VenueBackup(Context& ctx);

std::span<const Command> Commands() {
  static const Command kCommands[] = {
      {"resave",
       "IN.V01 OUT.V01",
       "read a project file as the console loads it and write it anew",
       2,
       2,
       {"--old-format"},
       Resave},
      {"export", "IN.V01", "print the project as JSON", 1, 1, {"--old-format"}, Export},
      {"import", "IN.json OUT.V01", "write the project file described by JSON", 2, 2, {}, Import},
      {"download",
       "FILE.V01",
       "load a project file and download it into the controller; --verify reads it back and compares "
       "(about the time of an upload more)",
       1,
       1,
       {"--compress", "--restart", "--verify", "--old-format"},
       TransferDownload,
       {"--link"}},
      {"upload", "OUT.V01", "upload the controller's project into a file", 1, 1, {}, TransferUpload, {"--link"}},
      {"upgrade", "FIRMWARE.bin", "upgrade the controller's firmware", 1, 1, {}, TransferUpgrade, {"--link"}},
      {"matlib",
       "fixture | send IN.sc10",
       "play the material library: print the fixture the console's material editor shows; send a material to it",
       1,
       2,
       {},
       Matlib,
       {"--timeout"}},
      {"doorplate",
       "write OPEN CLOSED CLEANING SERVICE POWERON OUT.bin | show IN.bin",
       "write or show a door-plate light file (colours 红 橙 蓝 黄 粉 青 白 灭 or 1..8, SERVICE also 三色闪 or 0)",
       2,
       7,
       {},
       DoorPlate},
      {"material",
       "get PROJECT.V01 F M OUT.sc10 | put PROJECT.V01 F M IN.sc10 OUT.V01",
       "material M of fixture F as a material file (保存), or a material file read into it (打开; "
       "--legacy20: 打开老文件)",
       5,
       6,
       {"--legacy20"},
       MaterialCommand},
      {"program",
       "get PROJECT.V01 P OUT.cx10 | put PROJECT.V01 P IN.cx10 OUT.V01",
       "write program P as a program file, or read a program file into program P and write the project",
       4,
       5,
       {},
       ProgramCommand},
      {"preview",
       "PROJECT.V01",
       "the program demo from step S (default 1): one line per script letter, t a tick, b a beat, "
       "each with its 533 frame bytes in hex; with --link the frames go to the controller at the console's pace, "
       "with --ola N to OLA universe N (both may be given)",
       1,
       1,
       {"--bass"},
       Preview,
       {"--program", "--step", "--script", "--link", "--material", "--ola"}},
      {"render",
       "PROJECT.V01",
       "play what preview plays and draw it as a PNG: one column per script letter, one row per lamp, each "
       "cell --cell N pixels square (default 8) in the lamp's colour; with --grid-only the grid alone",
       1,
       1,
       {"--bass", "--grid-only"},
       Render,
       {"--out", "--program", "--step", "--script", "--material", "--cell"}},
      {"deploy",
       "VENUE.csv",
       "download every room's project into its controller, several rooms at a time; --verify reads each back",
       1,
       1,
       {"--compress", "--restart", "--verify"},
       VenueDeploy,
       {"--jobs", "--retries", "--report"}},
      {"backup",
       "VENUE.csv OUTDIR",
       "upload every room's project into OUTDIR/<room>.V01, several rooms at a time",
       2,
       2,
       {},
       VenueBackup,
       {"--jobs", "--retries", "--report"}},
  };
  return kCommands;
}

}  // namespace v860::ctl
