#include "app/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_folder.h"

namespace v860 {
namespace {

// What is at the path to be written: a link is written through, the target keeps its mode,
// anything but a regular file is refused, and temporary files of a killed save are removed.
TEST(AtomicWrite, WhatIsAtThePath) {
  test::TempFolder dir;
  const auto mode = [](const std::filesystem::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode;
  };
  dir.Write("target.V01", "old");
  ASSERT_EQ(::chmod((dir / "target.V01").c_str(), 0600), 0);
  std::filesystem::create_symlink("target.V01", dir / "link.V01");
  ASSERT_TRUE(WriteFileAtomically(dir / "link.V01", "new"));
  EXPECT_TRUE(S_ISLNK(mode(dir / "link.V01")));
  EXPECT_EQ(dir.Read("target.V01"), "new");
  EXPECT_EQ(mode(dir / "target.V01") & 07777, 0600u);

  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
  std::filesystem::create_directory(dir / "folder");
  for (const char* special : {"pipe", "folder"}) {
    std::string reason;
    EXPECT_FALSE(WriteFileAtomically(dir / special, "x", &reason)) << special;
    EXPECT_EQ(reason, "不是普通文件");
  }
  EXPECT_TRUE(S_ISFIFO(mode(dir / "pipe")));

  // Only names a save makes, of a process that is gone, are temporaries to remove; a user's
  // file that merely looks alike is kept.
  const std::string own = ".target.V01.tmp." + std::to_string(::getpid()) + ".0123456789abcdef";
  const struct {
    std::string name;
    bool removed;
  } kLeftovers[] = {
      {".target.V01.tmp.999999999.0123456789abcdef", true},  // a killed save
      {".target.V01.tmp.999999999.12", true},                // an earlier version's
      {".target.V01.tmp123456", true},                       // an older version's
      {".other.V01.tmp.999999999.0123456789abcdef", false},  // another file's
      {own, false},                                          // a save under way in this process
      {".target.V01.tmp-notes", false},
      {".target.V01.tmp.notes", false},
      {".target.V01.tmp.999999999.notes", false},
      {".target.V01.tmp.999999999.0123456789ABCDEF", false},
      {".target.V01.tmp.999999999.0123456789abcdef.bak", false},
      {".target.V01.tmp1234567", false},
  };
  for (const auto& leftover : kLeftovers) dir.Write(leftover.name, "x");
  std::filesystem::create_directory(dir / ".target.V01.tmp.999999998.12");
  ASSERT_TRUE(WriteFileAtomically(dir / "target.V01", "again"));
  for (const auto& leftover : kLeftovers)
    EXPECT_EQ(std::filesystem::exists(dir / leftover.name), !leftover.removed) << leftover.name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / ".target.V01.tmp.999999998.12"));
  EXPECT_EQ(dir.Read("target.V01"), "again");

  std::string reason;
  EXPECT_FALSE(WriteFileAtomically(dir / "no-such-folder" / "x.V01", "x", &reason));
  EXPECT_EQ(reason, "文件或文件夹不存在");
}

// A save the user chose says why it failed and where, in one message.
TEST(AtomicWrite, SavedFileBytesOrTheReason) {
  test::TempFolder dir;
  const std::uint8_t bytes[] = {0x17, 0x03, 0x30, 0x00};
  EXPECT_EQ(SaveFileBytes(dir / "a.sc10", bytes), "");
  EXPECT_EQ(dir.Read("a.sc10"), std::string("\x17\x03\x30\x00", 4));
  const auto missing = dir / "no" / "b.sc10";
  EXPECT_EQ(SaveFileBytes(missing, bytes), "无法写入文件(文件或文件夹不存在)：" + missing.string());
  ::mkfifo((dir / "pipe.sc10").c_str(), 0644);
  EXPECT_EQ(SaveFileBytes(dir / "pipe.sc10", bytes), "无法写入文件(不是普通文件)：" + (dir / "pipe.sc10").string());
}

// A batch clears a folder once, for every file: killed saves of any name go, a name that
// holds ".tmp" itself included; what no save made stays.
TEST(WriteFileAtomically, ABatchClearsKilledSavesOfEveryFileOnce) {
  test::TempFolder dir;
  const struct {
    std::string name;
    bool removed;
  } kLeftovers[] = {
      {".a.dj10.tmp.999999999.0123456789abcdef", true},
      {".b.dj10.tmp.999999999.12", true},
      {".c.tmp.dj10.tmp.999999999.0123456789abcdef", true},
      {".c.tmp.dj10.tmp123456", true},
      {".a.dj10.tmp." + std::to_string(::getpid()) + ".0123456789abcdef", false},
      {".a.dj10.tmp.notes", false},
      {".tmp", false},
      {"a.dj10.tmp.999999999.12", false},
  };
  for (const auto& leftover : kLeftovers) dir.Write(leftover.name, "x");
  ASSERT_TRUE(WriteFileAtomically(dir / "a.dj10", "new", nullptr, WriteSync::kLater));
  EXPECT_TRUE(std::filesystem::exists(dir / kLeftovers[0].name)) << "a batch write looks for nothing";
  RemoveStaleTempFiles(dir.path());
  for (const auto& leftover : kLeftovers)
    EXPECT_EQ(std::filesystem::exists(dir / leftover.name), !leftover.removed) << leftover.name;
  EXPECT_EQ(dir.Read("a.dj10"), "new");
}

}  // namespace
}  // namespace v860
