/*
 * Drives the ctl "doorplate" command through Ctl, which returns the exit code, stdout and stderr,
 * and checks the five-byte file it writes and reads back. Successful runs exit 0. Usage errors
 * exit 2 and create no file. Files that cannot be read or kept exit 1, with a Chinese reason on
 * stderr and nothing on stdout.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  // Colours may be given by name or by number: 红, 2, 蓝, 三色闪, 8 become bytes 1, 2, 3, 0, 8, so 三色闪
  // is stored as 0.
  Result r = Ctl({"doorplate", "write", "红", "2", "蓝", "三色闪", "8", file});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dir.Read("PAI.bin"), std::string("\x01\x02\x03\x00\x08", 5));
  r = Ctl({"doorplate", "show", file});
  ASSERT_EQ(r.code, 0) << r.err;
  // show prints one colour name per line in file order, so byte 2 reads back as 橙 and byte 8 as 灭.
  EXPECT_EQ(r.out, "红\n橙\n蓝\n三色闪\n灭\n");
  EXPECT_EQ(Ctl({"doorplate", "write", "1", "1", "1", "0", "1", file}).code, 0);
  EXPECT_EQ(dir.Read("PAI.bin"), std::string("\x01\x01\x01\x00\x01", 5));
}

TEST(CtlDoorPlate, BadColoursAreUsageErrorsAndBadFilesRefused) {
  test::TempFolder dir;
  const std::string file = (dir / "PAI.bin").string();
  // Each case is a usage error: 三色闪 outside its slot, the number 9, only four colours, an unknown
  // action, and show without a file.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"doorplate", "write", "三色闪", "2", "3", "4", "5", file},  // 三色闪 only for SERVICE
           {"doorplate", "write", "1", "2", "3", "9", "5", file},
           {"doorplate", "write", "1", "2", "3", "4", file},
           {"doorplate", "paint", file},
           {"doorplate", "show"}}) {
    EXPECT_EQ(Ctl(args).code, 2) << args[1];
  }
  // None of the refused writes may have created the file.
  EXPECT_FALSE(std::filesystem::exists(dir / "PAI.bin"));
  // The reader refuses these bytes; its error must name 上电颜色, and nothing may reach stdout.
  dir.Write("bad.bin", std::string("\x01\x02\x03\x04\x00", 5));
  const Result r = Ctl({"doorplate", "show", (dir / "bad.bin").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("上电颜色"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
}

// What is not a door-plate file is refused by name at once: a pipe with no writer never
// holds the command, a folder is no file, and a failed write names its cause.
TEST(CtlDoorPlate, WhatIsNotAFileIsRefusedWithoutWaiting) {
  test::TempFolder dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.bin").c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "folder.bin");
  const struct {
    const char* name;
    const char* reason;
  } kCases[] = {{"pipe.bin", "不是普通文件"}, {"folder.bin", "不是普通文件"}, {"missing.bin", "文件或文件夹不存在"}};
  for (const auto& c : kCases) {
    const std::string file = (dir / c.name).string();
    const Result r = Ctl({"doorplate", "show", file});
    EXPECT_EQ(r.code, 1) << c.name;
    // The whole of stderr is checked: the 读取失败！ prefix, the reason, a full-width colon, the path
    // and a newline.
    EXPECT_EQ(r.err, std::string("读取失败！") + c.reason + "：" + file + "\n");
  }
  // A write aimed at a folder fails on the same kind check, under the 保存失败！ prefix.
  const Result w = Ctl({"doorplate", "write", "1", "1", "1", "0", "1", (dir / "folder.bin").string()});
  EXPECT_EQ(w.code, 1);
  EXPECT_EQ(w.err, "保存失败！不是普通文件：" + (dir / "folder.bin").string() + "\n");
}

}  // namespace
}  // namespace v860
