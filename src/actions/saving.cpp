#include "actions/saving.h"

#include "actions/fileops.h"
#include "actions/texts.h"
#include "extract/cache.h"
#include "platform/encoding.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"

#include <QDir>
#include <QStandardPaths>

#include <system_error>

namespace zen::actions {

std::string resultListText(const results::ResultList& list) {
  std::string text;
  for (int i = 0; i < list.count(); ++i) {
    const results::ResultRow& row = list.row(i);
    text += row.excerpt;
    text += '\t';
    text += platform::utf8ToCp932(results::fullPath(row));
    text += "\r\n";
  }
  return text;
}

void saveResultList(const ActionContext& ctx) {
  if (ctx.list == nullptr || ctx.list->count() == 0) {
    ctx.ui->message(texts::kNothingToSave);
    return;
  }
  const auto file = ctx.ui->saveFile(texts::kListFilter, texts::kListFileName, QString(), /*askOverwrite=*/true);
  if (!file || file->isEmpty()) return;
  writeFileWhole(toPath(*file), resultListText(*ctx.list));
}

QString desktopFolder() {
  // Many desktops here have no such folder; the home folder stands in then.
  const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
  const bool there = !desktop.isEmpty() && QDir(desktop).exists();
  return QDir::toNativeSeparators(there ? desktop : QDir::homePath());
}

void saveSelectedText(const ActionContext& ctx) {
  const results::ResultRow* row = selectedRow(ctx);
  if (row == nullptr) return;
  const std::filesystem::path text = extract::cacheFilePath(row->folder, row->fileName);
  // The copy never replaces a file, so the dialog asks nothing about one;
  // when the name is taken, the user hears that nothing was written.
  const auto target =
      ctx.ui->saveFile(QString(), QString::fromStdString(row->fileName), desktopFolder(), /*askOverwrite=*/false);
  if (!target || target->isEmpty()) return;
  const std::filesystem::path to = toPath(*target);
  // A search rewriting the text waits for the copy (the lock ends with the copy).
  if (const extract::CacheFileLock reading(text); copyFileNoOverwrite(text, to)) return;
  std::error_code ec;
  if (std::filesystem::is_regular_file(text, ec) &&
      std::filesystem::symlink_status(to, ec).type() != std::filesystem::file_type::not_found)
    ctx.ui->message(QLatin1Char('"') + *target + QLatin1Char('"') + texts::kNotOverwritten);
}

bool checkBatchConversion(const ActionContext& ctx) {
  if (ctx.list == nullptr || ctx.list->count() == 0) {
    ctx.ui->message(texts::kNothingToConvert);
    return false;
  }
  return true;
}

bool convertRow(const results::ResultRow& row, const std::filesystem::path& folder) {
  const std::filesystem::path text = extract::cacheFilePath(row.folder, row.fileName);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(text, ec)) return false;
  const std::filesystem::path target = folder / text.filename();
  const extract::CacheFileLock reading(text);  // a search rewriting the text waits for the copy
  if (copyFileNoOverwrite(text, target)) return true;
  return std::filesystem::is_regular_file(target, ec);
}

}  // namespace zen::actions
