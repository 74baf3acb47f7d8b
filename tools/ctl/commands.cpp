#include "ctl.h"

namespace v860::ctl {

int Resave(Context& ctx);
int Export(Context& ctx);
int Import(Context& ctx);
int TransferDownload(Context& ctx);  // transfer_commands.cpp
int TransferUpload(Context& ctx);
int TransferUpgrade(Context& ctx);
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
       "load a project file and download it into the controller",
       1,
       1,
       {"--compress", "--restart", "--old-format"},
       TransferDownload,
       {"--link"}},
      {"upload", "OUT.V01", "upload the controller's project into a file", 1, 1, {}, TransferUpload, {"--link"}},
      {"upgrade", "FIRMWARE.bin", "upgrade the controller's firmware", 1, 1, {}, TransferUpgrade, {"--link"}},
      {"deploy",
       "VENUE.csv",
       "download every room's project into its controller, several rooms at a time",
       1,
       1,
       {"--compress", "--restart"},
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
