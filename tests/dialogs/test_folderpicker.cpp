// The multi-folder picker and the single-folder dialog.
#include "dialogs/folderdlg.h"
#include "dialogs/folderlist.h"
#include "dialogs/texts.h"
#include "dialogs/tfolderdecide.h"
#include "platform/uiservices.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTreeView>

#include <filesystem>

namespace fs = std::filesystem;
using zen::dialogs::FolderDlg;
using zen::dialogs::FolderUse;
using zen::dialogs::joinTickedFolders;
using zen::dialogs::Tfolderdecide;
using zen::test::TempDir;

namespace {

// Goes through the path's native string, so the QString matches the form the file-system model's
// index() lookup is given in each test.
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

// Objects destroyed with deleteLater only go away once DeferredDelete events are dispatched, so
// tests call this before checking that a QPointer to the picker has become null.
void flushDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Gives each test a temporary folder holding subfolders a, b and c, an editable combo box with two
// history entries, and a picker opened on the temporary folder that writes its result back into
// that box.
class PickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c"}) fs::create_directory(dir / name);
    fbox.setEditable(true);
    fbox.addItems({"/old/history1", "/old/history2"});
    // The text ends in a semicolon like a joined list, so tests can tell an untouched box from one
    // the picker filled.
    fbox.setEditText("/previous;");
    // The picker is made on the heap and watched through a QPointer because OK and cancel destroy
    // it themselves.
    picker = new Tfolderdecide(&fbox, nullptr, q(dir.path()));
  }
  void TearDown() override {
    // Deleting through a null pointer does nothing, so this also holds when OK or cancel has
    // already destroyed the picker; the flush then runs any deferred delete left pending.
    delete picker.data();
    flushDeletes();
  }
  // Ticks or unticks through the tree's model, as a click on the box does.
  void tick(const char* name, bool on = true) {
    // An ASSERT in a void helper only leaves the helper, so a missing node stops the tick but not
    // the calling test.
    const QModelIndex index = picker->model->index(q(dir / name));
    ASSERT_TRUE(index.isValid());
    picker->model->setData(index, on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
  }
  std::string path(const char* name) const { return (dir / name).string(); }

  TempDir dir;
  QComboBox fbox;
  QPointer<Tfolderdecide> picker;
};

}  // namespace

// joinTickedFolders keeps the ticking order, keeps only paths that are still folders, ends each
// with a semicolon, and returns nullopt when none is left; for example {x, gone, y} gives "x;y;".
TEST(JoinTickedFolders, JoinsExistingFoldersInOrder) {
  TempDir dir;
  fs::create_directory(dir / "x");
  fs::create_directory(dir / "y");
  const std::string x = (dir / "x").string(), y = (dir / "y").string();
  const std::string gone = (dir / "gone").string();
  struct Case {
    std::vector<std::string> ticked;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {{x, y}, x + ";" + y + ";"},
      {{y, x, y}, y + ";" + x + ";" + y + ";"},  // ticking order, duplicates kept
      {{x, gone, y}, x + ";" + y + ";"},         // a folder deleted since ticking
      {{}, std::nullopt},
      {{gone}, std::nullopt},  // nothing left: the box keeps its text
      {{"", x}, x + ";"},
  };
  // The size of the ticked list is streamed so a failure shows which case broke.
  for (const Case& c : cases) EXPECT_EQ(joinTickedFolders(c.ticked), c.text) << c.ticked.size();
}

// A regular file is dropped like a missing folder, so a list holding only that file gives nullopt.
TEST(JoinTickedFolders, AFileIsNoFolder) {
  TempDir dir;
  zen::test::writeFile(dir / "f.txt", "x");
  EXPECT_EQ(joinTickedFolders({(dir / "f.txt").string()}), std::nullopt);
}

// Clicking the button runs the real slot: the joined list becomes both the edit text and the
// tooltip, while the drop-down items stay at two.
TEST_F(PickerTest, OkPutsTwoTickedFoldersIntoTheBoxAndItsHint) {
  tick("a");
  tick("b");
  picker->BitBtn1->click();
  const QString expected = QString::fromStdString(path("a") + ";" + path("b") + ";");
  EXPECT_EQ(fbox.currentText(), expected);
  EXPECT_EQ(fbox.toolTip(), expected);
  EXPECT_EQ(fbox.count(), 2) << "the history stays as it was";
  // OK schedules the picker's deletion, so deferred deletes must run before the QPointer is
  // checked.
  flushDeletes();
  EXPECT_TRUE(picker.isNull()) << "OK closes and destroys the picker";
}

TEST_F(PickerTest, TickUntickTickListsTheFolderTwice) {
  tick("a");
  tick("a", false);
  tick("a");
  // Unticking does not take back the earlier entry: each tick adds one, so tick, untick, tick
  // lists a twice while the model shows it checked.
  EXPECT_EQ(picker->tickedFolders(), (std::vector<std::string>{path("a"), path("a")}));
  EXPECT_EQ(picker->model->data(picker->model->index(q(dir / "a")), Qt::CheckStateRole).toInt(), Qt::Checked);
  picker->BitBtn1Click();
  EXPECT_EQ(fbox.currentText().toStdString(), path("a") + ";" + path("a") + ";");
}

// Existence is checked when OK is pressed, so a folder removed after its tick is left out of the
// text.
TEST_F(PickerTest, AFolderDeletedBeforeOkIsLeftOut) {
  tick("a");
  tick("b");
  tick("c");
  fs::remove(dir / "b");
  picker->BitBtn1Click();
  EXPECT_EQ(fbox.currentText().toStdString(), path("a") + ";" + path("c") + ";");
}

TEST_F(PickerTest, NothingTickedOrCancelLeavesTheBoxAlone) {
  // An empty path stands for a tree node with no folder behind it; the slot records nothing for
  // it.
  picker->ShellTree1CheckBoxChanged(QString(), true);  // a node without a folder
  EXPECT_TRUE(picker->tickedFolders().empty());
  // With nothing ticked, OK leaves both the text and the empty tooltip as they were, but still
  // destroys the picker.
  picker->BitBtn1Click();
  EXPECT_EQ(fbox.currentText(), "/previous;");
  EXPECT_TRUE(fbox.toolTip().isEmpty());
  flushDeletes();
  EXPECT_TRUE(picker.isNull());

  // A fresh picker on the same box starts with no ticked folders from the one before.
  picker = new Tfolderdecide(&fbox, nullptr, q(dir.path()));
  EXPECT_TRUE(picker->tickedFolders().empty()) << "a new picker starts empty";
  tick("a");
  // Cancel also destroys the picker and writes nothing, even with a ticked.
  picker->BitBtn2->click();
  EXPECT_EQ(fbox.currentText(), "/previous;");
  flushDeletes();
  EXPECT_TRUE(picker.isNull());
}

TEST_F(PickerTest, CaptionAndButtons) {
  EXPECT_EQ(picker->windowTitle(), "ﾌｫﾙﾀﾞの指定");
  EXPECT_EQ(picker->BitBtn2->text(), "ｷｬﾝｾﾙ");
  // Every folder node in the model can be ticked.
  EXPECT_TRUE(picker->model->flags(picker->model->index(q(dir / "a"))) & Qt::ItemIsUserCheckable);
}

// The tree opens on a big folder without listing it: its node is selected but
// not expanded, and its children are fetched only when the user opens it.
TEST(PickerTree, OpensOnAFolderWithoutListingIt) {
  // 500 subfolders make the folder big enough that listing it eagerly would show up in the checks
  // below.
  TempDir home;
  for (int i = 0; i < 500; ++i) fs::create_directory(home / ("sub" + std::to_string(i)));
  QComboBox fbox;
  fbox.setEditable(true);
  Tfolderdecide picker(&fbox, nullptr, q(home.path()));
  picker.show();
  // Events run for 300 ms so that any listing the model starts on its own has time to arrive
  // before the checks.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  const QModelIndex homeIndex = picker.model->index(q(home.path()));
  EXPECT_EQ(picker.ShellTree1->currentIndex(), homeIndex);
  // The parent is expanded so that the node can be seen, but the node itself is closed; zero rows
  // together with canFetchMore show its children have not been fetched.
  EXPECT_TRUE(picker.ShellTree1->isExpanded(homeIndex.parent()));
  EXPECT_FALSE(picker.ShellTree1->isExpanded(homeIndex));
  EXPECT_EQ(picker.model->rowCount(homeIndex), 0);
  EXPECT_TRUE(picker.model->canFetchMore(homeIndex));

  // Opening the node lists it (on the model's own thread), sorted by name.
  picker.ShellTree1->expand(homeIndex);
  // Polls every 50 ms for up to 20 seconds, because rows arrive only as the event loop runs.
  QElapsedTimer wait;
  wait.start();
  while (picker.model->rowCount(homeIndex) < 500 && wait.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  ASSERT_EQ(picker.model->rowCount(homeIndex), 500);
  // The model sorts a little after the rows arrive.
  auto name = [&](int row) { return picker.model->fileName(picker.model->index(row, 0, homeIndex)); };
  // Uses the same timer, so the 20-second limit covers both the loading and the sorting.
  while ((name(0) != "sub0" || name(1) != "sub1") && wait.elapsed() < 20000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(picker.model->fileName(picker.model->index(0, 0, homeIndex)), "sub0");
  EXPECT_EQ(picker.model->fileName(picker.model->index(1, 0, homeIndex)), "sub1");
}

namespace {
// Records what the chooser was asked to show.
class RecordingUi : public zen::platform::FakeUiServices {
 public:
  QStringList initialFolders;
  // Records the initial folder, then lets the fake answer with nextFolder and keep the titles it
  // was shown.
  std::optional<QString> chooseFolder(const QString& title, const QString& initial, QWidget* owner) override {
    initialFolders << initial;
    return FakeUiServices::chooseFolder(title, initial, owner);
  }
};
}  // namespace

// One dialog is used for four Execute calls: each use picks its own title, and only the call given
// a start folder passes one on as the initial folder.
TEST(FolderDlg, EachUseShowsItsOwnTitle) {
  RecordingUi ui;
  FolderDlg dlg(ui);
  ui.nextFolder = "/chosen";
  EXPECT_TRUE(dlg.Execute(FolderUse::CopyTarget));
  EXPECT_EQ(dlg.FolderName, "/chosen");
  EXPECT_TRUE(dlg.Execute(FolderUse::MoveTarget));
  EXPECT_TRUE(dlg.Execute(FolderUse::OpenFolder));
  EXPECT_TRUE(dlg.Execute(FolderUse::StartFolder, "/start"));
  EXPECT_EQ(ui.folderTitles, (QStringList{"ｺﾋﾟｰ先ﾌｫﾙﾀﾞｰを指定", "移動先ﾌｫﾙﾀﾞｰを指定", "開くﾌｫﾙﾀﾞｰを選択してください",
                                          "開くﾌｫﾙﾀﾞｰを選択してください"}));
  EXPECT_EQ(ui.initialFolders, (QStringList{"", "", "", "/start"}));
}

// After a successful choice, a cancelled chooser (empty nextFolder) makes Execute return false and
// clears FolderName instead of keeping "/chosen".
TEST(FolderDlg, CancelEmptiesTheFolderName) {
  RecordingUi ui;
  FolderDlg dlg(ui);
  ui.nextFolder = "/chosen";
  ASSERT_TRUE(dlg.Execute(FolderUse::OpenFolder));
  ui.nextFolder.reset();
  EXPECT_FALSE(dlg.Execute(FolderUse::OpenFolder));
  EXPECT_TRUE(dlg.FolderName.isEmpty());
}
