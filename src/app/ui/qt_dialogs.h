// Message boxes under the main window's caption and the standard file dialogs.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <map>
#include <vector>

#include "app/user_dialogs.h"

namespace v860 {

class QtDialogs : public UserDialogs {
 public:
  void SetParent(QWidget* parent) { parent_ = parent; }
  bool AskYesNo(const std::string& text) override;
  bool AskYesNoDefaultNo(const std::string& text) override;
  SaveAnswer AskSaveChanges(const std::string& text) override;
  // Told from anywhere, a scheduler tier included: the box opens without a nested event
  // loop and the call returns at once, so the timer that runs the tiers keeps firing while
  // the box is shown. A text already showing in an open box is not opened twice.
  void Inform(const std::string& text) override;
  void InformTitled(const std::string& title, const std::string& text) override;
  // File dialogs start in the folder last used for the same kind of file (its filter),
  // else in `folder`.
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) override;
  std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) override;
  // The boxes Inform and InformTitled opened that are still open.
  std::vector<QMessageBox*> OpenBoxes() const;

 private:
  void ShowBox(QMessageBox::Icon icon, const QString& title, const QString& text);
  // Boxes carry the main window's caption rather than the program's file name.
  QString Caption(const QString& title = {}) const;
  QString StartFolder(const std::string& filter, const std::string& folder) const;
  std::optional<std::string> Chosen(const std::string& filter, const QString& file);

  QPointer<QWidget> parent_;
  std::vector<QPointer<QMessageBox>> boxes_;
  std::map<std::string, QString> lastFolders_;  // by filter
};

}  // namespace v860
