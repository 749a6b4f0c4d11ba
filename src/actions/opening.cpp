#include "actions/opening.h"

#include "actions/texts.h"
#include "extract/cache.h"
#include "platform/errors.h"
#include "platform/filetime.h"
#include "platform/pump.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"

#include <charconv>
#include <optional>
#include <system_error>

namespace zen::actions {
namespace {

// The document of the row, unless it is in use elsewhere or gone; then the
// user is told and null is returned.
std::optional<std::string> documentToOpen(const ActionContext& ctx, const results::ResultRow& row) {
  const std::string path = results::fullPath(row);
  if (platform::FileInUse(toPath(path))) {
    ctx.ui->message(QString::fromStdString(path) + texts::kAlreadyOpen);
    return std::nullopt;
  }
  return path;
}

// From the last '.' of the name on, the dot included; empty without a dot.
std::string_view extensionOf(std::string_view fileName) {
  const auto dot = fileName.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : fileName.substr(dot);
}

std::int32_t hitCount(const std::string& hitNumber) {
  std::int32_t n = 0;
  const char* end = hitNumber.data() + hitNumber.size();
  const auto [next, ec] = std::from_chars(hitNumber.data(), end, n);
  if (ec != std::errc() || next != end) throw Error("'" + hitNumber + "' は整数ではありません");
  return n;
}

}  // namespace

const results::ResultRow* selectedRow(const ActionContext& ctx) {
  if (ctx.list == nullptr || ctx.list->count() == 0) return nullptr;
  return ctx.list->selectedRow();
}

void openTextInEditor(const ActionContext& ctx) {
  const results::ResultRow* row = selectedRow(ctx);
  if (row == nullptr) return;
  const std::filesystem::path text = extract::cacheFilePath(row->folder, row->fileName);
  std::error_code ec;
  if (std::filesystem::is_regular_file(text, ec)) ctx.shell->open(text.string());
}

void openWithApplication(const ActionContext& ctx) {
  const results::ResultRow* row = selectedRow(ctx);
  if (row == nullptr) return;
  if (const auto path = documentToOpen(ctx, *row)) ctx.shell->open(*path);
}

void openAtHitInWordProcessor(const ActionContext& ctx) {
  const results::ResultRow* row = selectedRow(ctx);
  if (row == nullptr || row->hitNumber.empty()) return;
  const auto path = documentToOpen(ctx, *row);
  if (!path) return;
  // Compared as spelled: ".DOC" and the later formats are not driven.
  const std::string_view extension = extensionOf(row->fileName);
  if (extension == ".pdf") {
    ctx.shell->open(*path);
    return;
  }
  if (extension != ".doc") return;
  const std::int32_t hits = hitCount(row->hitNumber);

  const std::shared_ptr<Automation> word = ctx.getOrCreateObject(platform::kWordProgId);
  platform::pump();
  // Selection and Find are fetched anew for every step, as the word processor
  // hands out fresh objects for them.
  auto selection = [&word] { return word->object("Selection"); };
  auto find = [&selection] { return selection()->object("Find"); };
  word->object("Documents")->call("Open", {*path});
  selection()->call("SetRange", {std::int32_t{1}, std::int32_t{1}});
  find()->call("ClearFormatting");
  find()->set("MatchFuzzy", false);
  find()->set("text", ctx.keyword.toStdString());
  find()->set("MatchCase", ctx.casesense);
  find()->set("MatchByte", ctx.zenhansense);
  find()->set("MatchWholeWord", false);
  find()->set("MatchWildcards", false);
  for (std::int32_t i = 0; i < hits; ++i) find()->call("Execute");
  word->set("visible", true);
}

}  // namespace zen::actions
