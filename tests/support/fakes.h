// Recording stand-ins for what the platform shows and starts: message boxes
// and dialogs, and the shell.
#pragma once

#include "platform/shell.h"
#include "platform/uiservices.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace zen::platform {

// Records every call and answers from queues the test fills.
class FakeUiServices : public UiServices {
 public:
  QStringList messages;
  QStringList confirmations;
  QStringList folderTitles;
  QList<QWidget*> folderOwners;
  QStringList inputPrompts;
  QStringList saveFilters;
  QList<bool> saveAsks;  // askOverwrite of each save dialog
  std::optional<QString> nextFolder;
  std::optional<QString> nextSaveFile;
  std::optional<QString> nextInput;
  bool nextConfirm = true;

  void message(const QString& text) override { messages << text; }
  bool confirm(const QString& text) override {
    confirmations << text;
    return nextConfirm;
  }
  std::optional<QString> chooseFolder(const QString& title, const QString&, QWidget* owner) override {
    folderTitles << title;
    folderOwners << owner;
    return nextFolder;
  }
  std::optional<QString> saveFile(const QString& filter, const QString&, const QString&, bool askOverwrite) override {
    saveFilters << filter;
    saveAsks << askOverwrite;
    return nextSaveFile;
  }
  std::optional<QString> inputBox(const QString&, const QString& prompt, const QString&) override {
    inputPrompts << prompt;
    return nextInput;
  }
};

class FakeShell : public Shell {
 public:
  QStringList opened;                    // as shown
  std::vector<std::string> openedPaths;  // the bytes
  QStringList addresses;
  void open(const std::string& path) override {
    opened << QString::fromStdString(path);
    openedPaths.push_back(path);
  }
  void openAddress(const QString& url) override { addresses << url; }
};

}  // namespace zen::platform
