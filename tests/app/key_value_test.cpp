#include "app/key_value.h"

#include <gtest/gtest.h>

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

TEST(KeyValueFile, HundredThousandLinesKeepEveryLine) {
  test::TempFolder dir;
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += "k" + std::to_string(i) + "=v\r\n";
  bytes += "串口=9\r\n";
  dir.Write("set.ini", bytes);
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "串口"), "9");
  ASSERT_TRUE(WriteKeyValue(dir / "set.ini", "串口", "2"));
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "k99999"), "v");
  EXPECT_EQ(ReadKeyValue(dir / "set.ini", "串口"), "2");
}

}  // namespace
}  // namespace v860
