// The main window: start-up, histories through a restart, the search request,
// the walk as the user sees it in the status bar, stopping, the hand-off, the
// tab commands and closing during a search.
#include "app/twgmain.h"
#include "search/keyword.h"

#include "dialogs/extfind.h"
#include "extract/cache.h"
#include "extract/nkf.h"
#include "platform/handoff.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "results/preview.h"
#include "results/resultlist.h"
#include "results/resulttabs.h"
#include "search/resultrow.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <thread>

using zen::app::Services;
using zen::app::Twgmain;
using zen::test::ScratchProgram;
using zen::test::TempDir;
using zen::test::writeFile;

namespace {

struct Fixture {
  ScratchProgram program;
  zen::platform::FakeUiServices ui;
  zen::platform::FakeShell shell;
  std::unique_ptr<Twgmain> open() {
    return std::make_unique<Twgmain>(Services{&ui, &shell, /*listenForHandoff=*/false});
  }
};

QStringList items(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

QStringList captions(const QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

// Three folders with two files each.
void makeThreeFolders(const TempDir& dir) {
  for (const char* f : {"a", "b", "c"})
    for (const char* n : {"one.txt", "two.txt"}) writeFile(dir.path() / f / n, "text");
}

QString folderText(const TempDir& dir, std::initializer_list<const char*> names) {
  QStringList parts;
  for (const char* n : names) parts << QString::fromStdString((dir.path() / n).string());
  return parts.join(';');
}

}  // namespace

TEST(Twgmain, StartsWithDefaultsAndTheFullMenus) {
  Fixture f;
  auto w = f.open();
  EXPECT_EQ(w->windowTitle(), "Zenbrix");
  EXPECT_EQ(w->size(), QSize(640, 555));
  EXPECT_FALSE(w->subfolyes->isChecked());
  EXPECT_FALSE(w->FindFile1.IsFindSub);
  EXPECT_FALSE(w->seiki->isChecked());
  EXPECT_TRUE(w->prv->isChecked());
  EXPECT_TRUE(w->N25->isChecked());
  EXPECT_TRUE(w->options.Casesense);
  EXPECT_TRUE(w->options.Zenhansense);
  EXPECT_FALSE(w->options.Regtype);
  EXPECT_EQ(w->options.previewsize, 10000);
  EXPECT_TRUE(std::filesystem::is_directory(f.program.dir() / "Tempfol"));
  // No word processor registered: its two commands are hidden.
  EXPECT_FALSE(w->Word1->isVisible());
  EXPECT_FALSE(w->Word2->isVisible());

  EXPECT_EQ(captions(w->File1), QStringList({"ﾌｧﾙﾀﾞを開く", "ﾌｫﾙﾀﾞを指定(&I)", "-", "一括変換(&C)", "ﾘｽﾄ保存",
                                             "選択文書保存", "-", "終了(&Q)"}));
  EXPECT_EQ(captions(w->Show1),
            QStringList({"ﾌﾟﾚﾋﾞｭｰ", "終端表示", "文書・文字情報", "-", "検索結果をまとめて閉じる"}));
  EXPECT_EQ(captions(w->L1), QStringList({"再検索(&S)", "拡張検索(&E)", "-", "ｵﾌﾟｼｮﾝ(&O)"}));
  EXPECT_EQ(captions(w->Help1), QStringList({"ﾍﾙﾌﾟ", "ﾊﾞｰｼﾞｮﾝ"}));
  EXPECT_EQ(captions(w->PopupMenu1),
            QStringList({"閉じる", "-", "ｺﾋﾟ-", "-", "ﾃｷｽﾄｴﾃﾞｨﾀで起動", "関連アプリから起動",
                         "Wordから起動後、検索位置へ", "-", "ﾌｧｲﾙｺﾋﾟｰ", "ﾌｧｲﾙ移動", "ﾌｧｲﾙ削除"}));
  EXPECT_EQ(captions(w->PopupMenu2),
            QStringList({"ｺﾋﾟ-", "ｷｰﾜｰﾄﾞにｺﾋﾟｰ", "検索", "次を検索", "前を検索", "すべて選択"}));
  EXPECT_EQ(w->FindNext1->shortcut(), QKeySequence(Qt::Key_F3));
  EXPECT_EQ(w->SelectAll1->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
  EXPECT_EQ(w->statusPanels[0]->width(), 18);
  EXPECT_EQ(w->statusPanels[1]->width(), 70);
}

TEST(Twgmain, WordCommandsShowWhenRegisteredAndFollowTheRegexButton) {
  Fixture f;
  f.program.registerProgId("Word.Application");
  auto w = f.open();
  w->show();
  EXPECT_TRUE(w->Word2->isVisible());
  w->seiki->click();  // down: regular expressions
  EXPECT_FALSE(w->Word2->isVisible());
  w->seiki->click();  // up again
  EXPECT_TRUE(w->Word2->isVisible());
}

TEST(Twgmain, HistoriesAndOptionsSurviveARestart) {
  Fixture f;
  TempDir docs;
  writeFile(docs.path() / "x.txt", "x");
  const QString odd = QString::fromStdString((docs.path()).string());
  {
    auto w = f.open();
    w->subfolyes->click();
    w->sbox->setEditText("first");
    w->fbox->setEditText(odd);
    w->newSearch();
    w->sbox->setEditText("SECOND");
    w->newSearch();
    w->sbox->setEditText("second");  // equal ignoring case: not added again
    w->newSearch();
    w->close();
  }
  writeFile(f.program.file(".rep"), "");
  auto w = f.open();
  EXPECT_TRUE(w->subfolyes->isChecked());
  EXPECT_TRUE(w->FindFile1.IsFindSub);
  EXPECT_EQ(items(w->sbox), QStringList({"SECOND", "first"}));
  EXPECT_EQ(items(w->fbox), QStringList({odd}));
  // The restore marker puts the newest entries into the boxes.
  EXPECT_EQ(w->sbox->currentText(), "SECOND");
  EXPECT_EQ(w->fbox->currentText(), odd);
}

TEST(Twgmain, EmptyKeywordOrFolderIsReported) {
  Fixture f;
  auto w = f.open();
  w->tsuika->click();  // additional search with no keyword: nothing, no tab
  EXPECT_EQ(w->PageControl1->count(), 1);
  EXPECT_TRUE(f.ui.messages.isEmpty());
  w->newSearch();
  EXPECT_EQ(f.ui.messages, QStringList({"検索語を指定してください"}));
  w->sbox->setEditText("kw");
  w->newSearch();
  EXPECT_EQ(f.ui.messages.last(), "フォルダーを指定してください");
  // The keyword history was updated even so.
  EXPECT_EQ(items(w->sbox), QStringList({"kw"}));
  EXPECT_TRUE(items(w->fbox).isEmpty());
}

TEST(Twgmain, AKeywordWithACharacterShiftJisLacksIsRefusedBeforeTheSearch) {
  Fixture f;
  TempDir dir;
  writeFile(dir.path() / "q.txt", "a?b\r\n");  // what "?" in place of the emoji would find
  auto w = f.open();
  int examined = 0;
  QObject::connect(w.get(), &Twgmain::fileExamined, [&] { ++examined; });
  w->sbox->setEditText(QStringLiteral("?😀"));
  w->fbox->setEditText(QString::fromStdString(dir.path().string()));
  w->newSearch();
  ASSERT_EQ(f.ui.messages.size(), 1);
  EXPECT_TRUE(f.ui.messages[0].contains(QStringLiteral("😀"))) << f.ui.messages[0].toStdString();
  EXPECT_EQ(examined, 0);
  EXPECT_EQ(w->activeList()->count(), 0);
  EXPECT_TRUE(w->statusText().isEmpty());
  EXPECT_TRUE(items(w->sbox).isEmpty());  // not kept in the history either
}

TEST(Twgmain, AKeywordChangedMidRunToOneShiftJisLacksEndsTheRun) {
  // The keyword is read again for each file: changed during the run to one
  // with a character Shift_JIS lacks, it is refused as at the start, not
  // searched for as "?".
  Fixture f;
  zen::platform::setErrorDisplay([&](const std::string& text) { f.ui.message(QString::fromStdString(text)); });
  TempDir dir;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(dir.path() / n, "a?b key\r\n");
  auto w = f.open();
  int examined = 0;
  QObject::connect(w.get(), &Twgmain::fileExamined, [&] {
    if (++examined == 1) w->sbox->setEditText(QStringLiteral("?😀"));
  });
  w->sbox->setEditText(QStringLiteral("key"));
  w->fbox->setEditText(QString::fromStdString(dir.path().string()));
  w->newSearch();
  zen::platform::setErrorDisplay(nullptr);
  ASSERT_EQ(f.ui.messages.size(), 1);
  EXPECT_EQ(f.ui.messages[0], zen::search::keywordRefusal(*zen::search::keywordToSjis(QStringLiteral("?😀")).problem));
  EXPECT_EQ(examined, 1);
  EXPECT_EQ(w->activeList()->count(), 0);  // nothing found for "?"
}

TEST(Twgmain, WalksEveryFolderAndReportsTheEnd) {
  Fixture f;
  TempDir dir;
  makeThreeFolders(dir);
  writeFile(dir.path() / "a" / "skip.bin", "not a searched type");
  writeFile(dir.path() / "a" / "sub" / "deep.txt", "below");
  auto w = f.open();
  QStringList seen;
  QObject::connect(w.get(), &Twgmain::fileExamined, [&](const QString& p) { seen << p; });
  w->sbox->setEditText("1234567890");
  w->fbox->setEditText(folderText(dir, {"a", "b", "c", "missing"}) + ";");
  w->newSearch();
  EXPECT_EQ(seen.size(), 6);
  EXPECT_EQ(w->statusText(), "6ファイル検索終了0");
  EXPECT_EQ(w->PageControl1->tabText(0), "12345678");

  seen.clear();
  w->subfolyes->click();
  w->tsuika->click();  // into a new tab, index 1
  EXPECT_EQ(seen.size(), 7);
  EXPECT_TRUE(seen.contains(QString::fromStdString((dir.path() / "a" / "sub" / "deep.txt").string())));
  EXPECT_EQ(w->statusText(), "7ファイル検索終了1");
  EXPECT_EQ(w->PageControl1->count(), 2);
  EXPECT_EQ(w->PageControl1->tabText(1), "12345678");
}

TEST(Twgmain, StopEndsEachFolderAfterOneMoreFile) {
  Fixture f;
  TempDir dir;
  makeThreeFolders(dir);
  for (const char* d : {"a", "b", "c"}) writeFile(dir.path() / d / "three.txt", "text");
  auto w = f.open();
  int examined = 0;
  QObject::connect(w.get(), &Twgmain::fileExamined, [&] {
    if (++examined == 1) w->ToolButton5->click();
  });
  w->sbox->setEditText("kw");
  w->fbox->setEditText(folderText(dir, {"a", "b", "c"}));
  w->newSearch();
  // Stop pressed while the first file is handled: the request reaches the walk
  // with the next file, which is still handled; each later folder examines one
  // file, whose handling passes the request on again.
  EXPECT_EQ(examined, 2 + 1 + 1);
  EXPECT_EQ(w->statusText(), "4ファイル検索終了0");
}

TEST(Twgmain, TextsPreparedAheadStillFollowTheKeywordOfEachFilesMoment) {
  Fixture f;
  TempDir dir;
  // Every file holds both words, one per line, so the line number of a row says
  // which keyword its file was searched for.
  for (const char* d : {"a", "b", "c"})
    for (const char* n : {"one.txt", "two.txt"}) writeFile(dir.path() / d / n, "alpha\r\nbeta\r\n");
  // The text reader needs the code-conversion component for plain ASCII.
  std::filesystem::create_symlink(std::filesystem::path(std::getenv("ZEN_BIN_DIR")) / "nkf32.so",
                                  f.program.dir() / "nkf32.so");
  auto w = f.open();
  QStringList seen;
  QObject::connect(w.get(), &Twgmain::fileExamined, [&](const QString& path) {
    seen << path;
    if (seen.size() == 3) w->sbox->setEditText("beta");
  });
  w->sbox->setEditText("alpha");
  w->fbox->setEditText(folderText(dir, {"a", "b", "c"}));
  w->newSearch();
  EXPECT_EQ(w->statusText(), "6ファイル検索終了0");
  const auto* list = w->activeList();
  ASSERT_EQ(list->count(), 6);
  ASSERT_EQ(seen.size(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(QString::fromStdString(zen::results::fullPath(list->row(i))), seen[i]);
    EXPECT_EQ(list->row(i).lineNumber, i < 2 ? "0" : "1");  // counted from 0
  }
  // The texts came from the worker threads, not from the walk's own thread.
  EXPECT_EQ(w->pipeline().prefetchStats().taken, 6u);
}

TEST(Twgmain, ANewRequestDuringASearchStopsItAndRunsOnceAfter) {
  Fixture f;
  TempDir dir;
  makeThreeFolders(dir);
  auto w = f.open();
  int examined = 0, finished = 0;
  QObject::connect(w.get(), &Twgmain::searchFinished, [&] { ++finished; });
  QObject::connect(w.get(), &Twgmain::fileExamined, [&] {
    if (++examined == 1) w->plButton3->click();  // a second "新規検索" while the first runs
  });
  w->sbox->setEditText("kw");
  w->fbox->setEditText(folderText(dir, {"a", "b", "c"}));
  w->newSearch();
  EXPECT_EQ(finished, 1);
  // The first run stopped at its first file; the second ran to the end.
  EXPECT_EQ(examined, 1 + 6);
  EXPECT_EQ(w->statusText(), "6ファイル検索終了0");
}

TEST(Twgmain, ClosingDuringASearchClosesAfterItUnwinds) {
  Fixture f;
  TempDir dir;
  makeThreeFolders(dir);
  auto w = f.open();
  w->show();
  int examined = 0;
  QObject::connect(w.get(), &Twgmain::fileExamined, [&] {
    if (++examined == 1) w->close();
  });
  w->sbox->setEditText("kw");
  w->fbox->setEditText(folderText(dir, {"a", "b", "c"}));
  w->newSearch();
  EXPECT_EQ(examined, 1);
  QTRY_VERIFY(!w->isVisible());
  // Closing saved the settings and the histories.
  EXPECT_TRUE(std::filesystem::exists(f.program.file(".ini")));
  EXPECT_EQ(zen::test::readFile(f.program.file(".sls")), "kw\r\n");
}

TEST(Twgmain, KeywordHandOff) {
  Fixture f;
  auto w = f.open();
  w->sbox->setEditText("before");
  w->handleCopyData({2, QByteArray("other")});
  EXPECT_EQ(w->sbox->currentText(), "before");
  w->handleCopyData({1, QByteArray("abc\0def", 7)});
  EXPECT_EQ(w->sbox->currentText(), "abc");
  // No terminating zero: exactly the block; Shift_JIS text arrives as Japanese.
  w->handleCopyData({1, QByteArray::fromStdString(zen::test::sjis("検索"))});
  EXPECT_EQ(w->sbox->currentText(), "検索");
  // Invalid Shift_JIS is taken safely.
  w->handleCopyData({1, QByteArray("\x82", 1)});
  EXPECT_EQ(w->sbox->currentText(), "?");
  EXPECT_TRUE(items(w->sbox).isEmpty());  // the history does not change
  w->options.Sentakukey = false;
  w->handleCopyData({1, QByteArray("ignored")});
  EXPECT_EQ(w->sbox->currentText(), "?");
}

TEST(Twgmain, CloseCommandsKeepAtLeastOneTab) {
  Fixture f;
  auto w = f.open();
  w->Close1->trigger();
  EXPECT_EQ(w->PageControl1->count(), 1);
  w->PageControl1->CreateTab();
  w->PageControl1->CreateTab();
  EXPECT_EQ(w->PageControl1->count(), 3);
  w->N10->trigger();
  EXPECT_EQ(w->PageControl1->count(), 1);
  EXPECT_EQ(w->PageControl1->tabText(0), "検索結果");
}

TEST(Twgmain, ShowOrActivateKeepsOneDialog) {
  Fixture f;
  auto w = f.open();
  QPointer<QDialog> box;
  QDialog* first = w->ShowOrActivate(box);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(w->ShowOrActivate(box), first);
  first->setAttribute(Qt::WA_DeleteOnClose);
  first->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Twgmain::IsFormOpen(box));
  EXPECT_NE(w->ShowOrActivate(box), nullptr);
}

TEST(Twgmain, AnUnwritableSettingsFileIsReportedAndTheHistoriesStillSave) {
  Fixture f;
  std::filesystem::create_directories(f.program.file(".ini"));  // a folder where the file should be
  {
    auto w = f.open();
    w->sbox->addItem("kept");
    w->close();
  }
  ASSERT_EQ(f.ui.messages.size(), 1);
  EXPECT_TRUE(f.ui.messages[0].endsWith("に書き込めません")) << f.ui.messages[0].toStdString();
  EXPECT_EQ(zen::test::readFile(f.program.file(".sls")), "kept\r\n");
}

// A label that shows markup as typed draws the whole text, tags included; one
// that interprets it draws only the text between the tags. Measured on the
// label's pixels: the span of the columns that hold ink.
static bool showsAsTyped(QLabel* label) {
  label->resize(std::max(label->width(), 600), label->height());
  const QImage image = label->grab().toImage();
  const QRect inside = label->contentsRect();  // the frame is no ink
  const int background = qGray(image.pixel(inside.topLeft()));
  int first = -1, last = -1;
  for (int x = inside.left(); x <= inside.right(); ++x)
    for (int y = inside.top(); y <= inside.bottom(); ++y)
      if (std::abs(qGray(image.pixel(x, y)) - background) > 80) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  const int typed = QFontMetrics(label->font()).horizontalAdvance(label->text());
  return first >= 0 && last - first >= typed * 3 / 4;
}

TEST(Twgmain, NamesWithMarkupShowAsTyped) {
  Fixture f;
  auto w = f.open();
  w->setStatusText(QStringLiteral("<b></b><b></b><b></b><b>W</b>"));
  EXPECT_TRUE(showsAsTyped(w->statusPanels[2]));

  // The program's message boxes, which show paths and file names.
  zen::platform::QtUiServices ui;
  for (bool confirmation : {false, true}) {
    bool asTyped = false;
    QTimer::singleShot(0, [&] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) asTyped = showsAsTyped(label);
      box->close();
    });
    if (confirmation)
      ui.confirm(QStringLiteral("本当に\"/d/<b></b><b></b><b></b><b>W</b>\"を削除していいですか?"));
    else
      ui.message(QStringLiteral("<b></b><b></b><b></b><b>W</b>が見つかりません"));
    EXPECT_TRUE(asTyped) << confirmation;
  }
}

TEST(Twgmain, ExtendedAndNormalRunsNeverNest) {
  Fixture f;
  TempDir dir;
  makeThreeFolders(dir);
  auto w = f.open();
  w->sbox->setEditText("kw");
  w->fbox->setEditText(folderText(dir, {"a", "b", "c"}));
  w->N18Click();
  ASSERT_TRUE(w->Extfind);
  QStringList ends;
  int examined = 0;
  QObject::connect(w.get(), &Twgmain::searchFinished, [&] { ends << "normal"; });
  QObject::connect(w->Extfind.data(), &zen::dialogs::TExtfind::runFinished, [&] { ends << "extended"; });
  QObject::connect(w.get(), &Twgmain::fileExamined, [&] {
    // The extended search started while the normal one runs.
    if (++examined == 1) w->Extfind->BitBtn1->click();
  });
  w->newSearch();
  // The normal run stopped at its first file and unwound; then the extended run ran.
  EXPECT_EQ(examined, 1);
  QTRY_COMPARE(ends, QStringList({"normal", "extended"}));
  EXPECT_THAT(f.ui.messages, testing::Not(testing::Contains(QStringLiteral("検索を中止しました"))));
}

TEST(Twgmain, ClosingTheExtendedSearchDuringItsRunSaysItStopped) {
  Fixture f;
  TempDir dir;
  for (int i = 0; i < 20; ++i) writeFile(dir.path() / ("d" + std::to_string(i) + ".doc"), "not a word document");
  auto w = f.open();
  w->fbox->setEditText(QString::fromStdString(dir.path().string()));
  w->N18Click();
  QPointer<zen::dialogs::TExtfind> dialog = w->Extfind;
  ASSERT_TRUE(dialog);
  bool ended = false;
  QObject::connect(dialog.data(), &zen::dialogs::TExtfind::runFinished, [&] { ended = true; });
  QTimer::singleShot(0, dialog.data(), [&] { dialog->close(); });  // arrives while the run pumps events
  dialog->BitBtn1->click();
  EXPECT_TRUE(ended);
  EXPECT_THAT(f.ui.messages, testing::Contains(QStringLiteral("検索を中止しました")));
}

TEST(Twgmain, FileCommandsActOnTheExactBytesOfANameThatIsNotUtf8) {
  Fixture f;
  TempDir docs, target;
  // A name in Shift_JIS bytes, as a Windows archive unpacks it.
  const std::string name = zen::test::sjis("報告書") + ".txt";
  const std::string folder = docs.path().string() + "/";
  writeFile(docs.path() / name, "text");
  writeFile(zen::extract::cacheFilePath(folder, name), "text\r\n");
  auto w = f.open();
  zen::results::ResultRow row;
  row.fileName = name;
  row.folder = folder;
  row.lineNumber = "0";
  w->activeList()->addRow(row);
  w->activeList()->resultModel()->flush();  // rows reach the view in batches
  w->activeList()->selectionModel()->select(w->activeList()->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  w->preview->showRow(w->activeList());
  // Shown with stand-in characters; acted on with the real bytes.
  EXPECT_TRUE(w->statusText().contains(QChar::ReplacementCharacter)) << w->statusText().toStdString();

  // Opening with the associated application hands the desktop the same bytes.
  w->Word1->trigger();
  ASSERT_EQ(f.shell.openedPaths.size(), 1u);
  EXPECT_EQ(f.shell.openedPaths[0], folder + name);
  const QUrl url = zen::platform::fileUrl(folder + name);
  EXPECT_EQ(url.scheme(), "file");
  EXPECT_EQ(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString(), folder + name);

  f.ui.nextFolder = QString::fromStdString(target.path().string());
  w->N21->trigger();
  EXPECT_EQ(zen::test::readFile(target.path() / name), "text");
  f.ui.nextConfirm = true;
  w->N20->trigger();
  EXPECT_FALSE(std::filesystem::exists(docs.path() / name));
}

// "変更のない文書は前回の抽出テキストを使う": a repeated search over unchanged
// documents lists the same rows without writing their cache texts again; with
// the option off every text is written anew.
TEST(Twgmain, TheReuseOptionSparesTheCacheTextsOfUnchangedDocuments) {
  Fixture f;
  TempDir dir;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) writeFile(dir.path() / n, "one kw\r\ntwo kw kw\r\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(2200));  // documents settled
  // The code conversion, bound at start-up as the program does.
  std::filesystem::create_symlink(std::filesystem::path(std::getenv("ZEN_BIN_DIR")) / "nkf32.so",
                                  f.program.dir() / "nkf32.so");
  zen::extract::nkf::Binding nkf;
  auto w = f.open();
  w->sbox->setEditText("kw");
  w->fbox->setEditText(QString::fromStdString(dir.path().string()));
  const std::string folder = dir.path().string() + "/";
  auto rows = [&] {
    std::vector<std::string> out;
    const auto* list = w->activeList();
    for (int i = 0; i < list->count(); ++i)
      out.push_back(zen::results::fullPath(list->row(i)) + "|" + list->row(i).lineNumber + "|" +
                    list->row(i).hitNumber + "|" + list->row(i).excerpt.str());
    return out;
  };
  auto writtenAt = [&] {
    std::vector<std::int64_t> times;
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) {
      struct stat st {};
      ::stat(zen::extract::cacheFilePath(folder, n).c_str(), &st);
      times.push_back(st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec);
    }
    return times;
  };
  EXPECT_FALSE(w->options.Reusetext);
  w->options.Reusetext = true;
  w->newSearch();
  const auto first = rows();
  ASSERT_EQ(first.size(), 9u);
  const auto written = writtenAt();
  w->newSearch();
  EXPECT_EQ(rows(), first);
  EXPECT_EQ(writtenAt(), written);

  w->options.Reusetext = false;
  w->newSearch();
  EXPECT_EQ(rows(), first);
  const auto rewritten = writtenAt();
  for (size_t i = 0; i < written.size(); ++i) EXPECT_NE(rewritten[i], written[i]);
}
