#include "app/ui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>

#include "app/ui/window_helpers.h"

namespace v860 {

using ui::Q;

bool QtDialogs::AskYesNo(const std::string& text) {
  return QMessageBox::question(parent_, QString(), Q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::Inform(const std::string& text) { QMessageBox::information(parent_, QString(), Q(text)); }

void QtDialogs::InformTitled(const std::string& title, const std::string& text) {
  auto* box = new QMessageBox(QMessageBox::NoIcon, Q(title), Q(text), QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

std::optional<std::string> QtDialogs::OpenFile(const std::string& title, const std::string& filter,
                                               const std::string& folder) {
  const QString f = QFileDialog::getOpenFileName(parent_, Q(title), Q(folder), Q(filter));
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

std::optional<std::string> QtDialogs::SaveFile(const std::string& title, const std::string& filter,
                                               const std::string& folder) {
  const QString f = QFileDialog::getSaveFileName(parent_, Q(title), Q(folder), Q(filter));
  if (f.isEmpty()) return std::nullopt;
  return f.toStdString();
}

}  // namespace v860
