#include "app/key_value.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "app/atomic_file.h"
#include "app/text.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

TEST(KeyValueFile, LastMatchWinsAndWriteReplacesEveryMatch) {
  test::TempFolder dir;
  dir.Write("set.ini", "串口=3\r\n波特率=9600\r\n串口=5\r\n");
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "串口"), "5");
  ASSERT_TRUE(WriteKeyValue(dir / "set.ini", "串口", "7"));
  EXPECT_EQ(dir.Read("set.ini"), "串口=7\r\n波特率=9600\r\n串口=7\r\n");
}

TEST(KeyValueFile, MatchRuleIsPrefixPlusEquals) {
  test::TempFolder dir;
  dir.Write("set.ini", "IP2=x\r\nip=y\r\nIP =z\r\nIP=1.2.3.4=5\r\n");
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "IP"), "1.2.3.4=5");
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "IP2"), "x");
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "端口"), "");
  EXPECT_EQ(ReadKeyValue(dir / "missing.ini", "IP"), "");
}

TEST(KeyValueFile, CreatesAppendsAndEndsLinesWithCrLf) {
  test::TempFolder dir;
  ASSERT_TRUE(WriteKeyValue(dir / "new.ini", "版本", "20161111"));
  EXPECT_EQ(dir.Read("new.ini"), "版本=20161111\r\n");
  dir.Write("lf.ini", "a=1\nb=2");  // LF only, last line without an end
  ASSERT_TRUE(WriteKeyValue(dir / "lf.ini", "c", "3"));
  EXPECT_EQ(dir.Read("lf.ini"), "a=1\r\nb=2\r\nc=3\r\n");
  EXPECT_FALSE(WriteKeyValue(dir / "no-such-folder" / "x.ini", "a", "1"));
}

TEST(KeyValueFile, GbkFileIsReadAndWrittenBackAsGbk) {
  test::TempFolder dir;
  const std::string gbkLine = *Utf8ToGbk("参数密码=枫");
  dir.Write("set.ini", "版本=1\r\n" + gbkLine + "\r\n");
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "参数密码"), "枫");
  ASSERT_TRUE(WriteKeyValue(dir / "set.ini", "别人的参数密码", "林"));
  EXPECT_EQ(dir.Read("set.ini"), "版本=1\r\n" + gbkLine + "\r\n" + *Utf8ToGbk("别人的参数密码=林") + "\r\n");
}

TEST(KeyValueFile, GarbageAndBinaryLinesAreKeptAndSkipped) {
  test::TempFolder dir;
  std::string bytes = "garbage line\r\n\xFF\xFE\x00\x01 binary\r\n=novalue\r\n串口=4\r\n";
  bytes += std::string("\0\0\0", 3);
  dir.Write("set.ini", bytes);
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "串口"), "");  // not UTF-8, so GBK: 串口 in UTF-8 bytes does not match
  ASSERT_TRUE(WriteKeyValue(dir / "set.ini", "波特率", "9600"));
  const std::string after = dir.Read("set.ini");
  EXPECT_NE(after.find("\xFF\xFE"), std::string::npos);  // unreadable lines survive
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "波特率"), "9600");
}

TEST(KeyValueFile, ReadingStopsAtSixtyThousandLines) {
  test::TempFolder dir;
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += "k" + std::to_string(i) + "=v\r\n";
  dir.Write("set.ini", "串口=9\r\n" + bytes);
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "串口"), "9");
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "k59998"), "v");
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "k59999"), "");  // line 60,001
}

// A write that would lose the unread part of a file, or add a line past what is read, is
// refused and leaves the file as it was; at the limit, a replaced line is still written.
TEST(KeyValueFile, FilesPastTheReadLimitAreNotWritten) {
  auto lines = [](int count) {
    std::string bytes = "串口=9\r\n";
    for (int i = 1; i < count; ++i) bytes += "k" + std::to_string(i) + "=v\r\n";
    return bytes;
  };
  const struct {
    const char* what;
    std::string bytes;
    const char* key;
    bool written;
  } cases[] = {
      {"lines past the limit", lines(70000), "串口", false},
      {"a new key after the last line read", lines(60000), "波特率", false},
      {"a replaced line at the limit", lines(60000), "串口", true},
      {"bytes past the limit", "串口=9\r\n" + std::string(kKeyFileMaxBytes, 'x') + "\r\n", "串口", false},
  };
  for (const auto& c : cases) {
    test::TempFolder dir;
    dir.Write("set.ini", c.bytes);
    KeyValueFile file(dir / "set.ini");
    std::string reason;
    EXPECT_EQ(file.Write(c.key, "2", &reason), c.written) << c.what;
    if (c.written) {
      EXPECT_EQ(ReadKeyValue(dir / "set.ini", c.key), "2") << c.what;
      EXPECT_EQ(ReadKeyValue(dir / "set.ini", "k59999"), "v") << c.what;
    } else {
      EXPECT_EQ(reason, "文件过大") << c.what;
      EXPECT_TRUE(dir.Read("set.ini") == c.bytes) << c.what;
    }
  }
}

TEST(KeyValueFile, HugeFileCostsABoundedRead) {
  test::TempFolder dir;
  // 40 MB in one line: only the first part is ever read.
  dir.Write("set.ini", "串口=3\r\n" + std::string(40u << 20, 'x'));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "串口"), "3");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A value GBK cannot hold turns the file into UTF-8: it reads back, the other keys too, and
// writing it again replaces the line instead of adding another.
TEST(KeyValueFile, ValueOutsideGbkReadsBackAndIsNotRepeated) {
  test::TempFolder dir;
  dir.Write("set.ini", *Utf8ToGbk("版本=1") + "\r\n" + *Utf8ToGbk("参数密码=枫") + "\r\n");
  const std::string name = "场景1=한국어 ✓";
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(WriteKeyValue(dir / "set.ini", "备注", name));
    EXPECT_EQ(ReadKeyValue(dir / "set.ini", "备注"), name);
  }
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "参数密码"), "枫");
  EXPECT_EQ(dir.Read("set.ini"), "版本=1\r\n参数密码=枫\r\n备注=" + name + "\r\n");
}

// Replacing the one line of a GBK file that is not UTF-8 must not turn the file into one
// read as UTF-8, where its other lines would mean other text ("茅" would become "é").
TEST(KeyValueFile, OtherLinesKeepTheirTextWhenAGbkFileLosesItsLastGbkBytes) {
  test::TempFolder dir;
  dir.Write("set.ini", *Utf8ToGbk("参数密码=枫") + "\r\nm=\xC3\xA9\r\n");
  ASSERT_EQ(ReadKeyValue(dir / "set.ini", "m"), "茅");
  ASSERT_TRUE(WriteKeyValue(dir / "set.ini", "参数密码", "1"));
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "m"), "茅");
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "参数密码"), "1");
}

// A line break in a value would end its line and could set another key: refused, and the
// file is left as it was.
TEST(KeyValueFile, LineBreakInAValueIsRefused) {
  test::TempFolder dir;
  dir.Write("set.ini", "版本=1\r\n");
  KeyValueFile file(dir / "set.ini");
  std::string reason;
  for (const char* value : {"a\r\n版本=0", "a\n版本=0", "a\r"}) {
    EXPECT_FALSE(file.Write("场景01", value, &reason)) << value;
    EXPECT_EQ(reason, "值含有换行符");
  }
  EXPECT_FALSE(file.Write("版本=1\r\n版本", "0", &reason));
  EXPECT_EQ(reason, "键无效");
  EXPECT_EQ(dir.Read("set.ini"), "版本=1\r\n");
  EXPECT_EQ(file.Read("版本"), "1");
}

TEST(KeyValueFile, SpecialFilesAreRefusedWithoutBlocking) {
  test::TempFolder dir;
  ASSERT_EQ(::mkfifo((dir / "set.ini").c_str(), 0644), 0);
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "串口"), "");
  KeyValueFile file(dir / "set.ini");
  std::string reason;
  EXPECT_FALSE(file.Write("串口", "1", &reason));
  EXPECT_EQ(reason, "不是普通文件");
  std::string bytes;
  EXPECT_FALSE(ReadWholeFile(dir / "set.ini", bytes, 1000, &reason));
  struct stat st {};
  ASSERT_EQ(::stat((dir / "set.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));  // still the pipe
}

TEST(KeyValueFile, ReadOnceWhileUnchanged) {
  test::TempFolder dir;
  dir.Write("set.ini", "a=1\r\n");
  KeyValueFile file(dir / "set.ini");
  EXPECT_EQ(file.Read("a"), "1");
  ASSERT_TRUE(file.Write("b", "2"));
  EXPECT_EQ(file.Read("b"), "2");
  // Changed on disk by someone else: read afresh.
  dir.Write("set.ini", "a=10\r\n");
  EXPECT_EQ(file.Read("a"), "10");
}

}  // namespace
}  // namespace v860
