/*
 * Tells whether an executable folder is <prefix>/bin of an installed package.
 */
#include "app/install_layout.h"

namespace v860 {

bool InstalledLayout(const std::filesystem::path& executableFolder) {
  const std::filesystem::path folder = executableFolder.lexically_normal();
  // A folder with a trailing slash has no filename, so its parent is used: "/usr/bin/" gives
  // "/usr/bin".
  const std::filesystem::path bin = folder.has_filename() ? folder : folder.parent_path();
  if (bin.filename() != "bin") return false;
  std::error_code ec;
  return std::filesystem::is_regular_file(bin.parent_path() / "share" / "applications" / kDesktopEntryName, ec);
}

}  // namespace v860
