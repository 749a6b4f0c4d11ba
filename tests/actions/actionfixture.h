// Shared pieces of the action tests: a result list with rows, the recording
// fakes of the platform and of the word processor's automation, and a context
// that ties them together.
#pragma once

#include "actions/context.h"
#include "extract/cache.h"
#include "platform/errors.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <QItemSelectionModel>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zen::test {

// Also writes down what each save dialog proposed.
struct RecordingUi : platform::FakeUiServices {
  QStringList saveNames, saveFolders;
  std::optional<QString> saveFile(const QString& filter, const QString& name, const QString& folder,
                                  bool askOverwrite) override {
    saveNames << name;
    saveFolders << folder;
    return FakeUiServices::saveFile(filter, name, folder, askOverwrite);
  }
};

// Everything the automation objects were asked, in order. Fetching an object
// (Documents, Selection, Find) is counted, not listed; calls and property
// assignments are listed as "Selection.Find.MatchCase := true".
struct AutomationLog {
  std::vector<std::string> progIds;
  std::vector<std::string> lines;
  std::map<std::string, int> fetched;
  std::string failOn;  // a call or assignment line prefix that raises zen::Error
};

class RecordingAutomation : public actions::Automation {
 public:
  RecordingAutomation(std::shared_ptr<AutomationLog> log, std::string path = {})
      : log_(std::move(log)), path_(std::move(path)) {}

  actions::Variant get(std::string_view name) override {
    ++log_->fetched[std::string(name)];
    return std::shared_ptr<Automation>(std::make_shared<RecordingAutomation>(log_, path_ + std::string(name) + "."));
  }
  void set(std::string_view name, const actions::Variant& value) override {
    record(path_ + std::string(name) + " := " + value.describe());
  }
  actions::Variant call(std::string_view name, const std::vector<actions::Variant>& args) override {
    std::string line = path_ + std::string(name) + "(";
    for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i].describe();
    record(line + ")");
    return {};
  }

 private:
  void record(const std::string& line) {
    if (!log_->failOn.empty() && line.rfind(log_->failOn, 0) == 0) throw Error("文書を開けません");
    log_->lines.push_back(line);
  }

  std::shared_ptr<AutomationLog> log_;
  std::string path_;
};

// A scratch program folder (so Tempfol is private), a result list and the fakes.
struct ActionFixture {
  ScratchProgram program;
  TempDir docs;
  results::ResultList list{nullptr};
  RecordingUi ui;
  platform::FakeShell shell;
  std::shared_ptr<AutomationLog> automation = std::make_shared<AutomationLog>();

  // Adds a row for a document in `docs` (or in `folder` when given).
  void addRow(const std::string& fileName, const std::string& hit, const std::string& excerpt = {},
              const std::filesystem::path& folder = {}) {
    results::ResultRow row;
    row.excerpt = excerpt;
    row.fileName = fileName;
    row.hitNumber = hit;
    row.lineNumber = hit.empty() ? "" : "0";
    row.folder = (folder.empty() ? docs.path() : folder).string() + "/";
    list.addRow(row);
  }
  const results::ResultRow& row(int i) const { return list.row(i); }

  void select(int i) {
    list.resultModel()->flush();
    list.selectionModel()->select(list.resultModel()->index(i, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  std::filesystem::path document(int i) const { return results::fullPath(row(i)); }
  std::filesystem::path cacheText(int i) const { return extract::cacheFilePath(row(i).folder, row(i).fileName); }
  void writeCache(int i, const std::string& text) {
    std::filesystem::create_directories(cacheText(i).parent_path());
    writeFile(cacheText(i), text);
  }

  actions::ActionContext context() {
    actions::ActionContext ctx;
    ctx.list = &list;
    ctx.ui = &ui;
    ctx.shell = &shell;
    ctx.getOrCreateObject = [log = automation](const std::string& progId) {
      log->progIds.push_back(progId);
      return std::make_shared<RecordingAutomation>(log);
    };
    return ctx;
  }
};

}  // namespace zen::test
