/*
 * Holds the table of v860ctl commands and the one-line help for each option. Run finds a command
 * by its exact name here and checks its operand count against minArgs and maxArgs, which count
 * operands only and never options. OptionsOf reads each synopsis to learn which options a command
 * accepts and whether each one takes a value. CommandHelp then prints OptionHelp's text beside
 * each of those options. So adding an option to a command means writing it into that command's
 * synopsis, and usually adding a line to kHelp as well.
 */
#include "ctl.h"

#include <map>

namespace v860::ctl {

// Each handler has the int(Context&) shape of Command::run, and the int it returns goes through
// OutputWritten in Run to become the exit status.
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
int Render(Context& ctx);       // render_command.cpp
int Beats(Context& ctx);        // song_commands.cpp
int VenueDeploy(Context& ctx);  // venue_commands.cpp
int VenueBackup(Context& ctx);
int FixtureCommand(Context& ctx);  // fixture_commands.cpp

// The table is a function-local static, so it is built once and the returned span stays valid for
// the whole program. Usage lists the rows in this order. Run matches a name without stopping at
// the first hit, so if two rows shared a name, the later row would win.
std::span<const Command> Commands() {
  // The synopsis is the option list: in "--mode NAME|INDEX" the bar splits off a word of its own,
  // so NAME becomes the value placeholder of --mode, while "[--compress]" ends at a bracket and so
  // is a flag. The bounds count operands only: doorplate takes 2 to 7 because "show IN.bin" is 2
  // and "write" with five colours and a file is 7, and DoorPlate checks the exact count for each
  // action. matlib takes 1 to 2 because of "fixture" alone or "send IN.sc10".
  static const Command kCommands[] = {
      {"resave", "IN.V01 OUT.V01 [--old-format]", "read a project file as the console loads it and write it anew", 2,
       2, Resave, "v860ctl resave room.V01 copy.V01"},
      {"export", "IN.V01 [--old-format]", "print the project as JSON", 1, 1, Export,
       "v860ctl export room.V01 > room.json"},
      {"import", "IN.json OUT.V01", "write the project file described by JSON", 2, 2, Import,
       "v860ctl import room.json room.V01"},
      {"download", "FILE.V01 --link LINK [--compress] [--restart] [--verify] [--old-format]",
       "load a project file and download it into the controller", 1, 1, TransferDownload,
       "v860ctl download room.V01 --link wifi:192.0.2.10:3219 --compress"},
      {"upload", "OUT.V01 --link LINK", "upload the controller's project into a file", 1, 1, TransferUpload,
       "v860ctl upload room.V01 --link serial:/dev/ttyUSB0"},
      {"upgrade", "FIRMWARE.bin --link LINK", "upgrade the controller's firmware", 1, 1, TransferUpgrade,
       "v860ctl upgrade V860.bin --link serial:/dev/ttyUSB0"},
      {"matlib", "(fixture | send IN.sc10) [--timeout S]",
       "play the material library: print the fixture the console's material editor shows; send a material to it",
       1, 2, Matlib, "v860ctl matlib send chase.sc10 --timeout 30"},
      {"doorplate", "write OPEN CLOSED CLEANING SERVICE POWERON OUT.bin | show IN.bin",
       "write or show a door-plate light file (colours 红 橙 蓝 黄 粉 青 白 灭 or 1..8, SERVICE also 三色闪 or 0)", 2, 7,
       DoorPlate, "v860ctl doorplate write 红 橙 蓝 三色闪 白 PAI.bin"},
      {"material", "get PROJECT.V01 F M OUT.sc10 | put PROJECT.V01 F M IN.sc10 OUT.V01 [--legacy20]",
       "material M of fixture F as a material file (保存), or a material file read into it (打开)", 5, 6,
       MaterialCommand, "v860ctl material get room.V01 3 7 chase.sc10"},
      {"program", "get PROJECT.V01 P OUT.cx10 | put PROJECT.V01 P IN.cx10 OUT.V01",
       "write program P as a program file, or read a program file into program P and write the project", 4, 5,
       ProgramCommand, "v860ctl program put room.V01 12 run.cx10 new.V01"},
      {"fixture", "modes FILE.qxf | import FILE.qxf --mode NAME|INDEX --out FILE.dj10 | library DIR --out LIBDIR",
       "fixture definitions (.qxf): list a definition's modes (number, channels, name); import one mode as a "
       "fixture file; convert every mode under DIR into LIBDIR/<maker>/<model> (<mode>).dj10",
       2, 2, FixtureCommand, "v860ctl fixture import generic_rgbw.qxf --mode 1 --out rgbw.dj10"},
      {"preview",
       "PROJECT.V01 (--program P [--step S] [--bass] [--song SONG [--seconds N]] | --material F:M) "
       "[--script LETTERS] [--link LINK] [--ola UNIVERSE]",
       "play the program demo (or a material as the DMX512 demo does): one line per script letter with its 533 "
       "frame bytes in hex; with --link or --ola the frames go out at the console's pace",
       1, 1, Preview, "v860ctl preview room.V01 --program 12 --step 3 --script tttbtt"},
      {"render",
       "PROJECT.V01 (--program P [--step S] [--bass] [--song SONG [--seconds N]] | --material F:M) "
       "[--script LETTERS] --out FILE.png [--cell N] [--grid-only]",
       "play what preview plays and draw it as a PNG: one column per script letter, one row per lamp", 1, 1,
       Render, "v860ctl render room.V01 --program 12 --script tttttttt --out run.png"},
      {"beats", "SONG [--bass]",
       "the beats of a song (WAV, FLAC, OGG, MP3) as the program demo plays them: the tempo on the first line, "
       "then one beat time in ms a line",
       1, 1, Beats, "v860ctl beats song.flac --bass"},
      {"deploy", "VENUE.csv [--jobs N] [--retries K] [--report OUT.json] [--compress] [--restart] [--verify]",
       "download every room's project into its controller, several rooms at a time", 1, 1, VenueDeploy,
       "v860ctl deploy venue.csv --jobs 4 --report deploy.json"},
      {"backup", "VENUE.csv OUTDIR [--jobs N] [--retries K] [--report OUT.json]",
       "upload every room's project into OUTDIR/<room>.V01, several rooms at a time", 2, 2, VenueBackup,
       "v860ctl backup venue.csv backups/2026-12-13"},
  };
  // The array converts to a span over every row.
  return kCommands;
}

// Help is keyed by option name alone, so one entry serves every command whose synopsis names that
// option. No synopsis in the table names --data-dir or --help, so CommandHelp, which lists only
// synopsis options, never prints those two entries.
std::string OptionHelp(const std::string& name) {
  static const std::map<std::string, std::string> kHelp = {
      {"--old-format", "read images with the old fixture layout (读取古老文件) where they do not show it"},
      {"--link", "the controller's link: serial:DEVICE, wifi:HOST:PORT or tcpip:ADDR:PORT:LOCALPORT"},
      {"--compress", "send compressed blocks when the controller takes them"},
      {"--restart", "restart the controller after a successful download"},
      {"--verify", "read the image back after the download and compare it (takes about as long as an upload)"},
      {"--timeout", "give up after S seconds (default 10)"},
      {"--legacy20", "read an old 20-channel material file (打开老文件)"},
      {"--program", "program P (1..200), played as the program demo"},
      {"--step", "start on step S (default 1)"},
      {"--bass", "a beat every 500 ms between the letters, as 模拟0.5秒低音 adds one; with a song, its bass hits "
                 "instead of its beats"},
      {"--song", "a tick every 110 ms of the song (WAV, FLAC, OGG, MP3) and a beat at each of its beats"},
      {"--seconds", "play the first N seconds of the song (default: all of it)"},
      {"--material", "material M of fixture F, played as the DMX512 demo window plays it"},
      {"--script",
       "one letter per line: t a tick, b a beat (program), n the next step (material); default 20 ticks"},
      {"--ola", "also send the frames to OLA universe 1..65535 (olad's port: V860_OLA_PORT, else 9010)"},
      {"--out", "what to write, atomically: the PNG (render), the fixture file or the library folder (fixture)"},
      {"--mode", "the definition's mode, by its name or its number in fixture modes"},
      {"--cell", "each cell N x N pixels (default 8)"},
      {"--grid-only", "the grid alone, without names, unit numbers and time axis"},
      {"--jobs", "rooms served at the same time (default 8)"},
      {"--retries", "tries again for a failed room, after the others (default 1)"},
      {"--report", "also write the summary as JSON"},
      {"--data-dir", "the program's folder (set.ini with the passwords)"},
      {"--help", "this command's usage, options and an example"},
  };
  // An option with no entry gets an empty string, and CommandHelp then prints its name with
  // nothing after it.
  const auto it = kHelp.find(name);
  return it == kHelp.end() ? std::string() : it->second;
}

}  // namespace v860::ctl
