// Where the program's own folder is: set.ini, the fixture library, backups and uploads.
#pragma once

#include <QString>
#include <QStringList>
#include <filesystem>

namespace v860 {

// --data-dir DIR, else $V860_HOME, else the executable's folder when writable and not an
// installed <prefix>/bin, else the XDG data folder. The folder is created when missing.
QString ResolveProgramFolder(const QStringList& arguments, const QString& executableFolder);
bool FolderWritable(const QString& folder);

// What the console may throw away and work out again (song analyses, the fixture-definition
// catalogue): $XDG_CACHE_HOME/v860-console, else ~/.cache/v860-console; empty when neither is set.
std::filesystem::path UserCacheFolder();

}  // namespace v860
