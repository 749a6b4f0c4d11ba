// The preview editor: wrapping into display rows, the text it gives back,
// caret clamping, the row-by-row find with its restarts, and the colours the
// user sees for a marked match and a selection.
#include "platform/errors.h"
#include "results/sonedit.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

namespace zen::results {
namespace {

using test::sjis;

// The plain matcher of the main window: first occurrence, compared bytewise,
// never starting on a second byte.
bool plainFind(const std::string& subject, const std::string& findText, int& pos, int& len) {
  if (findText.empty()) return false;
  for (size_t i = 0; i + findText.size() <= subject.size(); i += SonText::CharLen(subject, i)) {
    if (subject.compare(i, findText.size(), findText) == 0) {
      pos = static_cast<int>(i) + 1;
      (void)len;
      return true;
    }
  }
  return false;
}

std::vector<std::string> rowsOf(const SonText& text) {
  std::vector<std::string> rows;
  for (int r = 0; r < text.RowCount(); ++r) rows.emplace_back(text.RowBytes(r));
  return rows;
}

std::vector<std::string> sjisAll(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(sjis(s));
  return out;
}

// ---- Wrapping -------------------------------------------------------------

TEST(SonText, WrapsByByteColumnsWithoutSplittingCharacters) {
  struct Case {
    const char* what;
    int column;
    const char* text;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"plain bytes", 10, "abcdefghijklmno", sjisAll({"abcdefghij", "klmno"})},
      {"double-byte character that would straddle the edge goes down whole", 10, "aaaaaaaaaあい",
       sjisAll({"aaaaaaaaa", "あい"})},
      {"a row filled exactly adds no empty row", 10, "あいうえお\r\nx", sjisAll({"あいうえお", "x"})},
      {"half-width katakana take one column", 10, "ｱｲｳｴｵｶｷｸｹｺｻ", sjisAll({"ｱｲｳｴｵｶｷｸｹｺ", "ｻ"})},
      {"tab runs to the next stop of six", 10, "ab\tcd", sjisAll({"ab\tcd"})},
      {"tab past the edge goes down", 10, "abcdefg\tx", sjisAll({"abcdefg", "\tx"})},
      {"empty lines and every kind of line break", 10, "a\r\n\rb\nc", sjisAll({"a", "", "b", "c"})},
      {"text ending in a line break has an empty last row", 10, "a\r\n", sjisAll({"a", ""})},
      {"width below the minimum is raised to 10", 3, "abcdefghijk", sjisAll({"abcdefghij", "k"})},
  };
  for (const Case& c : cases) {
    SonText text;
    text.SetColumn(c.column);
    text.SetBytes(sjis(c.text));
    EXPECT_EQ(rowsOf(text), c.rows) << c.what;
    EXPECT_GE(text.Column(), SonText::kMinColumn);
  }
}

TEST(SonText, GivesBackItsBytesAndAppendsLinesWithBreaks) {
  SonText text;
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text.Text(), "");
  text.AddLine(sjis("ﾌﾟﾚﾋﾞｭｰのｻｲｽﾞ上限を超えています"));
  EXPECT_EQ(text.Text(), sjis("ﾌﾟﾚﾋﾞｭｰのｻｲｽﾞ上限を超えています\r\n"));

  const std::string cache = sjis("一行目\r\n\r\n三行目 tab\there\r\n");
  text.SetBytes(cache);
  EXPECT_EQ(text.Text(), cache);
  text.SetBytes("no break at the end");
  text.AddLine("next");
  EXPECT_EQ(text.Text(), "no break at the end\r\nnext\r\n");
}

TEST(SonText, EditsRewrapOnlyTheirLinesAndAgreeWithAFreshWrap) {
  const std::string start = sjis("あいうえおかきくけこさしすせそ\r\nshort\r\n\r\nabcdefghijklmnopqrstuvwxyz\r\nend");
  struct Edit {
    TextPos from, to;
    const char* bytes;
  };
  const Edit edits[] = {
      {{0, 4}, {0, 4}, "XYZ"},                  // inside a wrapped line
      {{1, 2}, {3, 5}, "joined"},               // across lines, fewer lines after
      {{2, 0}, {2, 0}, "one\r\ntwo\nthree\r"},  // one line becomes four
      {{0, 0}, {4, 3}, ""},                     // everything
      {{4, 3}, {4, 3}, "\r\n"},                 // new last line
  };
  for (const Edit& e : edits) {
    SonText edited;
    edited.SetColumn(12);
    edited.SetBytes(start);
    const TextPos end = edited.Replace(e.from, e.to, sjis(e.bytes));

    SonText fresh;
    fresh.SetColumn(12);
    fresh.SetBytes(edited.Text());
    ASSERT_EQ(edited.RowCount(), fresh.RowCount()) << e.bytes;
    for (int r = 0; r < fresh.RowCount(); ++r) {
      EXPECT_EQ(edited.Row(r).line, fresh.Row(r).line) << e.bytes << " row " << r;
      EXPECT_EQ(edited.Row(r).start, fresh.Row(r).start) << e.bytes << " row " << r;
      EXPECT_EQ(edited.Row(r).len, fresh.Row(r).len) << e.bytes << " row " << r;
    }
    // The returned position lies right behind the inserted bytes.
    SonText original;
    original.SetBytes(start);
    SonText inserted;
    inserted.SetBytes(sjis(e.bytes));
    EXPECT_EQ(edited.Between({0, 0}, end), original.Between({0, 0}, e.from) + inserted.Text()) << e.bytes;
  }
}

// ---- The control ----------------------------------------------------------

class SonEditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    edit.resize(480, 240);
    edit.OnFind = [this](const std::string& s, const std::string& f, int& pos, int& len) {
      subjects.push_back(s);
      return plainFind(s, f, pos, len);
    };
    edit.OnFindHit = [this](const std::string&, int col, int row, int len, int count) {
      hits.push_back({col, row, len, count});
      edit.MarkMatch(QColor(255, 255, 0));
    };
  }

  void load(const char* utf8, int column = 72) {
    edit.SetColumn(column);
    edit.SetText(sjis(utf8));
  }

  struct Hit {
    int col, row, len, count;
    friend bool operator==(const Hit&, const Hit&) = default;
  };
  std::pair<int, int> caret() const { return {edit.CaretCol(), edit.CaretRow()}; }

  TSonEdit edit;
  std::vector<std::string> subjects;
  std::vector<Hit> hits;
};

TEST_F(SonEditTest, LoadsACacheFileClearsAndRefusesAMissingFile) {
  test::TempDir dir;
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += sjis("行") + std::to_string(i) + "\r\n";
  test::writeFile(dir / "D__docs_a.txt", bytes);

  edit.resize(300, 120);
  edit.SetCaret(0, 150);
  edit.LoadFromFile(dir / "D__docs_a.txt");
  EXPECT_EQ(edit.Text(), bytes);
  EXPECT_EQ(edit.RowCount(), 201);  // 200 lines and the row after the last break
  EXPECT_EQ(edit.TopRow(), 0);
  EXPECT_EQ(caret(), std::make_pair(0, 0));

  edit.Clear();
  EXPECT_TRUE(edit.IsEmpty());
  EXPECT_EQ(edit.Text(), "");
  EXPECT_EQ(edit.RowCount(), 1);

  EXPECT_THROW(edit.LoadFromFile(dir / "gone.txt"), Error);
  EXPECT_THROW(edit.LoadFromFile(dir.path()), Error);
  EXPECT_TRUE(edit.IsEmpty());
}

TEST_F(SonEditTest, CaretIsClampedAndNeverSitsOnASecondByte) {
  load("あいう\r\nabc");
  struct Case {
    int col, row;
    int wantCol, wantRow;
  };
  const Case cases[] = {
      {-5, 0, 0, 0},  {1, 0, 0, 0},   // second byte of あ
      {3, 0, 2, 0},   {4, 0, 4, 0},   // second byte of い, first byte of う
      {100, 0, 6, 0}, {2, 99, 2, 1},  // past the row's end, past the last row
      {-1, -3, 0, 0},
  };
  for (const Case& c : cases) {
    edit.SetCaret(c.col, c.row);
    EXPECT_EQ(caret(), std::make_pair(c.wantCol, c.wantRow)) << c.col << "," << c.row;
  }
}

TEST_F(SonEditTest, FindsAWordWrappedAcrossRowsEvenAtTheEndOfAFullRow) {
  // Rows "12345678KE" and "Yword": the word begins in the last bytes of a
  // full row and is found there, with the following row appended.
  load("12345678KEYword", 10);
  edit.SetFindString("KEY");
  ASSERT_TRUE(edit.FindFirst());
  EXPECT_EQ(hits, (std::vector<Hit>{{8, 0, 3, 1}}));
  EXPECT_EQ(caret(), std::make_pair(8, 0));
  ASSERT_FALSE(subjects.empty());
  EXPECT_EQ(subjects.front(), "12345678KEYword");
  EXPECT_TRUE(edit.HasMark());
}

TEST_F(SonEditTest, AMatchCountsOnlyInTheRowWhereItBegins) {
  // Rows "abcdefghij" and "KEYxx": the first subject holds KEY in its
  // appended part, which is not this row's match.
  load("abcdefghijKEYxx", 10);
  edit.SetFindString("KEY");
  ASSERT_TRUE(edit.FindFirst());
  EXPECT_EQ(caret(), std::make_pair(0, 1));
  EXPECT_EQ(subjects, (std::vector<std::string>{"abcdefghijKEYxx", "KEYxx"}));
}

TEST_F(SonEditTest, SubjectsNeverReachIntoTheNextLine) {
  load("abcKE\r\nYabc");
  edit.SetFindString("KEY");
  EXPECT_FALSE(edit.FindFirst());
  EXPECT_EQ(subjects, (std::vector<std::string>{"abcKE", "Yabc"}));
  EXPECT_TRUE(hits.empty());
}

TEST_F(SonEditTest, FindNextAfterTheLastMatchFindsNothingThenStartsFromTheTop) {
  std::string text = "KEY first\r\n";
  for (int i = 0; i < 60; ++i) text += "filler\r\n";
  text += "second KEY\r\n";
  load(text.c_str());
  edit.SetFindString("KEY");

  ASSERT_TRUE(edit.FindFirst());
  ASSERT_TRUE(edit.FindNext());
  EXPECT_EQ(caret(), std::make_pair(7, 61));
  const int top = edit.TopRow();
  EXPECT_LE(top, 61);  // the view followed the match
  EXPECT_GT(top, 0);

  EXPECT_FALSE(edit.FindNext());
  EXPECT_EQ(caret(), std::make_pair(7, 61));  // the caret stays
  EXPECT_FALSE(edit.HasMark());

  ASSERT_TRUE(edit.FindNext());
  EXPECT_EQ(caret(), std::make_pair(0, 0));
  EXPECT_EQ(edit.TopRow(), 0);
  EXPECT_EQ(hits.back().count, 3);
}

TEST_F(SonEditTest, FindPreviousWalksBackThenStartsFromTheBottom) {
  load("KEY xKEY\r\nno\r\nab KEY cd");
  edit.SetFindString("KEY");
  edit.SetCaret(0, 2);  // start of the last row: its match lies behind the caret
  const std::vector<std::pair<int, int>> expected = {{5, 0}, {0, 0}};
  for (auto want : expected) {
    ASSERT_TRUE(edit.FindPrev());
    EXPECT_EQ(caret(), want);
  }
  EXPECT_FALSE(edit.FindPrev());
  EXPECT_EQ(caret(), std::make_pair(0, 0));
  ASSERT_TRUE(edit.FindPrev());
  EXPECT_EQ(caret(), std::make_pair(3, 2));
  // And forwards again from there: behind the match, so on to the top.
  EXPECT_FALSE(edit.FindNext());
  ASSERT_TRUE(edit.FindNext());
  EXPECT_EQ(caret(), std::make_pair(0, 0));
}

TEST_F(SonEditTest, FindNextStartsAtAMovedCaretOtherwiseBehindTheLastMatch) {
  load("aaaaa\r\nxx\r\naa");
  edit.SetFindString("aa");
  ASSERT_TRUE(edit.FindFirst());
  ASSERT_TRUE(edit.FindNext());
  EXPECT_EQ(caret(), std::make_pair(2, 0));  // behind the first match, not overlapping it

  edit.SetCaret(1, 0);  // the owner puts the caret on a row (or the user moves it)
  ASSERT_TRUE(edit.FindNext());
  EXPECT_EQ(caret(), std::make_pair(1, 0));

  edit.SetCaret(0, 1);
  ASSERT_TRUE(edit.FindNext());
  EXPECT_EQ(caret(), std::make_pair(0, 2));

  // A keyboard move counts as a move too: a double-byte step is two bytes.
  load("あaa");
  edit.SetFindString("aa");
  ASSERT_TRUE(edit.FindFirst());
  edit.setFocus();
  QTest::keyClick(&edit, Qt::Key_Home);
  EXPECT_FALSE(edit.HasMark());
  QTest::keyClick(&edit, Qt::Key_Right);
  EXPECT_EQ(caret(), std::make_pair(2, 0));
  ASSERT_TRUE(edit.FindNext());
  EXPECT_EQ(caret(), std::make_pair(2, 0));
}

TEST_F(SonEditTest, MatcherResultsAreKeptInsideTheSubject) {
  load("abcdef\r\nxyz");
  edit.SetFindString("b");
  // A pattern-style matcher: its match may be longer or empty.
  int answerLen = 100;
  edit.OnFind = [&](const std::string& s, const std::string&, int& pos, int& len) {
    if (s.empty()) return false;
    pos = 1;
    len = answerLen;
    return true;
  };
  ASSERT_TRUE(edit.FindFirst());
  EXPECT_EQ(hits.back(), (Hit{0, 0, 6, 1}));  // clamped to the line

  // An empty match still moves on, so repeated finds walk the text and end.
  answerLen = 0;
  ASSERT_TRUE(edit.FindFirst());
  std::vector<std::pair<int, int>> seen{caret()};
  while (edit.FindNext() && seen.size() < 20) seen.push_back(caret());
  EXPECT_EQ(seen.size(), 9u);  // six bytes of the first line, three of the second
  EXPECT_EQ(seen.back(), std::make_pair(2, 1));
}

TEST_F(SonEditTest, NothingIsLookedForWithoutAFindStringAndMatcherErrorsPassThrough) {
  load("abc");
  edit.SetFindString("");
  EXPECT_FALSE(edit.FindFirst());
  EXPECT_TRUE(subjects.empty());

  edit.SetFindString("(");
  edit.OnFind = [](const std::string&, const std::string&, int&, int&) -> bool { throw Error("bad pattern"); };
  EXPECT_THROW(edit.FindNext(), Error);
  EXPECT_EQ(edit.Text(), "abc");
}

TEST_F(SonEditTest, ReWrappingKeepsTheCaretOnItsText) {
  load("abcdefghijklmnopqrst\r\nxyz");
  edit.SetCaret(15, 0);
  edit.SetColumn(10);
  EXPECT_EQ(edit.RowCount(), 3);
  EXPECT_EQ(caret(), std::make_pair(5, 1));
  edit.SetColumn(4);
  EXPECT_EQ(edit.Column(), 10);
}

// ---- What the user sees ---------------------------------------------------

int countPixels(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test) {
  int n = 0;
  const QRect r = area.intersected(image.rect());
  for (int y = r.top(); y <= r.bottom(); ++y)
    for (int x = r.left(); x <= r.right(); ++x) n += test(image.pixelColor(x, y)) ? 1 : 0;
  return n;
}

bool isYellow(QColor c) { return c.red() > 240 && c.green() > 240 && c.blue() < 15; }
bool isNavy(QColor c) { return c == TSonEdit::kSelColor; }
bool isBlueInk(QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }

TEST_F(SonEditTest, TheMatchIsPaintedYellowOnBlueUntilTheCaretMoves) {
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  load("abc KEY def\r\nline two");
  edit.SetFindString("KEY");
  ASSERT_TRUE(edit.FindFirst());

  const QRect match = edit.CharRect(4, 0).united(edit.CharRect(6, 0));
  QImage shot = edit.viewport()->grab().toImage();
  EXPECT_GT(countPixels(shot, match, isYellow), match.width() * match.height() / 2);
  EXPECT_GT(countPixels(shot, match, isBlueInk), 0);
  EXPECT_EQ(countPixels(shot, shot.rect(), isYellow), countPixels(shot, match, isYellow))
      << "nothing outside the match is marked";

  // A repaint for another reason keeps it; moving the caret removes it.
  edit.viewport()->repaint();
  shot = edit.viewport()->grab().toImage();
  EXPECT_GT(countPixels(shot, match, isYellow), 0);
  edit.SetCaret(0, 1);
  shot = edit.viewport()->grab().toImage();
  EXPECT_EQ(countPixels(shot, shot.rect(), isYellow), 0);
  EXPECT_EQ(countPixels(shot, shot.rect(), isBlueInk), 0);
}

TEST_F(SonEditTest, SelectAllShowsNavyAndCopiesTheTextAsPlainText) {
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));

  edit.Clear();
  edit.SelectAll();
  EXPECT_EQ(edit.SelText(), "");
  edit.CopyToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");

  load("全角　空白\r\nsecond");
  edit.SelectAll();
  EXPECT_EQ(edit.SelText(), edit.Text());
  edit.CopyToClipboard();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("全角　空白\nsecond"));
  const QImage shot = edit.viewport()->grab().toImage();
  EXPECT_GT(countPixels(shot, edit.CharRect(0, 0), isNavy), 0);
  EXPECT_GT(countPixels(shot, edit.CharRect(2, 1), isNavy), 0);
}

TEST_F(SonEditTest, TypingEditsTheTextUnlessReadOnly) {
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  load("ab");
  edit.setFocus();
  QTest::keyClick(&edit, Qt::Key_End);
  QTest::keyClicks(&edit, "cd");
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClick(&edit, Qt::Key_Tab);
  QTest::keyClicks(&edit, "x");
  EXPECT_EQ(edit.Text(), "abcd\r\n\tx");
  QTest::keyClick(&edit, Qt::Key_Home);
  QTest::keyClick(&edit, Qt::Key_Backspace);  // joins the lines again
  EXPECT_EQ(edit.Text(), "abcd\tx");
  EXPECT_EQ(caret(), std::make_pair(4, 0));

  edit.SetReadOnly(true);
  QTest::keyClicks(&edit, "zz");
  QTest::keyClick(&edit, Qt::Key_Delete);
  EXPECT_EQ(edit.Text(), "abcd\tx");
}

}  // namespace
}  // namespace zen::results
