// The preview in a managed window: it runs on a click into the result list and
// on keyboard selection, and never because the window manager gave the window
// back its focus (a message box closed) or because a pop-up menu closed.
#include "app/twgmain.h"
#include "desktop/desktop_session.h"
#include "desktop/modal_closer.h"
#include "extract/cache.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"
#include "search/resultrow.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace zen;
using zen::test::TempDir;

namespace {

struct Window {
  test::ScratchProgram program;
  platform::QtUiServices ui;
  platform::FakeShell shell;
  std::unique_ptr<app::Twgmain> w;
  TempDir docs;

  Window() {
    w = std::make_unique<app::Twgmain>(app::Services{&ui, &shell, /*listenForHandoff=*/false});
    ui.setParent(w.get());
  }
  // A row of the document `name` in docs; with `cached` its text is in the cache.
  void addRow(const std::string& name, bool cached) {
    results::ResultRow row;
    row.fileName = name;
    row.folder = docs.path().string() + "/";
    row.lineNumber = "0";
    row.hitNumber = "1";
    row.excerpt = "text of " + name;
    test::writeFile(docs.path() / name, "text of " + name);
    if (cached) test::writeFile(extract::cacheFilePath(row.folder, name), "text of " + name + "\r\n");
    w->activeList()->addRow(row);
  }
  QString path(const std::string& name) const { return QString::fromStdString((docs.path() / name).string()); }
  QPoint rowCentre(int row) const {
    return w->activeList()->visualRect(w->activeList()->model()->index(row, 0)).center();
  }
  void showActive() {
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  }
};

}  // namespace

TEST(DesktopPreview, AMissingCacheFileIsReportedOnceNotAfterEveryOk) {
  Window win;
  win.addRow("gone.txt", /*cached=*/false);
  win.showActive();
  test::ModalCloser closer;

  test::clickAt(win.w->activeList()->viewport(), win.rowCentre(0));
  ASSERT_TRUE(test::waitFor([&] { return closer.count() >= 1; }));
  // The box closes and the window manager gives the window its focus back.
  test::settle(2500);
  EXPECT_EQ(QApplication::activeWindow(), win.w.get());
  EXPECT_EQ(closer.count(), 1) << closer.texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(closer.texts.value(0).endsWith(QStringLiteral("が見つかりません")));
}

TEST(DesktopPreview, ClosingThePopUpMenuKeepsThePreviewedDocument) {
  Window win;
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) win.addRow(n, /*cached=*/true);
  win.showActive();
  results::ResultList* list = win.w->activeList();

  test::clickAt(list->viewport(), win.rowCentre(0));
  ASSERT_TRUE(test::waitFor([&] { return win.w->statusText() == win.path("a.txt"); }));

  // A right click selects row b and opens the row menu; Escape closes it.
  test::clickAt(list->viewport(), win.rowCentre(1), 3);
  ASSERT_TRUE(test::waitFor([&] { return win.w->PopupMenu1->isVisible(); }));
  test::pressKey(QStringLiteral("Escape"));
  ASSERT_TRUE(test::waitFor([&] { return !win.w->PopupMenu1->isVisible(); }));
  test::settle(500);
  EXPECT_EQ(list->selectedIndex(), 1);
  // The file commands still name the document the preview shows.
  EXPECT_EQ(win.w->statusText().toStdString(), win.path("a.txt").toStdString());

  // The keyboard selects and previews: arrow keys and Enter.
  test::pressKey(QStringLiteral("Down"));
  EXPECT_TRUE(test::waitFor([&] { return win.w->statusText() == win.path("c.txt"); }));
  test::pressKey(QStringLiteral("Up"));
  EXPECT_TRUE(test::waitFor([&] { return win.w->statusText() == win.path("b.txt"); }));
}
