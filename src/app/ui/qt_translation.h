// Qt's own texts (message box buttons, file dialogs) in Chinese, like the rest of the console.
#pragma once

#include <QTranslator>
#include <memory>

namespace v860 {

// Loads Qt's Chinese translation (qtbase_zh_CN from Qt's translations folder, Debian package
// qt6-translations-l10n) and installs it on the application. Null when it is not installed:
// the dialogs then stay in English, nothing else changes. Keep the result alive while the
// application runs; destroying it removes the translation.
std::unique_ptr<QTranslator> InstallQtChinese();

}  // namespace v860
