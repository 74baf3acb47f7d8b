// Message boxes without a title and the standard file dialogs.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/user_dialogs.h"

namespace v860 {

class QtDialogs : public UserDialogs {
 public:
  void SetParent(QWidget* parent) { parent_ = parent; }
  bool AskYesNo(const std::string& text) override;
  void Inform(const std::string& text) override;
  void InformTitled(const std::string& title, const std::string& text) override;
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) override;
  std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace v860
