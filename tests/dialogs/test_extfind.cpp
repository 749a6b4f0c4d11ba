// The extended search dialog TExtfind over Word 97-2003 documents written by
// LibreOffice with set summary properties (tests/fixtures/extfind).
#include "dialogs/extfind.h"

#include "extract/cache.h"
#include "platform/filetime.h"
#include "platform/uiservices.h"
#include "results/infopane.h"
#include "results/resulttabs.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <cstdlib>
#include <ctime>

namespace zen::dialogs {
namespace {

namespace fs = std::filesystem;
using results::ResultRow;
using search::CharClass;
using search::DateCompare;
using test::ScratchProgram;
using test::sjis;
using test::TempDir;

// The fixtures hold their dates as written in UTC; the tests read them in UTC.
struct UtcZone : test::ScopedTimeZone {
  UtcZone() : ScopedTimeZone("UTC") {}
};

fs::path fixtures() { return fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/extfind"; }

// The picker's starting value as a date value.
platform::DateValue pickerStart() { return platform::encodeDate(2004, 3, 9, 6, 21, 20); }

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
}  // namespace zen::dialogs
