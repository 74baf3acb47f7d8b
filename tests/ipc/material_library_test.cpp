/*
 * Tests the material-library client against a fake clock. A bench builds a console and a client,
 * captures each outgoing message instead of sending it, and advances time in 5 ms scheduler ticks.
 * Incoming messages are built with WrapMessage and MessageBody and fed to Receive, and the replies
 * are parsed back with ParseMessage. The tests cover the fixture description fields, when the
 * replies to an announcement go out, and the delayed load and removal of the temporary material
 * file, also when a symlink sits at its name.
 */
#include "ipc/material_library.h"

#include <gtest/gtest.h>

#include "ipc/message.h"
#include "support/temp_folder.h"

namespace v860 {
namespace {

struct Bench {
  test::TempFolder dir;
  FakeClock clock;
  ScriptedDialogs dialogs;
  // Built after dir and clock, and client after console, because each is constructed from the
  // members before it.
  Console console{clock, dialogs, dir.path()};
  MaterialLibraryClient client{console};
  std::vector<std::pair<std::string, std::uint64_t>> sent;

  Bench() {
    // Captures the text and the peer id of each message instead of sending them over a socket.
    client.send = [this](const std::string& text, std::uint64_t peer) { sent.emplace_back(text, peer); };
  }
  // Advances the clock in 5 ms steps and ticks after each one, so Run(10) is two ticks.
  void Run(std::int64_t ms) {
    for (std::int64_t t = 0; t < ms; t += 5) {
      clock.Advance(5);
      console.scheduler.Tick();
    }
  }
};

std::vector<std::string> Fields(const std::string& text) {
  // Gives an empty vector when parsing fails, so a following .at(1) throws instead of reading a
  // missing field.
  return ParseMessage(text).value_or(std::vector<std::string>{});
}

TEST(MaterialLibrary, FixtureMessageDescribesTheMaterialEditorsFixtureOnly) {
  Bench b;
  Fixture& f = b.console.project.fixtures[3];
  f.name = u"摇头灯";
  f.unitCount = 2;
  f.channelCount = 3;
  f.channelDescription[1] = u"水平";
  // Description 40 lands at field 42, which is 3 + 40 - 1.
  f.channelDescription[40] = u"末\n行";
  b.console.selection.fixture = 3;

  b.console.activeEditor = ActiveEditor::kMaterial;
  auto fields = FixtureInfoFields(b.console);
  ASSERT_EQ(fields.size(), 43u);
  EXPECT_EQ(fields[0], "摇头灯");
  EXPECT_EQ(fields[1], "2");
  EXPECT_EQ(fields[2], "3");
  EXPECT_EQ(fields[3], "水平");
  EXPECT_EQ(fields[42], "末 行");  // a line break would end the message on the wire

  for (const ActiveEditor editor : {ActiveEditor::kNone, ActiveEditor::kDmxDemo, ActiveEditor::kProgram}) {
    b.console.activeEditor = editor;
    fields = FixtureInfoFields(b.console);
    ASSERT_EQ(fields.size(), 43u);
    EXPECT_EQ(fields[0], kNotMaterialEditor);
    EXPECT_EQ(fields[1], "0");
    EXPECT_EQ(fields[2], "0");
    EXPECT_EQ(fields[3], "");
  }
}

TEST(MaterialLibrary, AnnouncementIsAnsweredOnTheTenMillisecondTier) {
  Bench b;
  // The peer field "0000000042" comes back as peer number 42 on the reply.
  b.client.Receive(WrapMessage(MessageBody(kAnnounce, {"0000000042"}), 1));
  // Within two ticks the fixture info goes out; the acknowledgement follows within the next 10 ms,
  // and nothing more is sent in the 100 ms after that.
  b.Run(10);
  ASSERT_EQ(b.sent.size(), 1u);
  EXPECT_EQ(b.sent[0].second, 42u);
  EXPECT_EQ(Fields(b.sent[0].first).at(1), kFixtureInfo);
  b.Run(10);
  ASSERT_EQ(b.sent.size(), 2u);
  EXPECT_EQ(Fields(b.sent[1].first).at(1), kAnnounceOk);
  b.Run(100);
  EXPECT_EQ(b.sent.size(), 2u);
}

TEST(MaterialLibrary, MaterialIsLoadedAfterItSettlesAndTheFileIsRemoved) {
  Bench b;
  std::vector<std::string> loaded;
  b.console.loadMaterialFromFile = [&](const std::filesystem::path& file) {
    EXPECT_EQ(file, b.dir.path() / "sctemp.sc10");
    loaded.push_back(b.dir.Read("sctemp.sc10"));
    return true;
  };
  // The hex text is written as five raw bytes at once, before any tick.
  b.client.Receive(WrapMessage(MessageBody(kMaterialData, {"1703300161"}), 1));
  EXPECT_EQ(b.dir.Read("sctemp.sc10"), std::string("\x17\x03\x30\x01\x61", 5));
  b.Run(95);
  EXPECT_TRUE(loaded.empty());  // the file gets its 100 ms first
  // By 115 ms the delay has passed: the file is loaded once and removed.
  b.Run(20);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], std::string("\x17\x03\x30\x01\x61", 5));
  EXPECT_FALSE(std::filesystem::exists(b.dir.path() / "sctemp.sc10"));
  // Nothing is sent back for a material.
  EXPECT_TRUE(b.sent.empty());
}

TEST(MaterialLibrary, TemporaryFileNeverFollowsAPlantedLink) {
  Bench b;
  b.dir.Write("victim", "keep");
  // A symlink planted at the temporary name must be neither written through nor handed to the
  // loader.
  std::filesystem::create_symlink(b.dir.path() / "victim", b.dir.path() / "sctemp.sc10");
  bool called = false;
  b.console.loadMaterialFromFile = [&](const std::filesystem::path& file) {
    called = true;
    EXPECT_FALSE(std::filesystem::is_symlink(file));
    return true;
  };
  b.client.Receive(WrapMessage(MessageBody(kMaterialData, {"170330"}), 1));
  b.Run(120);
  EXPECT_TRUE(called);
  EXPECT_EQ(b.dir.Read("victim"), "keep");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(b.dir.path() / "sctemp.sc10")));
  // No temporary file is left behind either.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(b.dir.path()))
    files += entry.path().filename() != "victim";
  EXPECT_EQ(files, 0);
}

}  // namespace
}  // namespace v860
