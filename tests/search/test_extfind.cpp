// The extended search: the conditions on their own, the per-file steps over
// Word 97-2003 documents written by LibreOffice with set summary properties
// (tests/fixtures/extfind, made by its script), and the dialog TExtfind.
#include "dialogs/extfind.h"

#include "extract/cache.h"
#include "extract/textreader.h"
#include "platform/uiservices.h"
#include "results/resulttabs.h"
#include "support/testutil.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>

namespace zen::search {
namespace {

namespace fs = std::filesystem;
using results::ResultRow;
using test::ScratchProgram;
using test::sjis;
using test::TempDir;
using test::writeFile;

// The fixtures hold their dates as written in UTC; the tests read them in UTC.
class UtcZone {
 public:
  UtcZone() {
    if (const char* old = std::getenv("TZ")) old_ = old, hadOld_ = true;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  ~UtcZone() {
    if (hadOld_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::string old_;
  bool hadOld_ = false;
};

fs::path fixtures() { return fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/extfind"; }

// A UTC file time for a UTC calendar moment.
platform::FileTime utc(int y, int mo, int d, int h, int mi) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return platform::fileTimeFromUnix(::timegm(&tm), 0);
}

// The picker's starting value as a date value.
platform::DateValue pickerStart() { return platform::encodeDate(2004, 3, 9, 6, 21, 20); }

// A file the program's own Word reader reads (the compound-file signature, the
// text range named at offsets 536 and 540) but no sound compound file, so it
// has no summary properties; `size` bytes long.
std::string bareWordFile(std::string_view text, std::size_t size) {
  std::string b(std::max<std::size_t>(size, 1024 + text.size()), '\0');
  b.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(536, 512);
  put32(540, 512 + static_cast<std::uint32_t>(text.size()));
  b.replace(1024, text.size(), text);
  return b;
}

// ---- The conditions ---------------------------------------------------------

TEST(ExtConditionText, SubstringsAtCharacterStartsByteForByte) {
  struct Case {
    const char* property;
    const char* text;
    bool occurs;
  } cases[] = {
      {"Annual Report 2004", "Report", true},
      {"annual report", "Report", false},       // letter case counts
      {"Annual Report 2004", "", false},        // an empty text never occurs
      {"ＲｅｐｏｒｔＡ", "Report", false},       // full-width forms differ
      {"報告書", "告", true},
      {"ア", "A", false},                       // 0x83 0x41: "A" is only the second byte
      {"アA", "A", true},                       // ... but the next "A" is a character
      {"", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(textOccurs(sjis(c.property), sjis(c.text)), c.occurs) << c.property << " / " << c.text;
}

TEST(ExtConditionDate, ComparesTheLocalDateWithThePickersDateAndTime) {
  UtcZone zone;
  const platform::FileTime at10 = utc(2004, 3, 9, 10, 0), at5 = utc(2004, 3, 9, 5, 0);
  const platform::FileTime nextDay = utc(2004, 3, 10, 0, 0), lastMinute = utc(2004, 3, 9, 23, 59);
  struct Case {
    platform::FileTime date;
    DateCompare compare;
    bool holds;
  } cases[] = {
      {at10, DateCompare::OnOrAfter, true},   {at5, DateCompare::OnOrAfter, false},
      {at10, DateCompare::OnOrBefore, false}, {at5, DateCompare::OnOrBefore, true},
      {at5, DateCompare::SameDay, true},      {lastMinute, DateCompare::SameDay, true},
      {nextDay, DateCompare::SameDay, false}, {0, DateCompare::OnOrAfter, false},  // a missing date is 1899-12-30
      {0, DateCompare::OnOrBefore, true},     {at5, DateCompare::None, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dateHolds(c.date, {true, pickerStart(), c.compare}), c.holds)
        << platform::formatDate("yyyy/mm/dd hh:nn", platform::FileTimeToDate(c.date)) << " "
        << static_cast<int>(c.compare);
}

TEST(ExtConditionClasses, EachBoxAsksForItsOwnClass) {
  // A text with one class only passes its own box and fails every other one.
  const struct {
    CharClass kind;
    const char* text;
  } classes[] = {
      {CharClass::zeneo, "Ａ"}, {CharClass::zenek, "ａ"}, {CharClass::zens, "１"},  {CharClass::zenki, "。"},
      {CharClass::zenka, "ア"}, {CharClass::haneo, "A"},  {CharClass::hanek, "a"}, {CharClass::hans, "1"},
      {CharClass::hanki, "!"},  {CharClass::hanka, "ｱ"},
  };
  for (const auto& text : classes) {
    const results::Tcharcount counts = results::CountCharKinds(sjis(text.text));
    for (const auto& box : classes) {
      ExtConditions c;
      c.classBox(box.kind) = true;
      EXPECT_EQ(matchesConditions(c, {}, counts), box.kind == text.kind) << text.text << " box " << int(box.kind);
    }
  }
  // Hiragana and kanji belong to none of the ten.
  ExtConditions all;
  all.classes.fill(true);
  const results::Tcharcount others = results::CountCharKinds(sjis("ひらがな漢字"));
  for (int i = 0; i < kCharClassCount; ++i) {
    ExtConditions one;
    one.classes[i] = true;
    EXPECT_FALSE(matchesConditions(one, {}, others)) << i;
  }
  EXPECT_TRUE(matchesConditions({}, {}, others));
}

// ---- The per-file steps over real documents ---------------------------------

struct Recorded {
  ResultRow row;
  std::string fullPath;
  bool hit;
};

struct Harness {
  UtcZone zone;
  ScratchProgram program;
  TempDir docs;
  platform::FakeUiServices ui;
  ExtConditions conditions;
  FileSettings settings;  // no keyword: one row per document
  bool stop = false;
  std::vector<Recorded> rows;
  ExtendedSearch search{hooks()};

  Harness() { extract::createCacheDir(); }

  ExtendedSearch::Hooks hooks() {
    ExtendedSearch::Hooks h;
    h.conditions = [this] { return conditions; };
    h.settings = [this] { return settings; };
    h.stopRequested = [this] { return stop; };
    h.addRow = [this](ResultRow row, const std::string& path, bool hit) { rows.push_back({std::move(row), path, hit}); };
    h.pump = [] {};
    h.ui = &ui;
    return h;
  }

  void copy(const char* fixture, const std::string& as = {}) {
    fs::copy_file(fixtures() / fixture, docs / (as.empty() ? fixture : as));
  }
  std::string folder() const { return docs.path().string() + "/"; }

  std::vector<std::string> run() {
    rows.clear();
    search.run(docs.path().string());
    std::vector<std::string> names;
    for (const auto& r : rows) names.push_back(r.row.fileName);
    std::sort(names.begin(), names.end());
    return names;
  }
};

using Names = std::vector<std::string>;

TEST(ExtendedSearch, TextConditionsKeepOrRejectByTheSummaryProperties) {
  Harness h;
  h.copy("annual.doc");  // title "Annual Report 2004", author Taro Yamada, saved by Hanako Suzuki
  h.copy("memo.doc");    // title "annual report", author and saved by Jiro Sato

  EXPECT_EQ(h.run(), (Names{"annual.doc", "memo.doc"}));  // no box ticked: every document

  struct Case {
    TextCondition ExtConditions::*field;
    const char* text;
    Names kept;
  } cases[] = {
      {&ExtConditions::title, "Report", {"annual.doc"}},
      {&ExtConditions::title, "report", {"memo.doc"}},
      {&ExtConditions::title, "", {}},  // a ticked box with no text rejects all
      {&ExtConditions::author, "Taro", {"annual.doc"}},
      {&ExtConditions::lastauthor, "Suzuki", {"annual.doc"}},
      {&ExtConditions::lastauthor, "Sato", {"memo.doc"}},
      {&ExtConditions::keywords, "budget", {"annual.doc"}},
      {&ExtConditions::comments, "notes", {"memo.doc"}},
  };
  for (const Case& c : cases) {
    h.conditions = {};
    h.conditions.*c.field = {true, sjis(c.text)};
    EXPECT_EQ(h.run(), c.kept) << c.text;
  }
  // Two ticked conditions must both hold.
  h.conditions = {};
  h.conditions.title = {true, "Report"};
  h.conditions.author = {true, "Sato"};
  EXPECT_EQ(h.run(), Names{});
}

TEST(ExtendedSearch, DateConditionsCompareLastSavedAndCreationDates) {
  Harness h;
  h.copy("annual.doc");  // created 2004-03-01 09:00, last saved 2004-03-09 10:00
  h.copy("memo.doc");    // created 2004-03-09 12:00, last saved 2004-03-09 05:00
  struct Case {
    DateCondition ExtConditions::*field;
    DateCompare compare;
    Names kept;
  } cases[] = {
      // The picker carries the time 06:21:20 with its date.
      {&ExtConditions::lastsave, DateCompare::OnOrAfter, {"annual.doc"}},
      {&ExtConditions::lastsave, DateCompare::OnOrBefore, {"memo.doc"}},
      {&ExtConditions::lastsave, DateCompare::SameDay, {"annual.doc", "memo.doc"}},
      {&ExtConditions::create, DateCompare::OnOrAfter, {"memo.doc"}},
      {&ExtConditions::create, DateCompare::OnOrBefore, {"annual.doc"}},
      {&ExtConditions::create, DateCompare::SameDay, {"memo.doc"}},
  };
  for (const Case& c : cases) {
    h.conditions = {};
    h.conditions.*c.field = {true, pickerStart(), c.compare};
    EXPECT_EQ(h.run(), c.kept) << static_cast<int>(c.compare);
  }
}

TEST(ExtendedSearch, AClassBoxRejectsADocumentWithoutThatClass) {
  Harness h;
  h.copy("annual.doc");  // "全文検索ツール..." has katakana and "。"
  h.copy("memo.doc");    // hiragana, kanji and ASCII only
  h.conditions.classBox(CharClass::zenka) = true;
  EXPECT_EQ(h.run(), Names{"annual.doc"});
  h.conditions = {};
  h.conditions.classBox(CharClass::zenki) = true;
  EXPECT_EQ(h.run(), Names{"annual.doc"});
  h.conditions = {};
  h.conditions.classBox(CharClass::hans) = true;  // "meeting at 10"
  EXPECT_EQ(h.run(), Names{"memo.doc"});
}

TEST(ExtendedSearch, OnlyWordDocumentsNamedDotDocAreExamined) {
  Harness h;
  h.copy("annual.doc");
  fs::create_directory(h.docs / "sub");
  h.copy("memo.doc", "sub/memo.doc");  // subfolders are always walked
  for (const char* name : {"Report.DOC", "x.docx", "~$report.doc"}) h.copy("annual.doc", name);
  writeFile(h.docs / "plain.doc", "just text, no compound file");
  EXPECT_EQ(h.run(), (Names{"annual.doc", "memo.doc"}));
  EXPECT_TRUE(h.ui.messages.isEmpty());
  EXPECT_TRUE(h.search.failures().empty());
  // The text is kept in the cache; the ignored files leave no cache file.
  const auto lines = extract::readCacheFile(extract::cacheFilePath(h.folder(), "annual.doc"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], sjis("年次報告書"));
  for (const char* name : {"Report.DOC", "x.docx", "~$report.doc", "plain.doc"})
    EXPECT_FALSE(fs::exists(extract::cacheFilePath(h.folder(), name))) << name;
}

TEST(ExtendedSearch, RowsWithoutAKeywordShowTheStartOfTheText) {
  Harness h;
  h.copy("annual.doc");
  h.settings.showTail = true;  // the preview's end switch is not consulted
  h.run();
  ASSERT_EQ(h.rows.size(), 1u);
  const ResultRow& row = h.rows[0].row;
  const std::string joined = sjis("年次報告書全文検索ツールの導入状況を報告します。Zenbrix finds documents by their content.");
  EXPECT_EQ(row.excerpt, joined.substr(0, 100));
  EXPECT_EQ(row.fileName, "annual.doc");
  EXPECT_EQ(row.size, "9KB");  // 9216 bytes
  EXPECT_EQ(row.folder, h.folder());
  EXPECT_TRUE(row.hitNumber.empty());
  EXPECT_TRUE(row.lineNumber.empty());
  EXPECT_FALSE(row.date.empty());
  EXPECT_FALSE(h.rows[0].hit);
}

TEST(ExtendedSearch, KeywordRowsCutEveryExcerptAroundItsHit) {
  Harness h;
  h.copy("annual.doc");
  h.settings.keyword = "content";
  h.run();
  ASSERT_EQ(h.rows.size(), 1u);
  const ResultRow& row = h.rows[0].row;
  // "content" starts at byte 34 of "Zenbrix finds documents by their content.":
  // the excerpt starts 10 bytes before it, even for a plain keyword.
  EXPECT_EQ(row.excerpt, " by their content.");
  EXPECT_EQ(row.size, "9 KB");
  EXPECT_EQ(row.hitNumber, "1");
  EXPECT_EQ(row.lineNumber, "2");
  EXPECT_TRUE(h.rows[0].hit);

  // Two hits on two lines; the first-hit-only option keeps the first.
  h.settings.keyword = sjis("報告");
  h.run();
  ASSERT_EQ(h.rows.size(), 2u);
  EXPECT_EQ(h.rows[0].row.hitNumber + h.rows[0].row.lineNumber, "10");
  EXPECT_EQ(h.rows[1].row.hitNumber + h.rows[1].row.lineNumber, "21");
  h.settings.Histfirstonly = true;
  h.run();
  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_EQ(h.rows[0].row.hitNumber, "1");
}

TEST(ExtendedSearch, SizesCountKilobytesOfAThousandBytes) {
  Harness h;
  const std::string text = "size check line\r";
  writeFile(h.docs / "small.doc", bareWordFile(text, 2500));
  writeFile(h.docs / "large.doc", bareWordFile(text, 2047999));
  h.settings.keyword = "check";
  h.run();
  ASSERT_EQ(h.rows.size(), 2u);
  for (const auto& r : h.rows)
    EXPECT_EQ(r.row.size, r.row.fileName == "small.doc" ? "2 KB" : "2047 KB");
  h.settings.keyword.clear();
  h.run();
  for (const auto& r : h.rows) EXPECT_EQ(r.row.size, r.row.fileName == "small.doc" ? "2KB" : "2047KB");

  // Without readable properties, a ticked property condition rejects the
  // document and the text conditions still decide.
  h.conditions.author = {true, "x"};
  EXPECT_EQ(h.run(), Names{});
  h.conditions = {};
  h.conditions.classBox(CharClass::hanek) = true;
  EXPECT_EQ(h.run(), (Names{"large.doc", "small.doc"}));
}

TEST(ExtendedSearch, AStopEndsTheWalkAfterTheNextWordDocument) {
  Harness h;
  h.copy("annual.doc");
  h.copy("memo.doc");
  writeFile(h.docs / "notes.txt", "not looked at");
  h.stop = true;
  EXPECT_EQ(h.run().size(), 1u);  // that document is still handled to its end
  EXPECT_EQ(h.ui.messages, QStringList{QString::fromUtf8("検索を中止しました")});
}

TEST(ExtendedSearch, ADocumentInUseIsReadFromAFreshCopy) {
  Harness h;
  h.copy("annual.doc");
  // A copy of another document of that name is left in the cache folder.
  fs::copy_file(fixtures() / "memo.doc", extract::cacheDir() / "annual.doc");
  const fs::path file = h.docs / "annual.doc";

  int toParent[2], toChild[2];
  ASSERT_EQ(::pipe(toParent), 0);
  ASSERT_EQ(::pipe(toChild), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // another program writes the document under a lock
    const int fd = ::open(file.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    char c = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'L' : 'E';
    (void)!::write(toParent[1], &c, 1);
    (void)!::read(toChild[0], &c, 1);
    ::_exit(0);
  }
  char c = 0;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  ASSERT_EQ(c, 'L');
  ASSERT_TRUE(platform::FileInUse(file));
  // The properties are read from the copy too: the document itself cannot be
  // opened for them while another program holds it.
  h.conditions.title = {true, "Annual"};
  h.run();
  (void)!::write(toChild[1], "x", 1);
  ::waitpid(child, nullptr, 0);
  for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);

  ASSERT_EQ(h.rows.size(), 1u);
  EXPECT_EQ(h.rows[0].row.excerpt.substr(0, 10), sjis("年次報告書"));
  EXPECT_EQ(test::readFile(extract::cacheDir() / "annual.doc"), test::readFile(fixtures() / "annual.doc"));
}

// ---- The dialog -------------------------------------------------------------

void processDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

struct DialogHarness {
  UtcZone zone;
  ScratchProgram program;
  TempDir docs;
  platform::FakeUiServices ui;
  QWidget window;
  results::ResultTabs tabs;
  results::ValueList titles{"n", "v", 50, 50, QFont()};
  QString folderText;
  FileSettings settings;
  bool stopRequest = false;
  int previewCleared = 0;
  std::function<void()> onPump = [] {};
  QPointer<TExtfind> dialog;

  DialogHarness() : folderText(QString::fromStdString(docs.path().string())) {
    extract::createCacheDir();
    ExtfindHost host;
    host.window = &window;
    host.tabs = &tabs;
    host.folderText = [this] { return folderText; };
    host.settings = [this] { return settings; };
    host.stopRequest = &stopRequest;
    host.ui = &ui;
    host.pump = [this] { onPump(); };
    host.clearPreview = [this] { ++previewCleared; };
    host.titleList = &titles;
    dialog = new TExtfind(host, &window);
    dialog->show();
  }
  ~DialogHarness() {
    delete dialog.data();
    processDeletes();
  }
  void copy(const char* fixture) { fs::copy_file(fixtures() / fixture, docs / fixture); }
  results::ResultList* list() { return tabs.activeList(); }
};

TEST(TExtfind, StartsFromTheStoredStateAndResetsToIt) {
  DialogHarness h;
  TExtfind& d = *h.dialog;
  EXPECT_EQ(d.windowTitle(), QString::fromUtf8("拡張検索(Word97-2003限定）"));
  EXPECT_FALSE(d.isModal());
  EXPECT_TRUE(d.BitBtn1->isDefault());
  for (QComboBox* list : {d.updatetype, d.createtype}) {
    EXPECT_EQ(list->currentText(), QString::fromUtf8("以後"));
    EXPECT_FALSE(list->isEditable());
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->itemText(2), QString::fromUtf8("当日"));
  }
  EXPECT_EQ(d.conditions().lastsave.value, pickerStart());
  EXPECT_EQ(d.conditions().create.compare, DateCompare::OnOrAfter);
  EXPECT_FALSE(d.conditions().lastsave.on);

  // The picker shows a date; picking another keeps the time of day it holds.
  d.lastupdatedit->setDate(QDate(2005, 1, 2));
  EXPECT_EQ(d.conditions().lastsave.value, platform::encodeDate(2005, 1, 2, 6, 21, 20));

  d.titley->setChecked(true);
  d.titleedit->setText(QString::fromUtf8("報告"));
  d.lastcreatey->setChecked(true);
  d.createtype->setCurrentIndex(2);
  d.hanka->setChecked(true);
  ExtConditions c = d.conditions();
  EXPECT_TRUE(c.title.on);
  EXPECT_EQ(c.title.text, sjis("報告"));
  EXPECT_EQ(c.create.compare, DateCompare::SameDay);
  EXPECT_TRUE(c.classBox(CharClass::hanka));

  d.BitBtn3Click();
  c = d.conditions();
  EXPECT_FALSE(c.title.on || c.create.on || c.anyClass());
  EXPECT_TRUE(d.titleedit->text().isEmpty());
  // The pickers and the comparison lists keep their values.
  EXPECT_EQ(d.createtype->currentIndex(), 2);
  EXPECT_EQ(c.lastsave.value, platform::encodeDate(2005, 1, 2, 6, 21, 20));
}

TEST(TExtfind, AnEmptyFolderBoxIsReported) {
  DialogHarness h;
  h.folderText.clear();
  h.list()->addRow(ResultRow{});
  h.dialog->BitBtn1Click();
  EXPECT_EQ(h.ui.messages, QStringList{QString::fromUtf8("フォルダを指定してください")});
  EXPECT_TRUE(h.dialog->isVisible());
  EXPECT_EQ(h.list()->count(), 1);
}

TEST(TExtfind, ARunFillsTheActiveListThenClosesTheDialog) {
  DialogHarness h;
  h.copy("annual.doc");
  h.copy("memo.doc");
  h.tabs.CreateTab();
  h.tabs.setCurrentIndex(1);
  h.list()->addRow(ResultRow{});  // rows of an earlier search go
  h.tabs.firstList()->addRow(ResultRow{});
  h.stopRequest = true;  // left from a stopped normal search
  h.settings.keyword = "report";
  h.dialog->titley->setChecked(true);
  h.dialog->titleedit->setText("report");

  h.dialog->BitBtn1Click();
  EXPECT_FALSE(h.stopRequest);
  EXPECT_TRUE(h.ui.messages.isEmpty());  // not stopped
  ASSERT_EQ(h.list()->count(), 1);       // memo.doc, "meeting at 10 in room b, report due"
  const ResultRow& row = h.list()->row(0);
  EXPECT_EQ(row.fileName, "memo.doc");
  EXPECT_EQ(h.tabs.ImageList2().extension(row.icon), ".doc");
  EXPECT_EQ(h.tabs.firstList()->count(), 1);  // another tab is left alone
  EXPECT_EQ(h.window.windowTitle(), QString::fromUtf8("Zenbrix (ファイル検索結果1件)"));
  EXPECT_EQ(h.previewCleared, 1);
  // The information pane names the last document whose properties were read.
  EXPECT_TRUE(QStringList({"Annual Report 2004", "annual report"}).contains(h.titles.value(QString::fromUtf8("ﾀｲﾄﾙ"))));
  processDeletes();
  EXPECT_TRUE(h.dialog.isNull());
}

TEST(TExtfind, ClosingDuringARunStopsItAndFreesTheDialogAfterwards) {
  // The close box, and the cancel button (Esc takes the same way).
  for (bool byCancelButton : {false, true}) {
    DialogHarness h;
    h.copy("annual.doc");
    h.copy("memo.doc");
    int pumps = 0;
    h.onPump = [&] {
      if (++pumps != 1) return;
      h.dialog->BitBtn1Click();  // a second "検索" while the run is under way is ignored
      if (byCancelButton)
        h.dialog->BitBtn2->click();
      else
        h.dialog->close();
      processDeletes();
      EXPECT_FALSE(h.dialog.isNull());  // still there while the walk unwinds
      EXPECT_FALSE(h.dialog->isVisible());
    };
    h.dialog->BitBtn1Click();
    EXPECT_EQ(pumps, 1);  // the walk ended at the entry of that pump
    EXPECT_EQ(h.list()->count(), 0);
    // Not silently: the user hears that the search stopped.
    EXPECT_EQ(h.ui.messages, QStringList{QStringLiteral("検索を中止しました")});
    processDeletes();
    EXPECT_TRUE(h.dialog.isNull()) << byCancelButton;
  }
}

TEST(TExtfind, TheCancelButtonFreesAnIdleDialog) {
  DialogHarness h;
  h.dialog->BitBtn2->click();
  processDeletes();
  EXPECT_TRUE(h.dialog.isNull());
}

}  // namespace
}  // namespace zen::search
