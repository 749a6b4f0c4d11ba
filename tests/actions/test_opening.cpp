// Opening found files: the text editor on the cache text, the associated
// application, and the word processor driven to the row's hit.
#include "actions/actionfixture.h"
#include "actions/automation.h"
#include "actions/opening.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace zen::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Combines gtest with ActionFixture, whose recorders capture every effect of a command: paths
// handed to the shell, messages shown, automation objects created by ProgID, and automation lines
// run.
class Opening : public ::testing::Test, public ActionFixture {
 protected:
  // A document that exists and is not in use.
  void addDocument(const std::string& name, const std::string& hit) {
    // The row is added first, then the file is written, so the path named by the row exists on
    // disk.
    addRow(name, hit);
    writeFile(docs / name, "document bytes");
  }
  // True only when all four recorders are empty: nothing opened, nothing said, no automation
  // object created and no automation line run.
  bool nothingHappened() const {
    return shell.opened.isEmpty() && ui.messages.isEmpty() && automation->progIds.empty() && automation->lines.empty();
  }
};

// Three rows name the same document with hits 1 to 3. Selecting index 2 picks hit 3, so
// Find.Execute runs three times after SetRange(1, 1) moves to the start.
TEST_F(Opening, ThirdHitOfADocGivesThreeExecutesAfterSetRange) {
  addDocument("報告書.doc", "1");
  addDocument("報告書.doc", "2");
  addDocument("報告書.doc", "3");
  select(2);
  auto ctx = context();
  ctx.keyword = QStringLiteral("猫");
  ctx.casesense = true;
  // These two flags map onto the Find options in the expected lines: casesense becomes MatchCase
  // := true, and zenhansense false becomes MatchByte := false.
  ctx.zenhansense = false;

  actions::openAtHitInWordProcessor(ctx);

  EXPECT_THAT(automation->progIds, ElementsAre("Word.Application"));
  // All three rows point at the same file, so the path of row 2 is the one Documents.Open
  // receives.
  const std::string path = document(2).string();
  EXPECT_THAT(automation->lines,
              ElementsAre("Documents.Open(\"" + path + "\")", "Selection.SetRange(1, 1)",
                          "Selection.Find.ClearFormatting()", "Selection.Find.MatchFuzzy := false",
                          "Selection.Find.text := \"猫\"", "Selection.Find.MatchCase := true",
                          "Selection.Find.MatchByte := false", "Selection.Find.MatchWholeWord := false",
                          "Selection.Find.MatchWildcards := false", "Selection.Find.Execute()",
                          "Selection.Find.Execute()", "Selection.Find.Execute()", "visible := true"));
  // Selection and Find are asked for afresh at every step.
  EXPECT_EQ(automation->fetched["Selection"], 11);
  // Worked count: Selection is fetched for SetRange, for the seven Find setup lines and for the
  // three Executes, which gives 11. Find is fetched for the same lines except SetRange, which
  // gives 10.
  EXPECT_EQ(automation->fetched["Find"], 10);
  EXPECT_TRUE(shell.opened.isEmpty());
  EXPECT_TRUE(ui.messages.isEmpty());
}

// A hit of "0" opens the document with no Execute at all, yet the application is still made
// visible last.
TEST_F(Opening, HitNumberZeroOpensTheDocumentWithoutSearching) {
  addDocument("a.doc", "0");
  select(0);
  actions::openAtHitInWordProcessor(context());
  EXPECT_EQ(std::count(automation->lines.begin(), automation->lines.end(), "Selection.Find.Execute()"), 0);
  ASSERT_FALSE(automation->lines.empty());
  EXPECT_EQ(automation->lines.back(), "visible := true");
}

// Each case below is left alone by the word-processor command.
TEST_F(Opening, WordProcessorIgnoresRowsItCannotDrive) {
  // Extensions are compared as spelled; a listing without keyword has no hit.
  const struct {
    const char* name;
    const char* hit;
  } cases[] = {{"A.DOC", "1"}, {"a.Doc", "1"},     {"a.docx", "1"}, {"a.txt", "1"},
               {"doc", "1"},   {"a.doc.bak", "1"}, {"a.doc", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " hit '" + c.hit + "'");
    // A fresh fixture per case, so rows, files and recorders from one case cannot reach the next.
    ActionFixture f;
    f.addRow(c.name, c.hit);
    writeFile(f.docs / c.name, "x");
    f.select(0);
    actions::openAtHitInWordProcessor(f.context());
    EXPECT_TRUE(f.shell.opened.isEmpty());
    EXPECT_TRUE(f.ui.messages.isEmpty());
    EXPECT_THAT(f.automation->progIds, IsEmpty());
  }
}

// A .pdf row is handed to the shell even from the word-processor command, and no automation object
// is created.
TEST_F(Opening, PdfGoesToTheShellFromTheWordProcessorCommand) {
  addDocument("manual.pdf", "2");
  select(0);
  actions::openAtHitInWordProcessor(context());
  EXPECT_THAT(shell.opened, ElementsAre(QString::fromStdString(document(0).string())));
  EXPECT_THAT(automation->progIds, IsEmpty());
}

// Unlike the word-processor command, the associated application accepts an upper-case extension
// and an empty hit.
TEST_F(Opening, AssociatedApplicationOpensAnyExtensionAndRowsWithoutHit) {
  addDocument("A.DOC", "");
  select(0);
  actions::openWithApplication(context());
  EXPECT_THAT(shell.opened, ElementsAre(QString::fromStdString(document(0).string())));
  EXPECT_THAT(automation->progIds, IsEmpty());
}

// One row names a file that does not exist; the other names a file held under a write lock.
TEST_F(Opening, DeletedOrLockedDocumentIsReportedAndNotOpened) {
  addRow("gone.doc", "1");  // never written: deleted after the search
  addDocument("locked.doc", "1");
  // Another open of the file holds a write lock on it, as a program editing it does.
  const int fd = ::open((docs / "locked.doc").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // F_OFD_SETLK sets the lock without waiting. l_start and l_len are left at zero, which covers
  // the whole file. The lock belongs to this open file description, not to the process.
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lock), 0);

  // For each row, both commands show the same "already open" message with the row's path, which
  // gives two equal messages.
  for (int i : {0, 1}) {
    select(i);
    const QString expected = QString::fromStdString(document(i).string()) + QStringLiteral("は既に開かれています");
    // Cleared each time round, so every row is checked against its own two messages.
    ui.messages.clear();
    actions::openWithApplication(context());
    actions::openAtHitInWordProcessor(context());
    EXPECT_THAT(ui.messages, ElementsAre(expected, expected));
  }
  ::close(fd);
  // Neither command reached the shell or automation for either row.
  EXPECT_TRUE(shell.opened.isEmpty());
  EXPECT_THAT(automation->progIds, IsEmpty());
}

TEST_F(Opening, TextEditorOpensTheCacheTextOnlyWhileItExists) {
  addDocument("memo.doc", "1");
  select(0);
  // The editor opens the cache text file of the row, not the document itself.
  writeCache(0, "text\r\n");
  actions::openTextInEditor(context());
  EXPECT_THAT(shell.opened, ElementsAre(QString::fromStdString(cacheText(0).string())));

  // The cache emptied by the options dialog: nothing opens, nothing is said.
  std::filesystem::remove(cacheText(0));
  shell.opened.clear();
  actions::openTextInEditor(context());
  EXPECT_TRUE(nothingHappened());
}

TEST_F(Opening, NoRowOrNoSelectionDoesNothing) {
  // Taken before any row exists, so the list is empty.
  auto emptyList = context();  // no rows at all
  actions::openTextInEditor(emptyList);
  actions::openWithApplication(emptyList);
  actions::openAtHitInWordProcessor(emptyList);
  addDocument("a.doc", "1");
  writeCache(0, "x\r\n");
  auto unselected = context();  // a row, none selected
  actions::openTextInEditor(unselected);
  actions::openWithApplication(unselected);
  actions::openAtHitInWordProcessor(unselected);
  EXPECT_TRUE(nothingHappened());
}

// failOn makes Documents.Open throw. The empty line log shows that the failed call itself is not
// recorded and that no later call runs.
TEST_F(Opening, AutomationErrorStopsTheCommandAtThatCall) {
  addDocument("a.doc", "2");
  select(0);
  automation->failOn = "Documents.Open";
  EXPECT_THROW(actions::openAtHitInWordProcessor(context()), Error);
  EXPECT_THAT(automation->lines, IsEmpty());  // nothing after the failed call
}

TEST_F(Opening, UnregisteredWordProcessorCannotBeCreated) {
  // The scratch program folder registers nothing.
  EXPECT_THROW(actions::GetOrCreateObject("Word.Application"), Error);
  addDocument("a.doc", "1");
  select(0);
  auto ctx = context();
  // The fixture's stub factory is replaced by the real one, so the registration error surfaces
  // through the command.
  ctx.getOrCreateObject = actions::GetOrCreateObject;
  EXPECT_THROW(actions::openAtHitInWordProcessor(ctx), Error);
}

}  // namespace
}  // namespace zen::test
