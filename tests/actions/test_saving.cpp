// Saving the result list, one document's text, and the batch conversion
// through the output-folder dialog.
#include "actions/actionfixture.h"
#include "actions/saving.h"
#include "actions/toutfolder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zen::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Adds an output folder, `out`; outText gives its path as a QString for the dialog calls.
class Saving : public ::testing::Test, public ActionFixture {
 protected:
  TempDir out;
  QString outText() const { return QString::fromStdString(out.path().string()); }
};

// Each list line is the excerpt, a TAB, the document's full path and CRLF. The whole file is
// compared in Shift JIS. A document with three hits appears on three lines.
TEST_F(Saving, ListHoldsExcerptTabAndFullPathPerRow) {
  const fs::path japanese = docs / "資料";
  fs::create_directory(japanese);
  addRow("a.doc", "1", sjis("一つ目の猫"));
  // With the TAB kept, this line holds two TABs, and the path follows the last one.
  addRow("a.doc", "2", sjis("二つ目\tの猫"));  // a TAB inside the excerpt stays
  addRow("a.doc", "3", sjis("三つ目の猫"));
  addRow("報告.txt", "1", sjis("猫"), japanese);
  // nextSaveFile is the file the stub UI answers with when the save dialog is shown.
  ui.nextSaveFile = QString::fromStdString((out / "list.txt").string());

  actions::saveResultList(context());

  // The filter is pipe-separated pairs of description and pattern; the dialog proposes
  // filelist.txt.
  EXPECT_THAT(ui.saveFilters, ElementsAre(QStringLiteral("ﾃｷｽﾄﾌｧｲﾙ|*.txt|すべてのﾌｧｲﾙ|*.*")));
  EXPECT_THAT(ui.saveNames, ElementsAre(QStringLiteral("filelist.txt")));
  const std::string a = (docs / "a.doc").string();
  EXPECT_EQ(readFile(out / "list.txt"),
            sjis("一つ目の猫\t" + a + "\r\n" + "二つ目\tの猫\t" + a + "\r\n" + "三つ目の猫\t" + a + "\r\n" + "猫\t" +
                 (japanese / "報告.txt").string() + "\r\n"));
}

// A 10000-byte old file is replaced by a short one, so no tail of the old bytes may remain.
TEST_F(Saving, ListReplacesAnOldFileWhole) {
  addRow("a.doc", "1", "x");
  const fs::path file = out / "filelist.txt";
  writeFile(file, std::string(10000, 'o'));
  ui.nextSaveFile = QString::fromStdString(file.string());
  actions::saveResultList(context());
  EXPECT_EQ(readFile(file), "x\t" + (docs / "a.doc").string() + "\r\n");
  // The count of one entry shows that no temporary or backup file is left beside the list.
  EXPECT_THAT(ui.saveAsks, ElementsAre(true));  // the dialog asked before the file was replaced
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// Two ways to fail: the parent folder is missing, or a folder already has the chosen name. Both
// throw, and the folder in the way is left empty.
TEST_F(Saving, ListThatCannotBeWrittenRaisesAndLeavesNothing) {
  addRow("a.doc", "1", "x");
  ui.nextSaveFile = QString::fromStdString((out / "missing" / "filelist.txt").string());
  EXPECT_THROW(actions::saveResultList(context()), Error);
  fs::create_directory(out / "taken");
  ui.nextSaveFile = QString::fromStdString((out / "taken").string());
  EXPECT_THROW(actions::saveResultList(context()), Error);
  EXPECT_TRUE(fs::is_directory(out / "taken"));
  EXPECT_TRUE(fs::is_empty(out / "taken"));
}

// With no rows, saving shows a message before any dialog opens (no filters recorded) and writes
// nothing. The conversion check answers false with its own message, then true once a row exists.
TEST_F(Saving, EmptyListsAreAnsweredWithAMessage) {
  ui.nextSaveFile = QString::fromStdString((out / "list.txt").string());
  actions::saveResultList(context());
  EXPECT_FALSE(actions::checkBatchConversion(context()));
  EXPECT_THAT(ui.messages, ElementsAre(QStringLiteral("保存する検索結果がありません"),
                                       QStringLiteral("検索結果がないと変換できません")));
  EXPECT_THAT(ui.saveFilters, IsEmpty());
  EXPECT_TRUE(fs::is_empty(out.path()));
  addRow("a.doc", "1");
  EXPECT_TRUE(actions::checkBatchConversion(context()));
}

// The cache text of the selected row is copied. The dialog proposes the row's file name and the
// desktop folder.
TEST_F(Saving, SelectedDocumentTextIsCopiedUnderTheChosenName) {
  addRow("a.doc", "1");
  addRow("仕様書.doc", "1");
  writeCache(1, sjis("本文\r\n"));
  select(1);
  ui.nextSaveFile = QString::fromStdString((out / "仕様書.doc").string());
  actions::saveSelectedText(context());
  EXPECT_THAT(ui.saveNames, ElementsAre(QStringLiteral("仕様書.doc")));
  EXPECT_THAT(ui.saveFolders, ElementsAre(actions::desktopFolder()));
  EXPECT_EQ(readFile(out / "仕様書.doc"), sjis("本文\r\n"));

  // A file of that name stays as it was, and the user is told so; the
  // dialog asked nothing about replacing it.
  writeCache(1, "newer\r\n");
  actions::saveSelectedText(context());
  EXPECT_EQ(readFile(out / "仕様書.doc"), sjis("本文\r\n"));
  EXPECT_THAT(ui.messages, ElementsAre("\"" + QString::fromStdString((out / "仕様書.doc").string()) +
                                       QStringLiteral("\"は既にあるため保存しませんでした")));
  EXPECT_THAT(ui.saveAsks, ElementsAre(false, false));
  ui.messages.clear();

  // A row whose text is not in the cache writes nothing.
  select(0);
  ui.nextSaveFile = QString::fromStdString((out / "a.doc").string());
  actions::saveSelectedText(context());
  EXPECT_FALSE(fs::exists(out / "a.doc"));
  EXPECT_THAT(ui.messages, IsEmpty());
}

// With no selected row, no save dialog is shown.
TEST_F(Saving, SelectedDocumentNeedsASelectedRow) {
  addRow("a.doc", "1");
  writeCache(0, "x");
  actions::saveSelectedText(context());
  EXPECT_THAT(ui.saveNames, IsEmpty());
}

// The output-folder dialog over the fixture's list.
class Conversion : public Saving {
 protected:
  // A new dialog per test reads the fixture's list through the callback. QPointer turns null once
  // the dialog is deleted.
  QPointer<actions::Toutfolder> dialog = new actions::Toutfolder([this] { return &list; }, ui, nullptr);

  // data() is null if the dialog already deleted itself, and deleting null does nothing.
  ~Conversion() override { delete dialog.data(); }

  // Five documents; the texts of d.doc and e.doc are not in the cache (emptied
  // by the options dialog, say).
  void fiveRowsTwoWithoutText() {
    // Cache texts are written for rows 0 to 2 only, so d.doc and e.doc have no text to convert.
    for (const char* name : {"a.doc", "b.doc", "c.doc", "d.doc", "e.doc"}) addRow(name, "1");
    for (int i : {0, 1, 2}) writeCache(i, "text " + std::to_string(i) + "\r\n");
  }
  // The report has the form converted/rows, then the folder, for example 3/5.
  QString message(int converted, int rows, const QString& folder) const {
    return QString::number(converted) + "/" + QString::number(rows) + QStringLiteral("ﾌｧｲﾙをﾃｷｽﾄ変換し\"") + folder +
           QStringLiteral("\"に保存しました");
  }
  // Output files take the cache text's file name, placed in the output folder.
  std::string outputOf(int i) const { return readFile(out / cacheText(i).filename()); }
  // Posted deleteLater requests are delivered, so a dialog that closed itself is really deleted
  // and the QPointer turns null.
  bool closedAndGone() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return dialog.isNull();
  }
};

TEST_F(Conversion, RowsWithoutCacheTextAreNotCounted) {
  fiveRowsTwoWithoutText();
  dialog->setSelectedFolder(outText());
  ASSERT_EQ(dialog->selectedFolder(), outText());
  dialog->show();
  dialog->BitBtn1Click();
  EXPECT_THAT(ui.messages, ElementsAre(message(3, 5, outText())));
  for (int i : {0, 1, 2}) EXPECT_EQ(outputOf(i), "text " + std::to_string(i) + "\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 3);
  EXPECT_TRUE(closedAndGone());
}

// A second dialog converts into the same folder. The file from the first run keeps "text 0"
// although the cache changed, and the counts repeat as 3/5.
TEST_F(Conversion, ConvertingTwiceReportsTheSameCountsAndKeepsTheFiles) {
  fiveRowsTwoWithoutText();
  dialog->setSelectedFolder(outText());
  dialog->BitBtn1Click();
  writeCache(0, "changed meanwhile\r\n");
  dialog = new actions::Toutfolder([this] { return &list; }, ui, nullptr);
  dialog->setSelectedFolder(outText());
  dialog->BitBtn1Click();
  EXPECT_THAT(ui.messages, ElementsAre(message(3, 5, outText()), message(3, 5, outText())));
  EXPECT_EQ(outputOf(0), "text 0\r\n");
}

// Rows 0 to 2 share one document and one cache text, and row 3 has a file of the same name in
// another folder with its own text. All four rows count (4/4), and the shared text is written
// once.
TEST_F(Conversion, SeveralRowsOfOneDocumentAreAllCountedAndCopiedOnce) {
  for (const char* hit : {"1", "2", "3"}) addRow("a.doc", hit);
  addRow("a.doc", "1", {}, out.path());  // same name, another folder: its own text
  writeCache(0, "a here\r\n");
  writeCache(3, "a there\r\n");
  const TempDir target;
  const QString targetText = QString::fromStdString(target.path().string());
  dialog->setSelectedFolder(targetText);
  dialog->BitBtn1Click();
  EXPECT_THAT(ui.messages, ElementsAre(message(4, 4, targetText)));
  EXPECT_EQ(readFile(target / cacheText(0).filename()), "a here\r\n");
  EXPECT_EQ(readFile(target / cacheText(3).filename()), "a there\r\n");
}

TEST_F(Conversion, FolderThatCannotBeWrittenCountsNothing) {
  // /proc takes no new files, not even from root.
  const fs::path proc = "/proc";
  // Skipped where /proc is absent, because the test relies on it refusing new files.
  if (!fs::is_directory(proc) || ::access(proc.c_str(), F_OK) != 0) GTEST_SKIP() << "no /proc here";
  fiveRowsTwoWithoutText();
  dialog->setSelectedFolder(QStringLiteral("/proc"));
  ASSERT_EQ(dialog->selectedFolder(), QStringLiteral("/proc"));
  dialog->BitBtn1Click();
  EXPECT_THAT(ui.messages, ElementsAre(message(0, 5, QStringLiteral("/proc"))));
}

TEST_F(Conversion, NoSelectedFolderClosesWithoutConverting) {
  fiveRowsTwoWithoutText();
  dialog->show();
  // With the tree's selection cleared there is no folder, so the click closes the dialog with no
  // message.
  dialog->ShellTreeView1->clearSelection();
  dialog->BitBtn1Click();
  EXPECT_THAT(ui.messages, IsEmpty());
  EXPECT_TRUE(closedAndGone());
}

TEST_F(Conversion, CancelDuringTheRunEndsItAndTheDialogOutlivesItsLoop) {
  fiveRowsTwoWithoutText();
  dialog->setSelectedFolder(outText());
  dialog->show();
  bool stillThereAfterClose = false;
  // The connection's context is the dialog, so the handler goes away with the dialog.
  QObject::connect(dialog, &actions::Toutfolder::rowConverted, dialog, [&](int row) {
    if (row != 0) return;
    dialog->BitBtn2->click();  // cancel button
    dialog->close();           // close box
    // Deferred deletes are flushed inside the run to show that the dialog is not deleted while its
    // loop is still going.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    stillThereAfterClose = !dialog.isNull() && dialog->isVisible();
  });
  dialog->BitBtn1Click();
  EXPECT_TRUE(stillThereAfterClose);
  // The row in hand was finished; the rest were left.
  EXPECT_THAT(ui.messages, ElementsAre(message(1, 5, outText())));
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
  EXPECT_TRUE(closedAndGone());
}

}  // namespace
}  // namespace zen::test
