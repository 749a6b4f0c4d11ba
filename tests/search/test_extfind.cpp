// The extended search: the conditions on their own and the per-file steps over
// Word 97-2003 documents written by LibreOffice with set summary properties
// (tests/fixtures/extfind, made by its script). The dialog's tests are in
// tests/dialogs/test_extfind.cpp.
#include "search/extfindrun.h"

#include "extract/cache.h"
#include "extract/textreader.h"
#include "platform/uiservices.h"
#include "support/fakes.h"
#include "support/testutil.h"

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
struct UtcZone : test::ScopedTimeZone {
  UtcZone() : ScopedTimeZone("UTC") {}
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
      {"annual report", "Report", false},   // letter case counts
      {"Annual Report 2004", "", false},    // an empty text never occurs
      {"ＲｅｐｏｒｔＡ", "Report", false},  // full-width forms differ
      {"報告書", "告", true},
      {"ア", "A", false},  // 0x83 0x41: "A" is only the second byte
      {"アA", "A", true},  // ... but the next "A" is a character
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
      {CharClass::zeneo, "Ａ"}, {CharClass::zenek, "ａ"}, {CharClass::zens, "１"}, {CharClass::zenki, "。"},
      {CharClass::zenka, "ア"}, {CharClass::haneo, "A"},  {CharClass::hanek, "a"}, {CharClass::hans, "1"},
      {CharClass::hanki, "!"},  {CharClass::hanka, "ｱ"},
  };
  for (const auto& text : classes) {
    const extract::Tcharcount counts = extract::CountCharKinds(sjis(text.text));
    for (const auto& box : classes) {
      ExtConditions c;
      c.classBox(box.kind) = true;
      EXPECT_EQ(matchesConditions(c, {}, counts), box.kind == text.kind) << text.text << " box " << int(box.kind);
    }
  }
  // Hiragana and kanji belong to none of the ten.
  ExtConditions all;
  all.classes.fill(true);
  const extract::Tcharcount others = extract::CountCharKinds(sjis("ひらがな漢字"));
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
    h.addRow = [this](ResultRow row, const std::string& path, bool hit) {
      rows.push_back({std::move(row), path, hit});
    };
    h.pump = [] {};
    h.message = [this](const std::string& text) { ui.messages << QString::fromStdString(text); };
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

TEST(ExtendedSearch, FoldersReachedThroughALinkAreWalkedOnce) {
  // As the search walks: a link to a folder is followed, a link back up the
  // tree and a second path to one folder are walked once.
  Harness h;
  TempDir outside;
  fs::copy_file(fixtures() / "memo.doc", outside / "memo.doc");
  h.copy("annual.doc");
  fs::create_directory_symlink(outside.path(), h.docs / "out1");
  fs::create_directory_symlink(outside.path(), h.docs / "out2");
  fs::create_directory_symlink(h.docs.path(), h.docs / "loop");
  EXPECT_EQ(h.run(), (Names{"annual.doc", "memo.doc"}));
}

TEST(ExtendedSearch, RowsWithoutAKeywordShowTheStartOfTheText) {
  Harness h;
  h.copy("annual.doc");
  h.settings.showTail = true;  // the preview's end switch is not consulted
  h.run();
  ASSERT_EQ(h.rows.size(), 1u);
  const ResultRow& row = h.rows[0].row;
  const std::string joined =
      sjis("年次報告書全文検索ツールの導入状況を報告します。Zenbrix finds documents by their content.");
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
  for (const auto& r : h.rows) EXPECT_EQ(r.row.size, r.row.fileName == "small.doc" ? "2 KB" : "2047 KB");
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

}  // namespace
}  // namespace zen::search
