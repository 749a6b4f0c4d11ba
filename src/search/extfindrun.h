// The extended search without its window: it walks one folder tree for Word
// 97-2003 documents, keeps those whose summary properties and character
// classes meet the conditions of the dialog TExtfind, and hands their rows to
// a sink like the normal search does. The dialog only gathers its controls
// into ExtConditions and passes the main window's state in through the hooks.
#pragma once

#include "extract/docfacts.h"
#include "platform/filetime.h"
#include "search/findfile.h"
#include "search/pipeline.h"
#include "search/resultrow.h"

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zen::search {

namespace extfindtext {
inline constexpr const char* kCaption = "拡張検索(Word97-2003限定）";
inline constexpr const char* kNoFolder = "フォルダを指定してください";
inline constexpr const char* kStopped = "検索を中止しました";
inline constexpr const char* kDocGroup = "文書情報";
inline constexpr const char* kCharGroup = "文字情報";
inline constexpr const char* kSearch = "検索";
inline constexpr const char* kCancel = "キャンセル";
inline constexpr const char* kDefaults = "ﾃﾞﾌｫﾙﾄに戻す";
// The comparison lists, in list order.
inline constexpr const char* kCompare[] = {"以後", "以前", "当日"};
}  // namespace extfindtext

// How a date condition compares the document's date with the picker's value.
enum class DateCompare {
  None = -1,       // nothing picked: the condition is not tested
  OnOrAfter = 0,   // "以後": earlier dates are rejected
  OnOrBefore = 1,  // "以前": later dates are rejected
  SameDay = 2,     // "当日": the date must fall on the picker's calendar day
};

struct TextCondition {
  bool on = false;
  std::string text;  // Shift_JIS
};

struct DateCondition {
  bool on = false;
  platform::DateValue value = 0;  // the picker's local date and time of day
  DateCompare compare = DateCompare::None;
};

// The ten character classes, in the order they are tested.
enum class CharClass { zeneo, zenek, zens, zenki, zenka, haneo, hanek, hans, hanki, hanka };
inline constexpr int kCharClassCount = 10;

// The count of one class in a Tcharcount.
std::int32_t classCount(const extract::Tcharcount& counts, CharClass kind);

// Every condition of the dialog as it stands when a document is examined.
struct ExtConditions {
  TextCondition title, author, lastauthor, keywords, comments;
  DateCondition lastsave, create;
  std::array<bool, kCharClassCount> classes{};  // indexed by CharClass

  bool& classBox(CharClass kind) { return classes[static_cast<int>(kind)]; }
  bool anyClass() const;
};

// Whether `text` occurs in `property` starting at a character of it (never on
// the second byte of a double-byte character), compared byte for byte: letter
// case counts and full-width and half-width forms differ. An empty text never
// occurs.
bool textOccurs(std::string_view property, std::string_view text);

// Whether a document date (a UTC file time; 0 for a missing date, which reads
// as 1899-12-30) passes a date condition; a condition with nothing picked passes.
bool dateHolds(platform::FileTime documentTime, const DateCondition& condition);

// Whether a document passes every ticked condition: title, author, last saved
// by, keywords, comments, last-saved date, creation date, then the classes.
// `counts` is only looked at when a class box is ticked.
bool matchesConditions(const ExtConditions& conditions, const extract::Twordproperty& props,
                       const extract::Tcharcount& counts);

// The per-file steps of the extended search and its walk FindFile2.
class ExtendedSearch {
 public:
  struct Hooks {
    // Read anew for every document: the dialog's conditions and the main
    // window's keyword, match mode and options.
    std::function<ExtConditions()> conditions;
    std::function<FileSettings()> settings;
    // The main window's stop request (the stop button).
    std::function<bool()> stopRequested;
    // A row for the result list; `hit` is false for the row of a document
    // listed without a keyword. The row's icon is left to the sink.
    std::function<void(ResultRow row, const std::string& fullPath, bool hit)> addRow;
    // Lets the window breathe once per directory entry and after a copy; may be empty.
    std::function<void()> pump;
    // Messages, UTF-8 ("検索を中止しました", why a document's summary cannot be read); may be empty.
    std::function<void(const std::string& text)> message;
    // The title (Shift_JIS) of each document whose summary was read; may be empty.
    std::function<void(const std::string& title)> showTitle;
  };

  explicit ExtendedSearch(Hooks hooks);

  // Walks `folder` and its subfolders, every file to FindFile2Find, until the
  // end or a stop. The hit counter starts at 0 and the failures are forgotten.
  void run(const std::string& folder);

  // The steps for one file the walk found.
  void FindFile2Find(const std::string& name, const std::string& folder, const platform::DirEntry& entry, bool& cancel);

  // Ends a run at the walk's next entry without a message and without
  // handling further documents (the dialog is closing).
  void abort();
  bool running() const { return running_; }

  // Documents whose text could not be read or kept in this run.
  const std::vector<ReadFailure>& failures() const { return failures_; }

  // Every file, every folder below, no date filter; the settings of the
  // normal walk never reach it.
  TFindFile FindFile2;

  int hitCounter = 0;
  std::string lastRowFile;

 private:
  // The document itself, or a fresh copy in the cache folder when another program holds it.
  std::filesystem::path readableSource(const std::filesystem::path& fullPath, const std::string& name);
  void addRows(const std::string& name, const std::string& folder, const platform::DirEntry& entry,
               const extract::LineText& lines);
  void pumpOnce();

  Hooks hooks_;
  std::vector<ReadFailure> failures_;
  bool running_ = false;
  bool aborted_ = false;
};

}  // namespace zen::search
