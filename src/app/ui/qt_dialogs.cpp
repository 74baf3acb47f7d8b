/*
 * Shows the console's message boxes and file dialogs over a parent widget, which may be unset or
 * may go away. Questions block in their own event loop and return the answer. Notices from Inform
 * and InformTitled open without blocking, are tracked as guarded pointers in boxes_, and a notice
 * already on screen is raised rather than shown again. Box captions come from the main window's
 * title with its changing parts cut off. File dialogs remember, per filter, the folder of the last
 * chosen file.
 */
#include "app/ui/qt_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

#include "app/ui/window_helpers.h"

namespace v860 {

using ui::Q;

QString QtDialogs::Caption(const QString& title) const {
  // A given title is used as it is; with no parent there is no window title to borrow, so the
  // empty title stays.
  if (!title.isEmpty() || !parent_) return title;
  // The program's name and version only: the link status and the unsaved mark change while
  // a box is open, and a box left open would show them stale.
  const QString caption = parent_->window()->windowTitle();
  // For example, "Console 2 [linked]" and "Console 2 *" both become "Console 2"; the " *" is only
  // chopped when it ends what is left after the cut at '['.
  const qsizetype status = caption.indexOf(QLatin1Char('['));
  QString name = status >= 0 ? caption.left(status) : caption;
  if (name.endsWith(QStringLiteral(" *"))) name.chop(2);
  return name.trimmed();
}

bool QtDialogs::AskYesNo(const std::string& text) {
  return QMessageBox::question(parent_, Caption(), Q(text), QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

bool QtDialogs::AskYesNoDefaultNo(const std::string& text) {
  return QMessageBox::question(parent_, Caption(), Q(text), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

SaveAnswer QtDialogs::AskSaveChanges(const std::string& text) {
  QMessageBox box(QMessageBox::Question, Caption(), Q(text), QMessageBox::NoButton, parent_);
  QPushButton* save = box.addButton(Q("保存"), QMessageBox::AcceptRole);
  QPushButton* discard = box.addButton(Q("不保存"), QMessageBox::DestructiveRole);
  QPushButton* cancel = box.addButton(Q("取消"), QMessageBox::RejectRole);
  save->setObjectName(QStringLiteral("保存"));
  discard->setObjectName(QStringLiteral("不保存"));
  cancel->setObjectName(QStringLiteral("取消"));
  box.setDefaultButton(save);
  box.setEscapeButton(cancel);
  // Escape, closing the box or any other way out leaves clickedButton() at neither save nor
  // discard, so it counts as kCancel.
  box.exec();
  if (box.clickedButton() == save) return SaveAnswer::kSave;
  if (box.clickedButton() == discard) return SaveAnswer::kDiscard;
  return SaveAnswer::kCancel;
}

void QtDialogs::Inform(const std::string& text) { ShowBox(QMessageBox::Information, QString(), Q(text)); }

void QtDialogs::InformTitled(const std::string& title, const std::string& text) {
  ShowBox(QMessageBox::NoIcon, Q(title), Q(text));
}

void QtDialogs::ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text) {
  // Closed boxes delete themselves (WA_DeleteOnClose), which nulls their QPointer; dropping those
  // first lets the loop below dereference every entry.
  std::erase_if(boxes_, [](const QPointer<QMessageBox>& box) { return box.isNull(); });
  for (const QPointer<QMessageBox>& box : boxes_)
    if (box->isVisible() && box->property("askedTitle").toString() == title && box->text() == text) {
      box->raise();
      return;
    }
  auto* box = new QMessageBox(icon, Caption(title), text, QMessageBox::Ok, parent_);
  box->setProperty("askedTitle", title);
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

QString QtDialogs::StartFolder(const std::string& filter, const std::string& folder) const {
  const auto last = lastFolders_.find(filter);
  // A remembered folder that has since been removed falls back to the caller's folder.
  if (last != lastFolders_.end() && QDir(last->second).exists()) return last->second;
  return Q(folder);
}

std::optional<std::string> QtDialogs::Chosen(const std::string& filter, const QString& file) {
  if (file.isEmpty()) return std::nullopt;
  // Only a chosen file updates the memory; a cancelled dialog returns an empty name and leaves the
  // last folder as it was.
  lastFolders_[filter] = QFileInfo(file).absolutePath();
  return file.toStdString();
}

std::optional<std::string> QtDialogs::OpenFile(const std::string& title, const std::string& filter,
                                               const std::string& folder) {
  return Chosen(filter, QFileDialog::getOpenFileName(parent_, Q(title), StartFolder(filter, folder), Q(filter)));
}

std::optional<std::string> QtDialogs::SaveFile(const std::string& title, const std::string& filter,
                                               const std::string& folder) {
  return Chosen(filter, QFileDialog::getSaveFileName(parent_, Q(title), StartFolder(filter, folder), Q(filter)));
}

}  // namespace v860
