// The batch conversion's output-folder dialog as the window manager shows it:
// centred on the screen, and its folder tree still under the user's click.
#include "actions/toutfolder.h"
#include "desktop/desktop_session.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"
#include "support/fakes.h"

#include <gtest/gtest.h>
#include <QFileSystemModel>
#include <QScreen>
#include <QTest>
#include <QTreeView>

using namespace zen;

TEST(DesktopOutFolder, OpensCentredAndTakesClicksOnlyOnceItsTreeIsListed) {
  platform::FakeUiServices ui;
  results::ResultList list(nullptr);
  auto* dialog = new actions::Toutfolder([&] { return &list; }, ui, nullptr);
  QPointer<actions::Toutfolder> guard(dialog);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
  test::settle(300);  // the window manager has placed it
  const QPoint screenCentre = dialog->screen()->availableGeometry().center();
  const QPoint centre = dialog->frameGeometry().center();
  EXPECT_LE((centre - screenCentre).manhattanLength(), 40)
      << centre.x() << "," << centre.y() << " vs " << screenCentre.x() << "," << screenCentre.y();

  // The tree takes clicks once the folders down to the selected one are
  // listed and sorted; from then on a listed folder keeps its place.
  QTreeView* tree = dialog->ShellTreeView1;
  ASSERT_TRUE(test::waitFor([&] { return tree->isEnabled(); }, 10000));
  const QModelIndex selected = tree->currentIndex();
  ASSERT_TRUE(selected.isValid());
  const QModelIndex parent = selected.parent();
  QStringList order;
  for (int r = 0; r < tree->model()->rowCount(parent); ++r)
    order << tree->model()->index(r, 0, parent).data().toString();
  test::settle(2500);
  QStringList later;
  for (int r = 0; r < tree->model()->rowCount(parent); ++r)
    later << tree->model()->index(r, 0, parent).data().toString();
  EXPECT_EQ(order, later);
  delete guard.data();
}
