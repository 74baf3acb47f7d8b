#include "ctl.h"

namespace v860::ctl {

int Resave(Context& ctx);
int Export(Context& ctx);
int Import(Context& ctx);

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
  };
  return kCommands;
}

}  // namespace v860::ctl
