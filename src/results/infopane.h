// The information pane beside the preview: the page "文書情報" (summary
// properties of a Word 97-2003 document, the information block of a PDF, or
// name, size and date of any other file) and the page "文字情報" (how many
// characters of each class the document's extracted text holds).
//
// The pane shows the document facts of extract/docfacts.h, the same numbers
// the extended search filters documents with.
#pragma once

#include "extract/docfacts.h"
#include "platform/filetime.h"
#include "search/resultrow.h"

#include <QTabWidget>
#include <QTableWidget>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zen::platform {
class UiServices;
}

namespace zen::results {

using extract::CountCharKinds;
using extract::readWordProperty;
using extract::Tcharcount;
using extract::Twordproperty;
using extract::wordPropertyMessage;
using extract::WordPropertyRead;

namespace infotext {
inline constexpr const char* kDocPage = "文書情報";
inline constexpr const char* kCharPage = "文字情報";

// Rows of "文書情報" for a Word document, in the order they are set.
inline constexpr const char* kTitle = "ﾀｲﾄﾙ";
inline constexpr const char* kWordRows[] = {"ﾀｲﾄﾙ",    "ｻﾌﾞﾀｲﾄﾙ",  "作成者",   "ｷｰﾜｰﾄﾞ",   "ｺﾒﾝﾄ",     "ﾃﾝﾌﾟﾚｰﾄ",
                                            "更新者",  "改訂番号", "編集時間", "印刷日時", "作成日時", "最終更新日",
                                            "ﾍﾟｰｼﾞ数", "単語数",   "文字数",   "ｾｷｭﾘﾃｨ"};
inline constexpr const char* kPdfRows[] = {"ﾀｲﾄﾙ",       "ｻﾌﾞｼﾞｪｸﾄ", "作成者",   "ｷｰﾜｰﾄﾞ",
                                           "元ﾌｧｲﾙ作成", "PDF変換",  "作成日時", "最終更新日"};
inline constexpr const char* kOtherRows[] = {"ﾌｧｲﾙ名", "ﾌｧｲﾙｻｲｽﾞ", "更新日時"};
// Rows of "文字情報": two-byte classes list letters before digits, one-byte
// classes digits before letters.
inline constexpr const char* kCharRows[] = {
    "■総全角文字", "全角英大文字", "全角英小文字", "全角数字",     "全角記号", "全角カナ", "その他の全角文字",
    "■総半角文字", "半角数字",     "半角英大文字", "半角英小文字", "半角記号", "半角カナ", "その他の半角文字"};
}  // namespace infotext

class ValueList;

// Fills `record` from the document, showing the failure messages. When the set
// was read, the row "ﾀｲﾄﾙ" of `titleList` (appended when missing) and its hint
// take the title; `titleList` may be null.
void GetWordProperty(const std::filesystem::path& document, Twordproperty& record, platform::UiServices& ui,
                     ValueList* titleList);

// ---- Display texts ----------------------------------------------------------

// A UTC file time as local "yyyy/mm/dd h:nn:ss", the time left out at exactly
// midnight; empty for 0 and for values past the last valid file time.
std::string FileTimeToText(platform::FileTime time);

// An editing time (100-nanosecond units, read as signed) in minutes, "%g分".
std::string EditTimeText(std::uint64_t edittime);

// ---- The widgets ------------------------------------------------------------

// A two-column list of names and values. Setting a value under a name the
// list lacks appends a row, so rows stand in the order the fill sets them.
// Values can be edited; nothing reads them back.
class ValueList : public QTableWidget {
  Q_OBJECT
 public:
  ValueList(const QString& nameTitle, const QString& valueTitle, int nameWidth, int valueWidth, const QFont& font,
            QWidget* parent = nullptr);

  void setValue(const QString& name, const QString& value);
  // The row of `name`, or -1.
  int indexOf(const QString& name) const;
  // The value under `name`; empty when there is no such row.
  QString value(const QString& name) const;
  QString name(int row) const;
  // Removes every row.
  void clearValues() { setRowCount(0); }
};

// PageControl2: the pages "文書情報" (ValueListEditor1) and "文字情報"
// (ValueListEditor2).
class InfoPane : public QTabWidget {
  Q_OBJECT
 public:
  explicit InfoPane(platform::UiServices& ui, QWidget* parent = nullptr);

  ValueList* ValueListEditor1 = nullptr;
  ValueList* ValueListEditor2 = nullptr;

  // The font and colour of the page tabs only ("Memokeyfont"); both lists
  // keep fonts of their own.
  void setTabFont(const QFont& font, const QColor& color);

  // Fills both pages for the document `fullPath` (UTF-8) of the selected
  // `row`, whose extracted text is `cacheFile`: empties both lists, lets
  // pending events run once, then "文書情報" by the extension (".doc" and
  // ".pdf" exactly as spelled; anything else shows the row's name, size and
  // date) and "文字情報" from the cache file. A fill started while this one
  // waited for events supersedes it. Throws zen::Error when the cache file
  // cannot be read.
  void fill(const std::string& fullPath, const ResultRow& row, const std::filesystem::path& cacheFile);

  void fillWord(const std::filesystem::path& document);
  void fillPdf(const std::filesystem::path& document);
  void fillOther(const ResultRow& row);
  void fillCharCounts(const std::filesystem::path& cacheFile);

 private:
  platform::UiServices& ui_;
  unsigned fillGeneration_ = 0;
};

}  // namespace zen::results
