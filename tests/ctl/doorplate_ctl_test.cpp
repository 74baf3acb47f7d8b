#include <gtest/gtest.h>

#include <sstream>

#include "ctl.h"
#include "ctl_rig.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

using test::Ctl;
using Result = test::CtlResult;

TEST(CtlDoorPlate, WriteThenShowByNameAndNumber) {
  test::TempFolder dir;
  const std::string file = (dir / "PAI.bin").string();
  Result r = Ctl({"doorplate", "write", "红", "2", "蓝", "三色闪", "8", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dir.Read("PAI.bin"), std::string("\x01\x02\x03\x00\x08", 5));
  r = Ctl({"doorplate", "show", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "红\n橙\n蓝\n三色闪\n灭\n");
  EXPECT_EQ(Ctl({"doorplate", "write", "1", "1", "1", "0", "1", file}).code, 0);
  EXPECT_EQ(dir.Read("PAI.bin"), std::string("\x01\x01\x01\x00\x01", 5));
}

TEST(CtlDoorPlate, BadColoursAreUsageErrorsAndBadFilesRefused) {
  test::TempFolder dir;
  const std::string file = (dir / "PAI.bin").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"doorplate", "write", "三色闪", "2", "3", "4", "5", file},  // 三色闪 only for SERVICE
           {"doorplate", "write", "1", "2", "3", "9", "5", file},
           {"doorplate", "write", "1", "2", "3", "4", file},
           {"doorplate", "paint", file},
           {"doorplate", "show"}}) {
    EXPECT_EQ(Ctl(args).code, 2) << args[1];
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "PAI.bin"));
  dir.Write("bad.bin", std::string("\x01\x02\x03\x04\x00", 5));
  const Result r = Ctl({"doorplate", "show", (dir / "bad.bin").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("上电颜色"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  EXPECT_EQ(Ctl({"doorplate", "show", (dir / "missing.bin").string()}).code, 1);
}

}  // namespace
}  // namespace v860
