#include "search/extfindrun.h"

#include "extract/cache.h"
#include "extract/extractor.h"
#include "extract/textreader.h"
#include "extract/wordreader.h"
#include "platform/errors.h"
#include "search/matcher.h"
#include "search/matchsjis.h"

#include <cmath>
#include <system_error>

namespace zen::search {
namespace {

namespace fs = std::filesystem;

bool textHolds(const TextCondition& condition, const std::string& property) {
  return !condition.on || textOccurs(property, condition.text);
}

// Hands every hit of one document to the hooks as a row. Unlike the normal
// search, every excerpt is cut around its hit and kilobytes are always of
// 1000 bytes.
class ExtRowSink : public HitSink {
 public:
  ExtRowSink(ExtendedSearch& search, const ExtendedSearch::Hooks& hooks, bool firstHitOnly, const std::string& name,
             const std::string& folder, const platform::DirEntry& entry)
      : search_(search),
        hooks_(hooks),
        firstHitOnly_(firstHitOnly),
        name_(name),
        folder_(folder),
        entry_(entry),
        fullPath_(folder + name) {}

  bool onHit(const Hit& hit) override {
    search_.hitCounter = fullPath_ != search_.lastRowFile ? 1 : search_.hitCounter + 1;
    if (firstHitOnly_ && search_.hitCounter != 1) return true;
    ResultRow row = baseRow(excerpts_.excerpt(hit.line, hit.lineText, hit.excerptStart, hit.excerpt.size()), " KB");
    search_.lastRowFile = fullPath_;
    row.hitNumber = std::to_string(search_.hitCounter);
    row.lineNumber = std::to_string(hit.line);
    if (hooks_.addRow) hooks_.addRow(std::move(row), fullPath_, true);
    return true;
  }

  void onListing(const std::string& excerpt) override {
    if (hooks_.addRow) hooks_.addRow(baseRow(excerpt, "KB"), fullPath_, false);
  }

 private:
  ResultRow baseRow(Excerpt excerpt, const char* sizeSuffix) const {
    ResultRow row;
    row.excerpt = std::move(excerpt);
    row.fileName = name_;
    row.size = sizeColumn(entry_.size, 1000, sizeSuffix);
    row.date = dateColumn(entry_.lastWriteTime);
    row.folder = folder_;
    return row;
  }

  ExtendedSearch& search_;
  const ExtendedSearch::Hooks& hooks_;
  bool firstHitOnly_;
  const std::string& name_;
  const std::string& folder_;
  const platform::DirEntry& entry_;
  std::string fullPath_;
  LineExcerpts excerpts_;
};

}  // namespace

std::int32_t classCount(const extract::Tcharcount& c, CharClass kind) {
  switch (kind) {
    case CharClass::zeneo: return c.zenupper;
    case CharClass::zenek: return c.zenlower;
    case CharClass::zens: return c.zennum;
    case CharClass::zenki: return c.zensym;
    case CharClass::zenka: return c.zenkana;
    case CharClass::haneo: return c.hanupper;
    case CharClass::hanek: return c.hanlower;
    case CharClass::hans: return c.hannum;
    case CharClass::hanki: return c.hansym;
    case CharClass::hanka: return c.hankana;
  }
  return 0;
}

bool ExtConditions::anyClass() const {
  for (bool on : classes)
    if (on) return true;
  return false;
}

bool textOccurs(std::string_view property, std::string_view text) {
  if (text.empty() || text.size() > property.size()) return false;
  const char* const begin = property.data();
  sjis::BoundaryCursor cursor(begin);
  for (std::size_t at = property.find(text); at != std::string_view::npos; at = property.find(text, at + 1))
    if (cursor.startsChar(begin + at)) return true;
  return false;
}

bool dateHolds(platform::FileTime documentTime, const DateCondition& condition) {
  const platform::DateValue date = platform::FileTimeToDate(documentTime);
  switch (condition.compare) {
    case DateCompare::None: return true;
    case DateCompare::OnOrAfter: return !(date < condition.value);
    case DateCompare::OnOrBefore: return !(date > condition.value);
    // The integral part of a date value is its local calendar day.
    case DateCompare::SameDay: return std::floor(date) == std::floor(condition.value);
  }
  return true;
}

bool matchesConditions(const ExtConditions& c, const extract::Twordproperty& props, const extract::Tcharcount& counts) {
  bool pass = textHolds(c.title, props.title) && textHolds(c.author, props.author) &&
              textHolds(c.lastauthor, props.lastauthor) && textHolds(c.keywords, props.keywords) &&
              textHolds(c.comments, props.comments);
  if (c.lastsave.on) pass = pass && dateHolds(props.lastsavetime, c.lastsave);
  if (c.create.on) pass = pass && dateHolds(props.createtime, c.create);
  for (int i = 0; i < kCharClassCount; ++i)
    if (c.classes[i]) pass = pass && classCount(counts, static_cast<CharClass>(i)) != 0;
  return pass;
}

ExtendedSearch::ExtendedSearch(Hooks hooks) : hooks_(std::move(hooks)) {
  FindFile2.IsFindSub = true;
  FindFile2.CheckTimeIs = TimeCheck::tmNone;
  FindFile2.FileMask.clear();
  // As the search walks: folders reached through a link are walked too, each
  // folder once.
  FindFile2.FollowLinks = true;
  FindFile2.OnPump = [this] { pumpOnce(); };
  FindFile2.OnFind = [this](const std::string& name, const std::string& folder, const platform::DirEntry& entry,
                            bool& cancel) { FindFile2Find(name, folder, entry, cancel); };
}

void ExtendedSearch::pumpOnce() {
  if (hooks_.pump) hooks_.pump();
}

void ExtendedSearch::run(const std::string& folder) {
  hitCounter = 0;
  failures_.clear();
  aborted_ = false;
  running_ = true;
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{running_};
  FindFile2.FolderName = folder;
  FindFile2.Execute();
}

void ExtendedSearch::abort() {
  aborted_ = true;
  FindFile2.Cancel = true;
}

fs::path ExtendedSearch::readableSource(const fs::path& fullPath, const std::string& name) {
  if (!platform::FileInUse(fullPath)) return fullPath;
  // Always a fresh copy: a copy of another document of the same name may
  // still lie in the cache folder.
  const fs::path copy = extract::copyIntoCache(fullPath, name);
  pumpOnce();
  return copy;
}

void ExtendedSearch::FindFile2Find(const std::string& name, const std::string& folder, const platform::DirEntry& entry,
                                   bool& cancel) {
  if (aborted_) {
    cancel = true;
    return;
  }
  // 1. Word 97-2003 documents only: the extension exactly as spelled.
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || name.compare(dot, std::string::npos, ".doc") != 0) return;
  const std::string fullPath = folder + name;
  try {
    // 2. A compound file; a ".doc" holding plain text or RTF is passed over.
    if (!extract::hasCompoundSignature(fullPath)) return;
  } catch (const std::exception& e) {
    failures_.push_back({fullPath, e.what()});
    return;
  }
  // 3. Word's owner files ("~$report.doc").
  if (name.starts_with('~')) return;
  // 4. The stop button: this document is still handled, then the walk ends.
  cancel = hooks_.stopRequested && hooks_.stopRequested();
  if (cancel && hooks_.message) hooks_.message(extfindtext::kStopped);

  // 5.-7. The text by the program's own reader, kept in the cache.
  extract::LineText lines;
  fs::path source;
  try {
    source = readableSource(fullPath, name);
    lines = extract::LineText::fromText(extract::readWordText(source));
    if (aborted_) return;
    if (lines.empty()) return;
    extract::writeCacheFile(extract::cacheFilePath(folder, name), lines);
  } catch (const std::exception& e) {
    failures_.push_back({fullPath, e.what()});
    return;
  }

  // 8. The summary properties, from the same bytes as the text: a document
  // another program holds cannot be opened for them, but its fresh copy can.
  extract::Twordproperty props;
  extract::WordPropertyRead read = extract::readWordProperty(source);
  if (const std::string why = extract::wordPropertyMessage(read); !why.empty() && hooks_.message) hooks_.message(why);
  if (read.outcome == extract::WordPropertyRead::Outcome::Ok) {
    props = std::move(read.record);
    if (hooks_.showTitle) hooks_.showTitle(props.title);
  }

  // 9.-10. The conditions as the dialog shows them now.
  const ExtConditions conditions = hooks_.conditions ? hooks_.conditions() : ExtConditions{};
  extract::Tcharcount counts;
  // The cache file holds exactly these lines with CR LF, which is not counted.
  if (conditions.anyClass()) counts = extract::CountCharKinds(lines.joined());
  if (!matchesConditions(conditions, props, counts)) return;

  // 11.-13. The rows.
  addRows(name, folder, entry, lines);
}

void ExtendedSearch::addRows(const std::string& name, const std::string& folder, const platform::DirEntry& entry,
                             const extract::LineText& lines) {
  const FileSettings settings = hooks_.settings ? hooks_.settings() : FileSettings{};
  ScanRequest request = scanRequest(settings);
  request.listTail = false;  // the start of the text, whatever the preview's end switch says
  request.cutPlainExcerpts = true;
  ExtRowSink sink(*this, hooks_, settings.Histfirstonly, name, folder, entry);
  // An expression the engine rejects ends the run with its message.
  scanText(lines, request, sink);
}

}  // namespace zen::search
