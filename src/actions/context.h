// What a command on found files reads from the main window. The window gathers
// it at the moment the command is chosen and calls the command; the commands
// keep nothing between calls.
#pragma once

#include "actions/automation.h"
#include "search/resultrow.h"

#include <QString>

#include <filesystem>
#include <string>

namespace zen::platform {
class UiServices;
class Shell;
}  // namespace zen::platform

namespace zen::results {
class ResultList;
}  // namespace zen::results

namespace zen::actions {

struct ActionContext {
  // The list of the active result tab; null when there is none.
  const results::ResultList* list = nullptr;
  // Panel 2 of the status bar: the document last shown in the preview, or
  // whatever else the panel holds (a search's progress or closing message).
  QString statusText;
  // When the panel names a previewed document: that path's bytes exactly as
  // the file system has them (the panel shows a name that is not UTF-8 with
  // stand-in characters). Empty otherwise.
  std::string statusPath;
  // The keyword box's text, and the options dialog's check boxes
  // "大文字と小文字を区別する" (casesense) and "全角と半角を区別する" (zenhansense).
  QString keyword;
  bool casesense = true;
  bool zenhansense = true;
  platform::UiServices* ui = nullptr;
  platform::Shell* shell = nullptr;
  ObjectFactory getOrCreateObject = GetOrCreateObject;
};

// The selected row of ctx.list; null when there is no list, it has no rows or
// no row is selected.
const results::ResultRow* selectedRow(const ActionContext& ctx);

// Paths travel as UTF-8 text in rows and widgets.
inline std::filesystem::path toPath(const QString& text) { return std::filesystem::path(text.toStdString()); }
inline std::filesystem::path toPath(const std::string& utf8) { return std::filesystem::path(utf8); }
inline QString toQString(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace zen::actions
