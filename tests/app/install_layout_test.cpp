#include "app/install_layout.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace v860 {
namespace {

namespace fs = std::filesystem;

// A prefix with the package's desktop entry, and other folders an executable may run from.
TEST(InstalledLayout, OnlyThePrefixBinOfAnInstalledPackage) {
  test::TempFolder root;
  fs::create_directories(root / "usr/bin");
  fs::create_directories(root / "usr/share/applications");
  root.Write(std::string("usr/share/applications/") + kDesktopEntryName, "[Desktop Entry]\n");
  fs::create_directories(root / "portable/bin");  // unpacked by hand: no desktop entry
  fs::create_directories(root / "usr/src");        // a build folder inside the prefix
  fs::create_directories(root / "odd/bin");
  fs::create_directories(root / "odd/share/applications" / kDesktopEntryName);  // a folder, not the entry

  const struct {
    std::string folder;
    bool installed;
  } cases[] = {
      {"usr/bin", true},        {"usr/bin/", true},  {"usr/bin/../bin", true}, {"portable/bin", false},
      {"usr/src", false},       {"odd/bin", false},  {"missing/bin", false},
  };
  for (const auto& c : cases) EXPECT_EQ(InstalledLayout(root.path() / c.folder), c.installed) << c.folder;
}

}  // namespace
}  // namespace v860
