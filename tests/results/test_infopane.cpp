// The information pane: character classes, summary properties of Word files
// (LibreOffice-written and damaged ones), date and editing-time texts, and
// the rows both pages show for Word, PDF and other documents.
#include "results/infopane.h"

#include "cfb/summary.h"
#include "fixtures/msoffice/cfbwriter.h"
#include "fixtures/pdf/makepdf.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "search/resultrow.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QHeaderView>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <random>
#include <tuple>

namespace zen::results {
namespace {

namespace fs = std::filesystem;
namespace w = zen::test::cfbw;
using test::sjis;
using test::TempDir;
using test::writeFile;

fs::path msofficeDir() {
  const char* src = std::getenv("ZEN_SOURCE_DIR");
  return fs::path(src ? src : ".") / "tests" / "fixtures" / "msoffice";
}

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// ---- Texts of times ---------------------------------------------------------

platform::FileTime localFileTime(int y, int mo, int d, int h, int mi, int s, std::uint32_t ns = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  tm.tm_isdst = -1;
  return platform::fileTimeFromUnix(std::mktime(&tm), ns);
}

TEST(FileTimeToText, ShowsLocalDateAndTimeLeavingOutExactMidnight) {
  EXPECT_EQ(FileTimeToText(0), "");
  EXPECT_EQ(FileTimeToText(localFileTime(2004, 3, 9, 6, 21, 20)), "2004/03/09 6:21:20");
  EXPECT_EQ(FileTimeToText(localFileTime(2004, 3, 9, 18, 5, 7)), "2004/03/09 18:05:07");
  EXPECT_EQ(FileTimeToText(localFileTime(2010, 12, 31, 0, 0, 0)), "2010/12/31");
  // One millisecond past midnight is no longer midnight.
  EXPECT_EQ(FileTimeToText(localFileTime(2010, 12, 31, 0, 0, 0, 1'000'000)), "2010/12/31 0:00:00");
  // No file time at all: the platform refuses such values.
  EXPECT_EQ(FileTimeToText(0x8000000000000000ull), "");
  EXPECT_EQ(FileTimeToText(~0ull), "");
}

TEST(EditTimeText, ShowsMinutesInGeneralFormat) {
  const std::tuple<std::uint64_t, const char*> cases[] = {
      {0, "0分"},
      {90ull * 10'000'000, "1.5分"},
      {100ull * 10'000'000, "1.66666666666667分"},
      {3600ull * 10'000'000, "60分"},
      {static_cast<std::uint64_t>(-30ll * 10'000'000), "-0.5分"},  // taken as signed
  };
  for (const auto& [ticks, text] : cases) EXPECT_EQ(EditTimeText(ticks), text) << ticks;
}

// ---- Summary properties -----------------------------------------------------

// A property set stream with one summary section (id, type, value bytes).
std::string propertySet(const std::vector<std::tuple<std::uint32_t, std::uint16_t, std::string>>& props) {
  std::string values;
  std::string index;
  const std::size_t head = 8 + 8 * props.size();
  for (const auto& [id, type, value] : props) {
    index += w::le32(id) + w::le32(static_cast<std::uint32_t>(head + values.size()));
    std::string v = w::le16(type) + w::le16(0) + value;
    v.resize((v.size() + 3) / 4 * 4, '\0');
    values += v;
  }
  const std::string section = w::le32(static_cast<std::uint32_t>(head + values.size())) +
                              w::le32(static_cast<std::uint32_t>(props.size())) + index + values;
  std::string stream = w::le16(0xFFFE) + w::le16(0) + w::le32(0x00020006) + std::string(16, '\0') + w::le32(1);
  stream += std::string(cfb::kSummaryFormatId) + w::le32(48);
  return stream + section;
}
std::string lpstr(const std::string& bytes) {
  return w::le32(static_cast<std::uint32_t>(bytes.size() + 1)) + bytes + '\0';
}
std::string le64(std::uint64_t v) {
  return w::le32(static_cast<std::uint32_t>(v)) + w::le32(static_cast<std::uint32_t>(v >> 32));
}

constexpr std::uint16_t kI2 = 2, kI4 = 3, kLpstr = 30, kLpwstr = 31, kFiletime = 64;

std::string wordFile(const std::string& set) {
  return w::build({{"WordDocument", std::string(600, 'w')}, {"\005SummaryInformation", set}}).bytes;
}

TEST(GetWordProperty, ReadsTheSummaryOfLibreOfficeDocuments) {
  platform::FakeUiServices ui;
  Twordproperty ja;
  GetWordProperty(msofficeDir() / "doc_ja.doc", ja, ui, nullptr);
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(platform::cp932ToUtf8(ja.title), "検索テスト文書");
  EXPECT_EQ(platform::cp932ToUtf8(ja.subject), "見出し");
  EXPECT_EQ(platform::cp932ToUtf8(ja.author), "山田太郎");
  EXPECT_EQ(platform::cp932ToUtf8(ja.keywords), "全文検索");

  Twordproperty en;
  GetWordProperty(msofficeDir() / "doc_en.doc", en, ui, nullptr);
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_NE(en, Twordproperty{});
}

TEST(GetWordProperty, TakesStringsOnlyAsOneByteStringsAndNumbersWhateverTheirType) {
  TempDir dir;
  const std::uint64_t created = 0x01C405D2'3B9ACA00ull;
  writeFile(dir / "a.doc", wordFile(propertySet({
                               {1, kI2, w::le16(932)},
                               {2, kLpstr, lpstr(sjis("題名"))},
                               {3, kLpstr, lpstr("")},
                               {4, kLpwstr, w::le32(2) + w::le16(u'X') + w::le16(0)},  // a wide string: not taken
                               {7, kLpstr, lpstr("Normal.dot")},
                               {9, kLpstr, lpstr("3")},
                               {10, kFiletime, le64(900'000'000)},
                               {12, kFiletime, le64(created)},
                               {14, kI4, w::le32(12)},
                               {15, kI2, w::le16(7)},
                               {16, kI4, w::le32(0xFFFFFFFE)},
                               {18, kLpstr, lpstr("Writer")},
                               {19, kI4, w::le32(8)},
                           })));
  platform::FakeUiServices ui;
  ValueList titles(q("情報"), q("値"), 65, 103, QFont());
  Twordproperty w;
  GetWordProperty(dir / "a.doc", w, ui, &titles);
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(w.title, sjis("題名"));
  EXPECT_EQ(w.subject, "");
  EXPECT_EQ(w.author, "");
  EXPECT_EQ(w.template_, "Normal.dot");
  EXPECT_EQ(w.revnumber, "3");
  EXPECT_EQ(w.edittime, 900'000'000u);
  EXPECT_EQ(w.createtime, created);
  EXPECT_EQ(w.lastprinted, 0u);
  EXPECT_EQ(w.pagecount, 12);
  EXPECT_EQ(w.wordcount, 7);
  EXPECT_EQ(w.charcount, -2);
  EXPECT_EQ(w.security, 8);
  // The title goes to the list's row and hint as it is read.
  EXPECT_EQ(titles.value(q("ﾀｲﾄﾙ")), q("題名"));
  EXPECT_EQ(titles.toolTip(), q("題名"));
}

struct FailureCase {
  const char* name;
  std::optional<std::string> bytes;  // nullopt: no file at all
  const char* message;
};

TEST(GetWordProperty, ReportsWhyASetCannotBeReadAndKeepsTheRecord) {
  TempDir dir;
  std::string lyingSection = propertySet({{2, kLpstr, lpstr("T")}});
  w::put32(lyingSection, 48, 0x00100000);  // the section claims a megabyte
  std::string lyingCount = propertySet({{2, kLpstr, lpstr("T")}});
  w::put32(lyingCount, 52, 0x10000000);  // more properties than the section holds
  const FailureCase cases[] = {
      {"no file", std::nullopt, "ファイルが見つかりません"},
      {"plain text", "just words, no storage\r\n", "IStorage未対応ファイルです"},
      {"empty file", "", "IStorage未対応ファイルです"},
      {"no summary stream", w::build({{"WordDocument", "x"}}).bytes, "Error PropSetStg.Open\r\nHResult = $80030002"},
      {"no property set", wordFile("garbage garbage garbage garbage!"), "Error PropSetStg.Open\r\nHResult = $800300FB"},
      {"section larger than its stream", wordFile(lyingSection), "Error PropStg.ReadMultiple\r\nHResult = $8003001E"},
      {"index larger than its section", wordFile(lyingCount), "Error PropStg.ReadMultiple\r\nHResult = $8003001E"},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir / (std::string(c.name) + ".doc");
    if (c.bytes) writeFile(file, *c.bytes);
    platform::FakeUiServices ui;
    ValueList titles(q("情報"), q("値"), 65, 103, QFont());
    titles.setToolTip(q("前の題名"));
    Twordproperty w;
    w.title = "kept";
    GetWordProperty(file, w, ui, &titles);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_EQ(ui.messages[0], q(c.message));
    EXPECT_EQ(w.title, "kept");
    EXPECT_EQ(titles.rowCount(), 0);
    EXPECT_EQ(titles.toolTip(), q("前の題名"));
  }
}

TEST(GetWordProperty, ASetWithoutAnyOfTheIdsLeavesEverythingAsItWas) {
  TempDir dir;
  writeFile(dir / "a.doc", wordFile(propertySet({{1, kI2, w::le16(932)}, {40, kI4, w::le32(1)}})));
  platform::FakeUiServices ui;
  ValueList titles(q("情報"), q("値"), 65, 103, QFont());
  titles.setToolTip(q("前"));
  Twordproperty w;
  w.pagecount = 5;
  GetWordProperty(dir / "a.doc", w, ui, &titles);
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(w.pagecount, 5);
  EXPECT_EQ(titles.rowCount(), 0);
  EXPECT_EQ(titles.toolTip(), q("前"));
}

TEST(GetWordProperty, DamagedCompoundFilesEndQuietlyOrWithAMessageNeverAHang) {
  TempDir dir;
  // A summary set of 5000 bytes lies in regular sectors, so its chain can be damaged.
  std::string bigSet = propertySet({{2, kLpstr, lpstr(std::string(4900, 'T'))}});
  const w::Built good = w::build({{"WordDocument", std::string(600, 'w')}, {"\005SummaryInformation", bigSet}});
  const std::uint32_t start = good.start.at("\005SummaryInformation");
  const std::size_t entry = good.entryOffset(good.entryIndex.at("\005SummaryInformation"));

  std::string loop = good.bytes;
  w::put32(loop, good.fatEntryOffset(start + 1), start);  // the chain turns back on itself
  std::string pastEnd = good.bytes;
  w::put32(pastEnd, good.fatEntryOffset(start), 0x00FFFFF0);  // a sector far past the file
  std::string hugeClaim = good.bytes;
  w::put32(hugeClaim, entry + 120, 0x40000000);  // a 1 GB stream in a few kilobytes
  std::string badFat = good.bytes;
  w::put32(badFat, 76, 0x7FFFFFF0);  // the first FAT sector past the end
  // A set of two mini sectors whose first sends the chain back to itself.
  const w::Built small =
      w::build({{"WordDocument", "x"}, {"\005SummaryInformation", propertySet({{2, kLpstr, lpstr("T")}})}});
  const std::uint32_t miniStart = small.start.at("\005SummaryInformation");
  std::string loopedMini = small.bytes;
  w::put32(loopedMini, w::Built::sectorOffset(small.firstMiniFatSector) + 4 * miniStart, miniStart);

  const std::pair<const char*, std::string> cases[] = {{"loop", loop},
                                                       {"past end", pastEnd},
                                                       {"huge claim", hugeClaim},
                                                       {"bad FAT", badFat},
                                                       {"looped mini chain", loopedMini}};
  const QStringList allowed = {q("IStorage未対応ファイルです"), q("Error PropSetStg.Open\r\nHResult = $80030109"),
                               q("Error PropSetStg.Open\r\nHResult = $800300FB")};
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeFile(dir / "d.doc", bytes);
    platform::FakeUiServices ui;
    Twordproperty w;
    GetWordProperty(dir / "d.doc", w, ui, nullptr);
    ASSERT_EQ(ui.messages.size(), 1);
    EXPECT_TRUE(allowed.contains(ui.messages[0])) << ui.messages[0].toStdString();
    EXPECT_EQ(w, Twordproperty{});
  }
}

TEST(GetWordProperty, ADocumentLockedByAnotherProgramShowsNothing) {
  TempDir dir;
  const fs::path file = dir / "open.doc";
  writeFile(file, wordFile(propertySet({{2, kLpstr, lpstr("T")}})));
  int locked[2], release[2];
  ASSERT_EQ(pipe(locked), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // another program holding the document for writing
    close(release[1]);
    const int fd = ::open(file.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const char ok = fd >= 0 && fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
    (void)!write(locked[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    _exit(0);
  }
  close(release[0]);
  char ok = '0';
  ASSERT_EQ(read(locked[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  platform::FakeUiServices ui;
  Twordproperty w;
  GetWordProperty(file, w, ui, nullptr);
  close(release[1]);
  waitpid(child, nullptr, 0);
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(w, Twordproperty{});
  close(locked[0]);
  close(locked[1]);
}

// ---- The pane ---------------------------------------------------------------

QStringList names(const ValueList& list) {
  QStringList out;
  for (int r = 0; r < list.rowCount(); ++r) out << list.name(r);
  return out;
}
QStringList utf8List(const auto& texts) {
  QStringList out;
  for (const char* t : texts) out << QString::fromUtf8(t);
  return out;
}

class InfoPaneTest : public ::testing::Test {
 protected:
  TempDir dir;
  platform::FakeUiServices ui;
  InfoPane pane{ui};
  fs::path cache = dir / "cache.txt";

  void SetUp() override { writeFile(cache, sjis("ＡＢ１ｱ\r\nab 1\r\n")); }
  ResultRow rowFor(const std::string& name) {
    ResultRow row;
    row.fileName = name;
    row.folder = dir.path().string() + "/";
    row.size = "12 KB";
    row.date = "24/05/01 09:30";
    return row;
  }
  void fill(const std::string& name) {
    const ResultRow row = rowFor(name);
    pane.fill(fullPath(row), row, cache);
  }
};

TEST_F(InfoPaneTest, ListsHaveTheirColumnsFontsAndTabBehaviour) {
  EXPECT_EQ(pane.count(), 2);
  EXPECT_EQ(pane.tabText(0), q("文書情報"));
  EXPECT_EQ(pane.tabText(1), q("文字情報"));
  const ValueList& v1 = *pane.ValueListEditor1;
  const ValueList& v2 = *pane.ValueListEditor2;
  EXPECT_EQ(v1.horizontalHeaderItem(0)->text(), q("情報"));
  EXPECT_EQ(v1.horizontalHeaderItem(1)->text(), q("値"));
  EXPECT_EQ(v2.horizontalHeaderItem(0)->text(), q("文字種"));
  EXPECT_EQ(v2.horizontalHeaderItem(1)->text(), q("数"));
  EXPECT_EQ(v1.columnWidth(0), 65);
  EXPECT_EQ(v2.columnWidth(0), 100);
  EXPECT_EQ(v1.font().families().value(0), q("MS UI Gothic"));
  EXPECT_EQ(v2.font().families().value(0), q("ＭＳ ゴシック"));
  EXPECT_EQ(v1.font().pixelSize(), 12);
  EXPECT_EQ(v2.font().pixelSize(), 12);
  EXPECT_FALSE(v2.focusPolicy() & Qt::TabFocus);
  // The pane's font reaches the tabs, not the lists.
  QFont big;
  big.setPointSize(20);
  big.setBold(true);
  pane.setTabFont(big, Qt::red);
  EXPECT_TRUE(pane.tabBar()->font().bold());
  EXPECT_FALSE(v1.font().bold());
  EXPECT_EQ(v1.font().pixelSize(), 12);
}

TEST_F(InfoPaneTest, OtherDocumentsShowTheRowsTextsAndUpperCaseExtensionsCountAsOther) {
  writeFile(dir / "report.DOC", "not read");
  pane.ValueListEditor1->setValue(q("作成者"), q("stale"));
  fill("report.DOC");
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(names(*pane.ValueListEditor1), utf8List(infotext::kOtherRows));
  EXPECT_EQ(pane.ValueListEditor1->value(q("ﾌｧｲﾙ名")), q("report.DOC"));
  EXPECT_EQ(pane.ValueListEditor1->value(q("ﾌｧｲﾙｻｲｽﾞ")), q("12 KB"));
  EXPECT_EQ(pane.ValueListEditor1->value(q("更新日時")), q("24/05/01 09:30"));

  // Character page: its own order, other classes derived.
  EXPECT_EQ(names(*pane.ValueListEditor2), utf8List(infotext::kCharRows));
  QStringList values;
  for (int r = 0; r < pane.ValueListEditor2->rowCount(); ++r) values << pane.ValueListEditor2->item(r, 1)->text();
  EXPECT_EQ(values, (QStringList{"3", "2", "0", "1", "0", "0", "0", "5", "1", "0", "2", "1", "1", "0"}));
}

TEST_F(InfoPaneTest, WordDocumentsShowTheirSummaryInOrderAndSetTheHint) {
  writeFile(dir / "a.doc", wordFile(propertySet({
                               {1, kI2, w::le16(932)},
                               {2, kLpstr, lpstr(sjis("議事録"))},
                               {4, kLpstr, lpstr(sjis("佐藤"))},
                               {10, kFiletime, le64(100ull * 10'000'000)},
                               {12, kFiletime, le64(localFileTime(2004, 3, 9, 6, 21, 20))},
                               {13, kFiletime, le64(localFileTime(2004, 3, 10, 0, 0, 0))},
                               {14, kI4, w::le32(4)},
                           })));
  fill("a.doc");
  const ValueList& v = *pane.ValueListEditor1;
  EXPECT_EQ(names(v), utf8List(infotext::kWordRows));
  EXPECT_EQ(v.value(q("ﾀｲﾄﾙ")), q("議事録"));
  EXPECT_EQ(v.value(q("作成者")), q("佐藤"));
  EXPECT_EQ(v.value(q("ｻﾌﾞﾀｲﾄﾙ")), q(""));
  EXPECT_EQ(v.value(q("編集時間")), q("1.66666666666667分"));
  EXPECT_EQ(v.value(q("印刷日時")), q(""));
  EXPECT_EQ(v.value(q("作成日時")), q("2004/03/09 6:21:20"));
  EXPECT_EQ(v.value(q("最終更新日")), q("2004/03/10"));
  EXPECT_EQ(v.value(q("ﾍﾟｰｼﾞ数")), q("4"));
  EXPECT_EQ(v.value(q("ｾｷｭﾘﾃｨ")), q("0"));
  EXPECT_EQ(v.toolTip(), q("議事録"));

  // A PDF afterwards keeps the Word title as the hint.
  test::pdf::Spec pdf;
  pdf.pages = {{"x"}};
  pdf.info = "/Title (Minutes) /Author (Sato) /Producer (Conv)";
  writeFile(dir / "b.pdf", test::pdf::make(pdf));
  fill("b.pdf");
  EXPECT_EQ(names(v), utf8List(infotext::kPdfRows));
  EXPECT_EQ(v.value(q("ﾀｲﾄﾙ")), q("Minutes"));
  EXPECT_EQ(v.value(q("作成者")), q("Sato"));
  EXPECT_EQ(v.value(q("PDF変換")), q("Conv"));
  EXPECT_EQ(v.value(q("ｻﾌﾞｼﾞｪｸﾄ")), q(""));
  EXPECT_EQ(v.toolTip(), q("議事録"));
}

TEST_F(InfoPaneTest, APlainTextDocFileShowsTheMessageThenEmptyWordRows) {
  writeFile(dir / "memo.doc", "plain text, not a storage");
  fill("memo.doc");
  EXPECT_EQ(ui.messages, QStringList{q("IStorage未対応ファイルです")});
  const ValueList& v = *pane.ValueListEditor1;
  EXPECT_EQ(names(v), utf8List(infotext::kWordRows));
  EXPECT_EQ(v.value(q("ﾀｲﾄﾙ")), q(""));
  EXPECT_EQ(v.value(q("編集時間")), q("0分"));
  EXPECT_EQ(v.value(q("作成日時")), q(""));
  for (const char* number : {"ﾍﾟｰｼﾞ数", "単語数", "文字数", "ｾｷｭﾘﾃｨ"}) EXPECT_EQ(v.value(q(number)), q("0")) << number;

  // A PDF the library cannot open: the rows, all empty.
  writeFile(dir / "broken.pdf", "no pdf");
  fill("broken.pdf");
  EXPECT_EQ(names(v), utf8List(infotext::kPdfRows));
  for (int r = 0; r < v.rowCount(); ++r) EXPECT_EQ(v.item(r, 1)->text(), q(""));
}

TEST_F(InfoPaneTest, AnUnreadableCacheFileIsAnError) {
  fs::remove(cache);
  EXPECT_THROW(fill("a.txt"), zen::Error);
  EXPECT_EQ(pane.ValueListEditor2->rowCount(), 0);
}

}  // namespace
}  // namespace zen::results
