#include "app/ui/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <vector>

#include "app/ui/window_helpers.h"

namespace v860 {

using ui::Q;

bool QtDialogs::AskYesNo(const std::string& text) {
  return QMessageBox::question(parent_, QString(), Q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void QtDialogs::Inform(const std::string& text) { ShowBox(QMessageBox::Information, QString(), Q(text)); }

void QtDialogs::InformTitled(const std::string& title, const std::string& text) {
  ShowBox(QMessageBox::NoIcon, Q(title), Q(text));
}

void QtDialogs::ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
  std::erase_if(boxes_, [](const QPointer<QMessageBox>& box) { return box.isNull(); });
  for (const QPointer<QMessageBox>& box : boxes_)
    if (box->isVisible() && box->windowTitle() == title && box->text() == text) {
      box->raise();
      return;
    }
  auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent_);
  box->setAttribute(Qt::WA_DeleteOnClose);
  // open(), not exec(): window-modal, and no event loop of its own.
  box->open();
  boxes_.emplace_back(box);
}

std::vector<QMessageBox*> QtDialogs::OpenBoxes() const {
  std::vector<QMessageBox*> open;
  for (const QPointer<QMessageBox>& box : boxes_)
    if (!box.isNull() && box->isVisible()) open.push_back(box.data());
  return open;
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
