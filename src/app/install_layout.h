// Whether an executable runs from an installed system layout rather than a portable folder.
#pragma once

#include <filesystem>

namespace v860 {

// The desktop entry the package installs under <prefix>/share/applications.
inline constexpr char kDesktopEntryName[] = "org.v860.Console.desktop";

// True when `executableFolder` is <prefix>/bin of an installed package (the desktop entry
// lies in <prefix>/share/applications). Such a folder is never the program's folder, even
// for root who could write there: settings and backups belong to the user, not to /usr/bin.
bool InstalledLayout(const std::filesystem::path& executableFolder);

}  // namespace v860
