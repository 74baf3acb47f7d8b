/*
 * Chooses and creates the program's data folder, tests whether a folder can be written, and finds
 * the cache folder from the environment.
 */
#include "platform/folders.h"

#include <cstdlib>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "app/install_layout.h"

namespace v860 {

bool FolderWritable(const QString& folder) {
  // Writability is tested by actually creating a file; QTemporaryFile removes it when the probe
  // goes out of scope.
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".v860-probe-XXXXXX")));
  return probe.open();
}

QString ResolveProgramFolder(const QStringList& arguments, const QString& executableFolder) {
  QString folder;
  // The last --data-dir given wins; mid(11) skips the 11 characters of "--data-dir=".
  for (int i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments[i];
    if (a == QLatin1String("--data-dir") && i + 1 < arguments.size())
      folder = arguments[i + 1];
    else if (a.startsWith(QLatin1String("--data-dir=")))
      folder = a.mid(11);
  }
  if (folder.isEmpty()) folder = qEnvironmentVariable("V860_HOME");
  // An installed layout is never used, even when it is writable.
  if (folder.isEmpty() && !executableFolder.isEmpty() && !InstalledLayout(executableFolder.toStdString()) &&
      FolderWritable(executableFolder))
    folder = executableFolder;
  if (folder.isEmpty()) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    folder = QDir(data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data)
                 .filePath(QStringLiteral("v860-console"));
  }
  QDir().mkpath(folder);
  // The folder is created and returned as an absolute path, so a relative --data-dir is resolved
  // against the current directory.
  return QDir(folder).absolutePath();
}

std::filesystem::path UserCacheFolder() {
  // Only an absolute XDG_CACHE_HOME is used; a relative one falls through to HOME.
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / "v860-console";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::filesystem::path(home) / ".cache" / "v860-console";
  return {};
}

}  // namespace v860
