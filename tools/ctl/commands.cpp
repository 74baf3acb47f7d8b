#include "ctl.h"

namespace v860::ctl {

int Resave(Context& ctx);
int Export(Context& ctx);
int Import(Context& ctx);
int TransferDownload(Context& ctx);  // transfer_commands.cpp
int TransferUpload(Context& ctx);
int TransferUpgrade(Context& ctx);
int PreviewMaterial(Context& ctx);  // preview_material.cpp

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
      {"preview-material", "PROJECT.V01", "play a material as the DMX512 demo does (--material F:M)", 1, 1, {},
       PreviewMaterial, {"--material", "--script", "--link"}},
  };
  return kCommands;
}

}  // namespace v860::ctl
