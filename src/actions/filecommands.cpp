#include "actions/filecommands.h"

#include "actions/fileops.h"
#include "actions/texts.h"
#include "dialogs/folderdlg.h"
#include "platform/encoding.h"
#include "platform/uiservices.h"
#include "search/resultrow.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zen::actions {
namespace {

namespace fs = std::filesystem;

// The status text as a document path, by its exact bytes when the panel
// names a previewed document. The panel also carries a search's progress and
// closing messages; a text that is not an absolute path is no document, and
// is never looked up in the working folder.
std::optional<fs::path> documentPath(const ActionContext& ctx) {
  fs::path path = ctx.statusPath.empty() ? toPath(ctx.statusText) : fs::path(ctx.statusPath);
  if (!path.is_absolute() || !path.has_filename()) return std::nullopt;
  return path;
}

// Copies the status text's document into a folder the user picks; true when
// the copy was made.
bool copyToChosenFolder(const ActionContext& ctx, dialogs::FolderUse use, fs::path* source) {
  if (ctx.statusText.isEmpty()) return false;
  dialogs::FolderDlg folderDlg(*ctx.ui);
  if (!folderDlg.Execute(use)) return false;
  const auto from = documentPath(ctx);
  if (!from || folderDlg.FolderName.isEmpty()) return false;
  *source = *from;
  return copyFileNoOverwrite(*from, toPath(folderDlg.FolderName) / from->filename());
}

}  // namespace

void copyExcerpt(const ActionContext& ctx) {
  const results::ResultRow* row = selectedRow(ctx);
  if (row == nullptr) return;
  QGuiApplication::clipboard()->setText(platform::fromSjis(row->excerpt));
}

void copyToFolder(const ActionContext& ctx) {
  fs::path source;
  copyToChosenFolder(ctx, dialogs::FolderUse::CopyTarget, &source);
}

void moveToFolder(const ActionContext& ctx) {
  fs::path source;
  if (copyToChosenFolder(ctx, dialogs::FolderUse::MoveTarget, &source)) deleteFile(source);
}

void deleteDocument(const ActionContext& ctx) {
  const QString& path = ctx.statusText;
  if (path.isEmpty()) return;
  if (!ctx.ui->confirm(texts::kDeleteAsk + QLatin1Char('"') + path + QLatin1Char('"') + texts::kDeleteAsk2)) return;
  if (const auto file = documentPath(ctx)) deleteFile(*file);
}

}  // namespace zen::actions
