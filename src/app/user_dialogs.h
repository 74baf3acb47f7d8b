// Everything that asks or tells the user. The window layer shows message boxes and file
// dialogs; tests and the command line script the answers and record the texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace v860 {

// The answers before unsaved work would be replaced: 保存 / 不保存 / 取消.
enum class SaveAnswer { kSave, kDiscard, kCancel };

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  virtual bool AskYesNo(const std::string& text) = 0;
  // The same question where Yes loses something: No is the default answer (Enter, a stray
  // key press).
  virtual bool AskYesNoDefaultNo(const std::string& text) { return AskYesNo(text); }
  // Unsaved work is about to be replaced. Without a person to ask, it goes on as before.
  virtual SaveAnswer AskSaveChanges(const std::string& text) {
    (void)text;
    return SaveAnswer::kDiscard;
  }
  virtual void Inform(const std::string& text) = 0;
  // A box with a title of its own (the socket layer's error box); it must not wait for the
  // user inside a socket event, so implementations show it without blocking.
  virtual void InformTitled(const std::string& title, const std::string& text) {
    (void)title;
    Inform(text);
  }
  // filter in the form "V01文件(*.V01)"; nullopt when cancelled. Paths are UTF-8.
  virtual std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                              const std::string& folder) = 0;
  virtual std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                              const std::string& folder) = 0;
};

// Answers from a script, texts recorded: for tests and headless use.
class ScriptedDialogs : public UserDialogs {
 public:
  struct FileRequest {
    std::string title, filter, folder;
  };
  bool AskYesNo(const std::string& text) override {
    asked.push_back(text);
    if (answers.empty()) return defaultAnswer;
    const bool a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  SaveAnswer AskSaveChanges(const std::string& text) override {
    askedSave.push_back(text);
    if (saveAnswers.empty()) return SaveAnswer::kDiscard;
    const SaveAnswer a = saveAnswers.front();
    saveAnswers.erase(saveAnswers.begin());
    return a;
  }
  void Inform(const std::string& text) override { informed.push_back(text); }
  void InformTitled(const std::string& title, const std::string& text) override {
    titles.push_back(title);
    informed.push_back(text);
  }
  std::optional<std::string> OpenFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) override {
    fileRequests.push_back({title, filter, folder});
    return TakeFile();
  }
  std::optional<std::string> SaveFile(const std::string& title, const std::string& filter,
                                      const std::string& folder) override {
    fileRequests.push_back({title, filter, folder});
    return TakeFile();
  }

  std::vector<bool> answers;
  bool defaultAnswer = false;
  std::vector<std::optional<std::string>> files;
  std::vector<std::string> asked, informed;
  std::vector<SaveAnswer> saveAnswers;  // then kDiscard
  std::vector<std::string> askedSave;
  std::vector<std::string> titles;  // of InformTitled boxes
  std::vector<FileRequest> fileRequests;

 private:
  std::optional<std::string> TakeFile() {
    if (files.empty()) return std::nullopt;
    auto f = files.front();
    files.erase(files.begin());
    return f;
  }
};

}  // namespace v860
