// Running v860ctl in-process over a temporary data folder, with project files written and
// read back as the commands see them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ctl.h"
#include "project/image_reader.h"
#include "project/image_writer.h"
#include "support/temp_folder.h"

namespace v860::test {

// Exit code plus everything the command wrote to stdout and stderr.
struct CtlResult {
  int code;
  std::string out, err;
};

// Runs the tool in-process on string streams, so tests read its output without starting a child
// process.
inline CtlResult Ctl(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = ctl::Run(args, out, err);
  return {code, out.str(), err.str()};
}

struct CtlRig {
  CtlResult Run(std::vector<std::string> args) {
    // Prepended so that every command reads set.ini from the rig's folder.
    args.insert(args.begin(), {"--data-dir", dir.path().string()});
    return Ctl(args);
  }
  std::string P(const std::string& name) const { return (dir / name).string(); }
  void WriteProject(const std::string& name, Project& p) {
    const WriteResult r = WriteImage(p, ImageStamp{u"/x", {2022, 9, 7, 9, 5, 30}});
    // A fatal failure here returns only from this helper, not from the calling test.
    ASSERT_TRUE(r.ok());
    dir.Write(name, std::string(r.image.begin(), r.image.end()));
  }
  std::unique_ptr<Project> Load(const std::string& name) {
    auto p = std::make_unique<Project>();
    const std::string bytes = dir.Read(name);
    // The rig's default password, so only images written for it are accepted; EXPECT, so a refused
    // image still returns a project.
    p->identity.parameterPassword = "67AB";
    EXPECT_EQ(LoadImage(*p, Bytes(bytes.begin(), bytes.end())), ImageVerdict::kAccepted);
    return p;
  }
  TempFolder dir;
};

}  // namespace v860::test
