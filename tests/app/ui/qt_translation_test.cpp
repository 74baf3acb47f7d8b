/*
 * Checks that InstallQtChinese changes Qt's standard button text: a box built before it shows Qt's
 * English Yes, and a box built after it shows Chinese Yes and No.
 */
#include "app/ui/qt_translation.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

namespace v860 {
namespace {

// The buttons of a message box speak Chinese once Qt's translation is installed.
TEST(QtTranslation, MessageBoxButtonsAreChinese) {
  QMessageBox english;
  english.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  ASSERT_EQ(english.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
  const auto chinese = InstallQtChinese();
  // A null result means Qt's translation files were not found, and the message names the package
  // to install.
  ASSERT_NE(chinese, nullptr) << "qt6-translations-l10n is not installed";
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  // startsWith, since the translated text can carry more than the word itself.
  EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(QStringLiteral("是")))
      << box.button(QMessageBox::Yes)->text().toStdString();
  EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(QStringLiteral("否")));
}

}  // namespace
}  // namespace v860
