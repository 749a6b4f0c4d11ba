// The excerpt to the clipboard; copying, moving and deleting the document the
// status text names.
#include "actions/actionfixture.h"
#include "actions/filecommands.h"
#include "actions/fileops.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zen::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class FileCommands : public ::testing::Test, public ActionFixture {
 protected:
  TempDir target;
  fs::path source = docs / "議事録.doc";

  void SetUp() override {
    writeFile(source, "source bytes");
    addRow("議事録.doc", "1");
  }
  actions::ActionContext contextFor(const QString& statusText) {
    auto ctx = context();
    ctx.statusText = statusText;
    return ctx;
  }
  QString sourceText() const { return QString::fromStdString(source.string()); }
  QString targetText() const { return QString::fromStdString(target.path().string()); }
  fs::path copied() const { return target / "議事録.doc"; }
};

TEST_F(FileCommands, CopyPutsTheExcerptOnTheClipboardAsText) {
  list.clear();
  addRow("a.txt", "1", sjis("前\t猫が（ﾈｺ）"));
  select(0);
  actions::copyExcerpt(context());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("前\t猫が（ﾈｺ）"));

  // Without a selected row the clipboard keeps what it had.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  list.clearSelection();
  actions::copyExcerpt(context());
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(FileCommands, FileCopyCopiesTheStatusDocumentIntoThePickedFolder) {
  ui.nextFolder = targetText();
  actions::copyToFolder(contextFor(sourceText()));
  EXPECT_THAT(ui.folderTitles, ElementsAre(QStringLiteral("ｺﾋﾟｰ先ﾌｫﾙﾀﾞｰを指定")));
  EXPECT_EQ(readFile(copied()), "source bytes");
  EXPECT_EQ(readFile(source), "source bytes");
  EXPECT_EQ(fs::last_write_time(copied()), fs::last_write_time(source));
  // No temporary file stays behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(target.path()), fs::directory_iterator()), 1);
}

TEST_F(FileCommands, FileCopyNeverOverwrites) {
  writeFile(copied(), "older file");
  ui.nextFolder = targetText();
  actions::copyToFolder(contextFor(sourceText()));
  EXPECT_EQ(readFile(copied()), "older file");
  EXPECT_EQ(readFile(source), "source bytes");
  EXPECT_THAT(ui.messages, IsEmpty());
}

TEST_F(FileCommands, MoveCopiesThenDeletesTheSource) {
  ui.nextFolder = targetText();
  actions::moveToFolder(contextFor(sourceText()));
  EXPECT_THAT(ui.folderTitles, ElementsAre(QStringLiteral("移動先ﾌｫﾙﾀﾞｰを指定")));
  EXPECT_EQ(readFile(copied()), "source bytes");
  EXPECT_FALSE(fs::exists(source));
  // The rows of the moved document stay listed.
  EXPECT_EQ(list.count(), 1);
}

TEST_F(FileCommands, MoveWhoseCopyFailsKeepsTheSource) {
  const struct {
    const char* why;
    std::function<QString()> folder;
  } cases[] = {
      {"a file of that name is there",
       [&] {
         writeFile(copied(), "older file");
         return targetText();
       }},
      {"the folder is gone", [&] { return QString::fromStdString((target / "missing").string()); }},
      {"the folder is the source's own", [&] { return QString::fromStdString(docs.path().string()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    ui.nextFolder = c.folder();
    actions::moveToFolder(contextFor(sourceText()));
    EXPECT_EQ(readFile(source), "source bytes");
    fs::remove(copied());
  }
}

TEST_F(FileCommands, MoveWhoseSourceCannotBeDeletedKeepsBothFiles) {
  // The source's folder is read-only. Root may delete from it anyway, so a
  // root run makes the move from a child process that has given up root.
  ASSERT_EQ(::chmod(docs.path().c_str(), 0555), 0);
  ASSERT_EQ(::chmod(target.path().c_str(), 0777), 0);
  ui.nextFolder = targetText();
  if (::geteuid() == 0) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      actions::moveToFolder(contextFor(sourceText()));
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else {
    actions::moveToFolder(contextFor(sourceText()));
  }
  ::chmod(docs.path().c_str(), 0755);
  EXPECT_EQ(readFile(source), "source bytes");
  EXPECT_EQ(readFile(copied()), "source bytes");
}

TEST_F(FileCommands, CancelledFolderOrEmptyStatusCopiesNothing) {
  ui.nextFolder.reset();
  actions::copyToFolder(contextFor(sourceText()));
  actions::moveToFolder(contextFor(sourceText()));
  EXPECT_EQ(ui.folderTitles.size(), 2);
  ui.nextFolder = targetText();
  actions::copyToFolder(contextFor(QString()));
  actions::moveToFolder(contextFor(QString()));
  EXPECT_EQ(ui.folderTitles.size(), 2);  // no dialog for an empty status text
  EXPECT_TRUE(fs::is_empty(target.path()));
  EXPECT_TRUE(fs::exists(source));
}

TEST_F(FileCommands, DeleteAsksAboutTheStatusDocumentNotTheSelectedRow) {
  // Row B is selected while the status text still names document A.
  writeFile(docs / "b.doc", "b");
  addRow("b.doc", "1");
  select(1);
  ui.nextConfirm = false;
  actions::deleteDocument(contextFor(sourceText()));
  EXPECT_THAT(ui.confirmations,
              ElementsAre(QStringLiteral("本当に\"") + sourceText() + QStringLiteral("\"を削除していいですか?")));
  EXPECT_TRUE(fs::exists(source));  // "いいえ"

  ui.nextConfirm = true;
  actions::deleteDocument(contextFor(sourceText()));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_TRUE(fs::exists(docs / "b.doc"));
}

TEST_F(FileCommands, StatusTextThatIsNoPathTouchesNoFile) {
  // Right after a search the panel holds its closing message. A file of that
  // name in the working folder is not what the panel means.
  const QString message = QStringLiteral("12ファイル検索終了");
  writeFile(docs / message.toStdString(), "unrelated");
  const fs::path before = fs::current_path();
  fs::current_path(docs.path());
  ui.nextFolder = targetText();
  actions::copyToFolder(contextFor(message));
  actions::moveToFolder(contextFor(message));
  actions::deleteDocument(contextFor(message));
  fs::current_path(before);
  EXPECT_THAT(ui.confirmations,
              ElementsAre(QStringLiteral("本当に\"") + message + QStringLiteral("\"を削除していいですか?")));
  EXPECT_EQ(readFile(docs / message.toStdString()), "unrelated");
  EXPECT_TRUE(fs::is_empty(target.path()));
}

TEST_F(FileCommands, DeleteNeverRemovesAFolder) {
  fs::create_directory(docs / "empty");
  actions::deleteDocument(contextFor(QString::fromStdString((docs / "empty").string())));
  EXPECT_TRUE(fs::is_directory(docs / "empty"));
}

}  // namespace
}  // namespace zen::test
