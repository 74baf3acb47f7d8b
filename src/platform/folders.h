// Where the program's own folder is: set.ini, the fixture library, backups and uploads.
#pragma once

#include <QString>
#include <QStringList>

namespace v860 {

// --data-dir DIR, else $V860_HOME, else the executable's folder when writable and not an
// installed <prefix>/bin, else the XDG data folder. The folder is created when missing.
QString ResolveProgramFolder(const QStringList& arguments, const QString& executableFolder);
bool FolderWritable(const QString& folder);

}  // namespace v860
