// The preview: row selection (size limit, same-document test, missing cache
// file, caret and find from the row's line), the pop-up menu's commands, the
// wrap width and the View-menu switches.
#include "results/preview.h"

#include "extract/cache.h"
#include "platform/encoding.h"
#include "platform/uiservices.h"
#include "results/infopane.h"
#include "results/resultlist.h"
#include "results/sonedit.h"
#include "search/resultrow.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFontMetricsF>
#include <QTimer>
#include <cmath>

namespace zen::results {
namespace {

namespace fs = std::filesystem;
using test::sjis;
using test::writeFile;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

class PreviewTest : public ::testing::Test {
 protected:
  test::ScratchProgram program;  // Tempfol lands in a scratch folder
  test::TempDir docs;
  platform::FakeUiServices ui;
  TSonEdit edit;
  InfoPane info{ui};
  QString status;
  PreviewSettings settings;
  PreviewPane pane{edit, [this](const std::string& path) { status = QString::fromStdString(path); }, info, ui,
                   [this] { return settings; }};

  void SetUp() override {
    extract::createCacheDir();
    edit.resize(640, 200);
  }

  // A document of `size` bytes (sparse) whose cached text is `text` (UTF-8).
  ResultRow document(const std::string& name, const std::string& text, std::uintmax_t size = 100,
                     const std::string& line = "0") {
    ResultRow row;
    row.fileName = name;
    row.folder = docs.path().string() + "/";
    row.size = "1 KB";
    row.date = "24/05/01 09:30";
    row.hitNumber = line.empty() ? "" : "1";
    row.lineNumber = line;
    writeFile(docs / name, "");
    fs::resize_file(docs / name, size);
    writeFile(extract::cacheFilePath(row.folder, name), sjis(text));
    return row;
  }
  static ResultRow atLine(ResultRow row, const std::string& line) {
    row.lineNumber = line;
    return row;
  }
  std::string shown() const { return platform::cp932ToUtf8(edit.Text()); }
  std::string caption(const ResultRow& row) const { return fullPath(row); }
};

TEST_F(PreviewTest, TheSizeLimitWeighsTheDocumentNotItsText) {
  const std::string tooLarge = std::string(previewtext::kTooLarge) + "\r\n";
  const std::pair<std::uintmax_t, bool> cases[] = {
      {10'239'999, true},                // 9999 KB
      {10'240'000, false},               // exactly 10000 KB
      {std::uintmax_t{2} << 30, false},  // 2 GB with a tiny text: never read
  };
  for (const auto& [size, previewed] : cases) {
    SCOPED_TRACE(size);
    const ResultRow row = document("big" + std::to_string(size) + ".txt", "短い本文\r\n", size);
    pane.showRow(row);
    EXPECT_EQ(shown(), previewed ? "短い本文\r\n" : tooLarge);
    EXPECT_EQ(status.toStdString(), fullPath(row));
    // The information pane is filled either way, from the cache file.
    EXPECT_EQ(info.ValueListEditor1->value(q("ﾌｧｲﾙ名")), QString::fromStdString(row.fileName));
    EXPECT_EQ(info.ValueListEditor2->value(q("■総全角文字")), q("4"));
  }
  EXPECT_TRUE(ui.messages.isEmpty());

  // The limit is read at the moment of use.
  settings.previewsize = 1;
  pane.showRow(document("k1.txt", "x\r\n", 1023));
  EXPECT_EQ(shown(), "x\r\n");
  pane.showRow(document("k2.txt", "x\r\n", 1024));
  EXPECT_EQ(shown(), tooLarge);
}

TEST_F(PreviewTest, ASecondRowOfTheSameDocumentOnlyMovesTheFind) {
  settings.keyword = "key";
  const ResultRow first = document("a.txt", "alpha key\r\nbeta\r\ngamma key\r\n", 100, "0");
  pane.showRow(first);
  EXPECT_EQ(edit.CaretRow(), 0);
  EXPECT_EQ(edit.CaretCol(), 6);
  EXPECT_TRUE(edit.HasMark());
  EXPECT_EQ(edit.FindString(), "key");

  // Neither the text nor the information pane is read again: the cache file
  // may even be gone, and a value typed into the pane stays.
  fs::remove(extract::cacheFilePath(first.folder, first.fileName));
  info.ValueListEditor1->setValue(q("ﾌｧｲﾙ名"), q("typed"));
  status = "progress of a search";
  pane.showRow(atLine(first, "2"));
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_EQ(status.toStdString(), fullPath(first));
  EXPECT_EQ(info.ValueListEditor1->value(q("ﾌｧｲﾙ名")), q("typed"));
  EXPECT_EQ(edit.CaretRow(), 2);
  EXPECT_EQ(edit.CaretCol(), 6);
  EXPECT_TRUE(edit.HasMark());

  // The keyword box as it is now, from the row's line on.
  settings.keyword = "beta";
  pane.showRow(first);
  EXPECT_EQ(edit.CaretRow(), 1);
  EXPECT_EQ(edit.CaretCol(), 0);
  EXPECT_TRUE(edit.HasMark());

  // Another document is loaded; coming back finds the cache file missing.
  const ResultRow other = document("b.txt", "beta other\r\n");
  pane.showRow(other);
  EXPECT_EQ(shown(), "beta other\r\n");
  pane.showRow(first);
  ASSERT_EQ(ui.messages.size(), 1);
  EXPECT_EQ(ui.messages[0],
            QString::fromStdString(extract::CacheFileName(first.folder, first.fileName)) + q("が見つかりません"));
  // Only the status text changed.
  EXPECT_EQ(status.toStdString(), fullPath(first));
  EXPECT_EQ(shown(), "beta other\r\n");
  EXPECT_EQ(info.ValueListEditor1->value(q("ﾌｧｲﾙ名")), q("b.txt"));
}

TEST_F(PreviewTest, AMissingCacheFileIsNamedAndNothingElseChanges) {
  ResultRow row;
  row.folder = docs.path().string() + "/sub dir/";
  row.fileName = "a.doc";
  row.lineNumber = "0";
  pane.showRow(row);
  ASSERT_EQ(ui.messages.size(), 1);
  const std::string name = extract::CacheFileName(row.folder, row.fileName);
  EXPECT_EQ(ui.messages[0].toStdString(), name + "が見つかりません");
  EXPECT_EQ(name.substr(name.size() - 13), "dir_a.doc.txt");
  EXPECT_TRUE(edit.IsEmpty());
  EXPECT_EQ(info.ValueListEditor1->rowCount(), 0);
  EXPECT_EQ(status.toStdString(), fullPath(row));
}

TEST_F(PreviewTest, ADocumentGoneSinceTheSearchLeavesThePaneEmptyButFillsTheInformation) {
  const ResultRow row = document("gone.txt", "ＡＢＣ\r\n");
  fs::remove(docs / "gone.txt");
  pane.showRow(row);
  EXPECT_TRUE(ui.messages.isEmpty());
  EXPECT_TRUE(edit.IsEmpty());
  EXPECT_EQ(info.ValueListEditor1->value(q("ﾌｧｲﾙｻｲｽﾞ")), q("1 KB"));
  EXPECT_EQ(info.ValueListEditor2->value(q("全角英大文字")), q("3"));
}

TEST_F(PreviewTest, TheCaretGoesToTheRowsLineAndTheKeywordIsFoundExactlyAsTyped) {
  // Rows listed without a keyword: the text from the top, nothing marked.
  settings.keyword = "word";
  pane.showRow(document("none.txt", "one\r\ntwo word\r\n", 100, ""));
  EXPECT_EQ(shown(), "one\r\ntwo word\r\n");
  EXPECT_EQ(edit.CaretRow(), 0);
  EXPECT_EQ(edit.CaretCol(), 0);
  EXPECT_FALSE(edit.HasMark());

  // A case-insensitive search found WORD; the pane looks for "word" exactly.
  pane.showRow(document("upper.txt", "x\r\nWORD\r\n", 100, "1"));
  EXPECT_EQ(edit.CaretRow(), 1);
  EXPECT_EQ(edit.CaretCol(), 0);
  EXPECT_FALSE(edit.HasMark());

  // A line number past the end goes to the last row.
  pane.showRow(document("short.txt", "a word\r\nb\r\n", 100, "99"));
  EXPECT_EQ(edit.CaretRow(), edit.RowCount() - 1);
  EXPECT_FALSE(edit.HasMark());

  // Line numbers count text lines but are applied to display rows: after a
  // wrapped line the find starts early and marks the first match from there.
  edit.SetColumn(10);
  pane.showRow(document("wrapped.txt", "aaaaaaaaaaaaaaaaaaaa word\r\nword here\r\n", 100, "1"));
  EXPECT_EQ(edit.RowText(edit.CaretRow()).substr(edit.CaretCol(), 4), "word");
  EXPECT_EQ(edit.CaretRow(), 2);  // the first line's third row, not the second line
  EXPECT_TRUE(edit.HasMark());
}

TEST_F(PreviewTest, TheMatchModeIsReadWhenTheFindRuns) {
  pane.showRow(document("m.txt", "a.c abc\r\n", 100, ""));
  ui.nextInput = q("a.c");
  pane.askAndFind();
  EXPECT_EQ(ui.inputPrompts, QStringList{q("検索語")});
  EXPECT_EQ(pane.lastFindWord(), "a.c");
  EXPECT_EQ(edit.CaretCol(), 0);
  EXPECT_TRUE(edit.HasMark());
  // Plain: no second "a.c"; Perl style: "abc" matches.
  settings.mode = search::MatchMode::Perl;
  pane.findNext();
  EXPECT_EQ(edit.CaretCol(), 4);
  settings.mode = search::MatchMode::Awk;
  pane.findPrevious();
  EXPECT_EQ(edit.CaretCol(), 0);

  // A pattern the engine rejects ends the command; the text stays.
  settings.mode = search::MatchMode::Perl;
  settings.keyword = "(";
  EXPECT_ANY_THROW(pane.showRow(document("bad.txt", "(x)\r\n")));
  EXPECT_EQ(shown(), "(x)\r\n");
}

TEST_F(PreviewTest, FindBoxAndFindCommandsOnEmptyAndFilledPanes) {
  // An empty pane asks nothing and finds nothing.
  pane.askAndFind();
  pane.findNext();
  pane.findPrevious();
  pane.selectAllText();
  EXPECT_TRUE(ui.inputPrompts.isEmpty());
  EXPECT_TRUE(edit.SelText().empty());

  pane.showRow(document("f.txt", "one key\r\ntwo key\r\n", 100, ""));
  ui.nextInput = std::nullopt;  // cancelled
  pane.askAndFind();
  EXPECT_EQ(pane.lastFindWord(), "");
  EXPECT_FALSE(edit.HasMark());

  ui.nextInput = q("key");
  pane.askAndFind();
  EXPECT_EQ(edit.CaretRow(), 0);
  EXPECT_EQ(edit.CaretCol(), 4);
  pane.findNext();
  EXPECT_EQ(edit.CaretRow(), 1);
  // Past the last match nothing happens; the next F3 starts from the top.
  pane.findNext();
  EXPECT_EQ(edit.CaretRow(), 1);
  EXPECT_FALSE(edit.HasMark());
  pane.findNext();
  EXPECT_EQ(edit.CaretRow(), 0);
  EXPECT_TRUE(edit.HasMark());
  pane.findPrevious();
  EXPECT_EQ(edit.CaretRow(), 0);  // nothing before the first match
}

TEST_F(PreviewTest, SelectionGoesToTheClipboardAndTheKeywordBox) {
  QComboBox sbox;
  sbox.setEditable(true);
  sbox.setEditText(q("old"));
  pane.selectionToKeyword(&sbox);  // no selection: the box keeps its text
  EXPECT_EQ(sbox.currentText(), q("old"));

  pane.showRow(document("s.txt", "検索語\r\n", 100, ""));
  pane.selectionToKeyword(&sbox);
  EXPECT_EQ(sbox.currentText(), q("old"));
  pane.selectAllText();
  EXPECT_EQ(edit.SelText(), sjis("検索語\r\n"));
  pane.selectionToKeyword(&sbox);
  EXPECT_EQ(sbox.currentText(), q("検索語\r\n"));
  pane.copySelection();
  EXPECT_EQ(QApplication::clipboard()->text(), q("検索語\n"));  // as plain text with the platform's line breaks
}

TEST_F(PreviewTest, TheWrapWidthIsTheWidthOfZerosThatFitBesideTheMargin) {
  edit.show();
  auto check = [this](int width) {
    edit.resize(width, 200);
    QApplication::processEvents();
    QFont font = edit.font();
    font.setKerning(false);
    const qreal zero = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    const int room = edit.viewport()->width() - TSonEdit::kLeftMargin;
    if (room < 10 * zero) {
      EXPECT_EQ(edit.Column(), 10) << width;  // the editor's least
      return;
    }
    EXPECT_LE(edit.Column() * zero, room) << width;
    EXPECT_GT((edit.Column() + 1) * zero, room) << width;
  };
  check(333);
  check(60);
  check(640);
  // A new font is measured too.
  QFont big = edit.font();
  big.setPixelSize(28);
  const int before = edit.Column();
  edit.setFont(big);
  check(640);
  EXPECT_LT(edit.Column(), before);
}

TEST_F(PreviewTest, ASelectionMadeWhileAnotherWaitsForEventsWins) {
  const ResultRow a = document("a.txt", "text of a\r\n");
  const ResultRow b = document("b.txt", "text of b\r\n");
  // The second click arrives while the first lets events run.
  QTimer::singleShot(0, [&] { pane.showRow(b); });
  pane.showRow(a);
  EXPECT_EQ(status.toStdString(), fullPath(b));
  EXPECT_EQ(shown(), "text of b\r\n");
  EXPECT_EQ(pane.previewedPath(), fullPath(b));
  EXPECT_EQ(info.ValueListEditor1->value(q("ﾌｧｲﾙ名")), q("b.txt"));
}

TEST_F(PreviewTest, AListPreviewsItsSelectedRowOnly) {
  IconIndex* noIcons = nullptr;
  ResultList list(noIcons);
  pane.showRow(&list);
  list.addRow(document("one.txt", "one\r\n"));
  list.addRow(document("two.txt", "two\r\n"));
  pane.showRow(&list);
  EXPECT_TRUE(status.isEmpty());
  EXPECT_TRUE(edit.IsEmpty());
  list.resultModel()->flush();
  list.setCurrentIndex(list.model()->index(1, 0));
  pane.showRow(&list);
  EXPECT_EQ(shown(), "two\r\n");
}

TEST(ViewSwitches, FollowTheirCheckMarksAndFlipTheExcerptEnd) {
  QWidget Panel1, Panel3;
  QAction prv, hyojipos(QString::fromUtf8(previewtext::kShowTail)), N25;
  prv.setCheckable(true);
  N25.setCheckable(true);
  bool showTail = false;
  int searches = 0;
  ViewSwitches v{&prv, &hyojipos, &N25, &Panel1, &Panel3, nullptr, &showTail, [&] { ++searches; }};

  prv.setChecked(false);
  v.applyPreviewSwitch();
  EXPECT_TRUE(Panel1.isHidden());
  prv.setChecked(true);
  v.applyPreviewSwitch();
  EXPECT_FALSE(Panel1.isHidden());
  N25.setChecked(false);
  v.applyInfoPaneSwitch();
  EXPECT_TRUE(Panel3.isHidden());

  v.toggleExcerptEnd();
  EXPECT_TRUE(showTail);
  EXPECT_EQ(hyojipos.text(), q("先端表示"));
  EXPECT_EQ(hyojipos.data().toInt(), 1);
  EXPECT_EQ(searches, 1);
  v.toggleExcerptEnd();
  EXPECT_FALSE(showTail);
  EXPECT_EQ(hyojipos.text(), q("終端表示"));
  EXPECT_EQ(searches, 2);
}

}  // namespace
}  // namespace zen::results
