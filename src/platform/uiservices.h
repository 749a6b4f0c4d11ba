// Message boxes, confirmations, folder and save dialogs and the input box,
// behind one interface: the program uses QtUiServices, tests a recording fake
// (tests/support/fakes.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace zen::platform {

class UiServices {
 public:
  virtual ~UiServices() = default;
  // Plain message box: caption "Zenbrix", one OK button.
  virtual void message(const QString& text) = 0;
  // Confirmation box: caption "確認", buttons "はい(&Y)" / "いいえ(&N)". True for yes.
  virtual bool confirm(const QString& text) = 0;
  // Single-folder chooser, owned by `owner` (kept above it) or, when that is
  // null, by the main window; nullopt when cancelled.
  virtual std::optional<QString> chooseFolder(const QString& title, const QString& initialFolder, QWidget* owner) = 0;
  // Save dialog; nullopt when cancelled. With askOverwrite it asks before an
  // existing file is chosen; without, it takes any name without a question.
  virtual std::optional<QString> saveFile(const QString& filter, const QString& defaultName,
                                          const QString& initialFolder, bool askOverwrite) = 0;
  // Input box; nullopt when cancelled.
  virtual std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& initial) = 0;
};

// A save-dialog filter written as "label|patterns|label|patterns" (patterns
// separated by ';') in Qt's form "label (patterns);;..."; "*.*" becomes "*"
// so that names without an extension are listed too. A filter without '|' is
// taken to be in Qt's form already.
QString qtFileFilter(const QString& filter);

class QtUiServices : public UiServices {
 public:
  explicit QtUiServices(QWidget* parent = nullptr) : parent_(parent) {}
  void setParent(QWidget* parent) { parent_ = parent; }
  void message(const QString& text) override;
  bool confirm(const QString& text) override;
  std::optional<QString> chooseFolder(const QString& title, const QString& initialFolder, QWidget* owner) override;
  std::optional<QString> saveFile(const QString& filter, const QString& defaultName, const QString& initialFolder,
                                  bool askOverwrite) override;
  std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& initial) override;

 private:
  QWidget* parent_;
};

}  // namespace zen::platform
