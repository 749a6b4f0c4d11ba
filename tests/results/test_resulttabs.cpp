// The result tabs and their lists: set-up, closing tabs, the column fit, the
// striped rows, and the signals the main window wires.
#include "results/resulttabs.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace zen::results {
namespace {

// Each excerpt is the tag plus the index, so rows "r0", "r1"… are told apart by their excerpt; the
// flush at the end commits the batch, so rowCount() and the views see the rows at once instead of
// waiting for the batch timer.
void addRows(ResultList* list, int n, const std::string& tag = "r") {
  for (int i = 0; i < n; ++i) {
    ResultRow row;
    row.excerpt = test::sjis(tag + std::to_string(i));
    row.fileName = "a.doc";
    row.folder = "/d/";
    list->addRow(std::move(row));
  }
  list->resultModel()->flush();
}

// Runs pending deferred deletions and then the event loop, so the QPointer checks after a close
// see whether the closed lists have really been destroyed.
void processDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Resizing before show makes the first layout, and with it the column fit, use this size; the
// processEvents after exposure lets the resize and paint events settle before the test measures
// anything.
void showAndWait(QWidget& widget, int width, int height) {
  widget.resize(width, height);
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
  QCoreApplication::processEvents();
}

TEST(ResultTabs, FirstAndCreatedListsAreSetUpAlike) {
  ResultTabs tabs;
  ASSERT_EQ(tabs.count(), 1);
  EXPECT_EQ(tabs.tabText(0), QString::fromUtf8("検索結果"));
  ResultList* first = tabs.firstList();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->objectName(), "Listview1");
  EXPECT_EQ(first->toolTip(), QString::fromUtf8("ﾌｧｲﾙのリストが表示されます"));

  ResultList* created = tabs.CreateTab();
  ASSERT_EQ(tabs.count(), 2);
  EXPECT_EQ(tabs.tabText(1), "1");
  EXPECT_EQ(tabs.list(1), created);
  EXPECT_TRUE(created->toolTip().isEmpty());
  EXPECT_EQ(tabs.activeList(), first);  // the caller makes the new tab active

  // Both the first list and a created one must get the same seven captions and starting widths,
  // 400 for the text column and 120 for the file name.
  const char* captions[] = {"ﾃｷｽﾄ", "ﾌｧｲﾙ", "ｻｲｽﾞ", "更新", "順序", "行", "ﾌﾙﾊﾟｽ"};
  const int widths[] = {400, 120, 50, 50, 50, 50, 50};
  for (ResultList* list : {first, created}) {
    EXPECT_FALSE(list->isHeaderHidden());
    EXPECT_FALSE(list->rootIsDecorated());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    ASSERT_EQ(list->header()->count(), 7);
    for (int column = 0; column < 7; ++column) {
      EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(), QString::fromUtf8(captions[column]));
      EXPECT_EQ(list->columnWidth(column), widths[column]) << column;
    }
  }

  // Each list keeps its own rows; the active one is looked up anew.
  addRows(first, 2);
  // activeList() is asked again after the tab switch, so these five rows go to the created list
  // and the first keeps its two.
  tabs.setCurrentIndex(1);
  addRows(tabs.activeList(), 5);
  EXPECT_EQ(first->count(), 2);
  EXPECT_EQ(created->count(), 5);
}

TEST(ResultTabs, CloseCommandsDoNothingWithOneTab) {
  ResultTabs tabs;
  addRows(tabs.firstList(), 3);
  QPointer<ResultList> first = tabs.firstList();
  // With a single tab both close commands return without touching the tab or its rows.
  tabs.closeActiveTab();
  tabs.closeAllTabs();
  processDeletes();
  ASSERT_EQ(tabs.count(), 1);
  ASSERT_TRUE(first);
  EXPECT_EQ(tabs.firstList(), first);
  EXPECT_EQ(first->count(), 3);  // not emptied either
}

TEST(ResultTabs, CloseRemovesTheActiveTab) {
  ResultTabs tabs;
  QPointer<ResultList> first = tabs.firstList();
  QPointer<ResultList> second = tabs.CreateTab();
  QPointer<ResultList> third = tabs.CreateTab();
  // Of three tabs the middle one is active, so closing it leaves first and third, and the test
  // expects the third to become active.
  tabs.setCurrentIndex(1);
  tabs.closeActiveTab();
  processDeletes();
  EXPECT_EQ(tabs.count(), 2);
  EXPECT_FALSE(second);
  EXPECT_EQ(tabs.activeList(), third.data());  // a neighbour becomes active

  // The first tab goes too when it is the active one; the next becomes first.
  addRows(third, 4);
  // Now the first tab is active and is closed; the third list then answers firstList(), which is
  // what the column fit follows.
  tabs.setCurrentIndex(0);
  tabs.closeActiveTab();
  processDeletes();
  EXPECT_FALSE(first);
  ASSERT_EQ(tabs.count(), 1);
  EXPECT_EQ(tabs.firstList(), third.data());
  EXPECT_EQ(tabs.activeList(), third.data());

  tabs.closeActiveTab();  // the last tab stays
  EXPECT_EQ(tabs.count(), 1);
}

// Rows in the first and second lists and the third tab active: closing all must destroy the
// created lists, empty the first one in both its count and its model, and restore its caption.
TEST(ResultTabs, CloseAllLeavesOnlyTheFirstTabEmptied) {
  ResultTabs tabs;
  QPointer<ResultList> first = tabs.firstList();
  addRows(first, 3);
  QPointer<ResultList> second = tabs.CreateTab();
  QPointer<ResultList> third = tabs.CreateTab();
  addRows(second, 2);
  tabs.setCurrentIndex(2);
  tabs.closeAllTabs();
  processDeletes();
  ASSERT_EQ(tabs.count(), 1);
  EXPECT_FALSE(second);
  EXPECT_FALSE(third);
  ASSERT_TRUE(first);
  EXPECT_EQ(tabs.activeList(), first.data());
  EXPECT_EQ(first->count(), 0);
  EXPECT_EQ(first->model()->rowCount(), 0);
  EXPECT_EQ(tabs.tabText(0), QString::fromUtf8("検索結果"));
}

// Only the first tab's list is fitted: column 0 gets viewport width minus columns 1 to 3. With
// widths 120, 50 and 50 a viewport of 780 would give 780 − 220 = 560; after column 1 becomes 200
// it is viewport − 300.
TEST(ResultTabs, ColumnFitGivesTheFirstListsTextColumnTheRestOfItsWidth) {
  ResultTabs tabs;
  ResultList* created = tabs.CreateTab();
  showAndWait(tabs, 800, 300);
  ResultList* first = tabs.firstList();
  // Client width less the file, size and date columns; 4 to 6 are not counted.
  EXPECT_EQ(first->columnWidth(0), first->viewport()->width() - (120 + 50 + 50));
  EXPECT_GT(first->columnWidth(0), 0);
  EXPECT_EQ(created->columnWidth(0), 400);  // other tabs keep their widths

  first->setColumnWidth(1, 200);
  tabs.resize(700, 300);
  QCoreApplication::processEvents();
  EXPECT_EQ(first->columnWidth(0), first->viewport()->width() - (200 + 50 + 50));

  // At 150 pixels the viewport is narrower than the 300 of columns 1 to 3, so the fit clamps
  // column 0 to 0 rather than a negative width.
  tabs.resize(150, 300);  // narrower than the three columns
  QCoreApplication::processEvents();
  EXPECT_EQ(first->columnWidth(0), 0);
}

// The second list inherits the fit once it is first: 220 is 120 + 50 + 50 from its untouched
// starting widths.
TEST(ResultTabs, ColumnFitFollowsTheFirstTabAfterItWasClosed) {
  ResultTabs tabs;
  ResultList* second = tabs.CreateTab();
  tabs.closeActiveTab();  // closes the first tab, which is active
  showAndWait(tabs, 640, 300);
  ASSERT_EQ(tabs.firstList(), second);
  EXPECT_EQ(second->columnWidth(0), second->viewport()->width() - 220);
}

// The colour at a row's vertical centre, x pixels left of the viewport's
// right edge, as the list paints it.
QColor pixelOfRow(ResultList& list, const QImage& image, int row, int fromRight) {
  const QRect rect = list.visualRect(list.model()->index(row, 0));
  // The point is taken in viewport coordinates and mapped to the list, because grab() images the
  // whole list including its frame and header.
  const QPoint inViewport(list.viewport()->width() - fromRight, rect.center().y());
  return image.pixelColor(list.viewport()->mapTo(&list, inViewport));
}

TEST(ResultList, EvenRowsAreStripedToTheRightEdge) {
  IconIndex icons;
  ResultList list(&icons);
  addRows(&list, 5);
  // The columns add up to 400 + 120 + 5 × 50 = 770, so at 1000 pixels there is empty space past
  // the last column where the stripe must still show.
  showAndWait(list, 1000, 300);         // wider than the columns (770)
  list.setCurrentIndex(QModelIndex());  // no focus tint on row 0
  const QImage image = list.grab().toImage();
  const QColor plain = list.viewport()->palette().color(QPalette::Base);
  // Without distinct colours the even and odd rows could not be told apart in the image.
  ASSERT_NE(plain, ResultList::kStripe);
  for (int row = 0; row < 5; ++row) {
    // Rows 0, 2 and 4 carry kStripe, odd rows the palette's base colour.
    const QColor expected = row % 2 == 0 ? ResultList::kStripe : plain;
    EXPECT_EQ(pixelOfRow(list, image, row, 3), expected) << "row " << row;           // past the last column
    EXPECT_EQ(pixelOfRow(list, image, row, 1000 - 600), expected) << "row " << row;  // inside column 0
  }
  // Below the last row nothing is striped.
  const int below = list.visualRect(list.model()->index(4, 0)).bottom() + 10;
  EXPECT_EQ(image.pixelColor(list.viewport()->mapTo(&list, QPoint(500, below))), plain);
}

// At 300 pixels the 770 of columns overflow, so the list can scroll sideways; after scrolling
// fully right the stripe must still reach both visible edges of row 0.
TEST(ResultList, StripeCoversTheVisibleWidthWhenScrolledSideways) {
  IconIndex icons;
  ResultList list(&icons);
  addRows(&list, 2);
  showAndWait(list, 300, 200);
  list.setCurrentIndex(QModelIndex());
  list.horizontalScrollBar()->setValue(list.horizontalScrollBar()->maximum());
  QCoreApplication::processEvents();
  ASSERT_GT(list.horizontalScrollBar()->value(), 0);
  const QImage image = list.grab().toImage();
  EXPECT_EQ(pixelOfRow(list, image, 0, 2), ResultList::kStripe);
  EXPECT_EQ(pixelOfRow(list, image, 0, list.viewport()->width() - 2), ResultList::kStripe);
  EXPECT_NE(pixelOfRow(list, image, 1, 2), ResultList::kStripe);
}

TEST(ResultTabs, ClickAndFocusReportTheListAndItsSelectedRow) {
  ResultTabs tabs;
  ResultList* created = tabs.CreateTab();
  tabs.setCurrentIndex(1);
  addRows(created, 3);
  showAndWait(tabs, 800, 300);
  // The spy is made after setup, so only signals from the click and the focus event below are
  // counted.
  QSignalSpy selected(&tabs, &ResultTabs::rowSelected);

  EXPECT_EQ(created->selectedIndex(), -1);
  EXPECT_EQ(created->selectedRow(), nullptr);
  const QRect rect = created->visualRect(created->model()->index(1, 0));
  // A click may emit rowSelected more than once, hence the check for at least one and the use of
  // the last emission.
  QTest::mouseClick(created->viewport(), Qt::LeftButton, {}, rect.center());
  EXPECT_EQ(created->selectedIndex(), 1);
  ASSERT_NE(created->selectedRow(), nullptr);
  // addRows gave row 1 the excerpt "r1".
  EXPECT_EQ(created->selectedRow()->excerpt, "r1");
  ASSERT_GE(selected.count(), 1);
  EXPECT_EQ(selected.last()[0].value<ResultList*>(), created);

  selected.clear();
  // A focus-in on the first list, which is not the active tab, must emit exactly once and name
  // that list.
  QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(tabs.firstList(), &focusIn);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].value<ResultList*>(), tabs.firstList());
}

TEST(ResultTabs, EveryListShowsTheMenuItIsGiven) {
  ResultTabs tabs;
  QMenu menu;
  menu.addAction(QString::fromUtf8("閉じる"));
  tabs.setPopupMenu(&menu);
  // This list is made after setPopupMenu, yet the test expects it to use the menu as well.
  ResultList* created = tabs.CreateTab();  // made after the menu was set
  tabs.setCurrentIndex(1);
  showAndWait(tabs, 640, 300);
  QSignalSpy requested(&tabs, &ResultTabs::popupRequested);

  const QPoint local(20, 20);
  QContextMenuEvent event(QContextMenuEvent::Mouse, local, created->viewport()->mapToGlobal(local));
  // The context-menu event goes to the viewport, where the list receives it; popupRequested must
  // carry the list it came from.
  QCoreApplication::sendEvent(created->viewport(), &event);
  ASSERT_EQ(requested.count(), 1);
  EXPECT_EQ(requested[0][0].value<ResultList*>(), created);
  EXPECT_TRUE(menu.isVisible());
  menu.hide();

  // A list without a menu shows none and still reports the request.
  tabs.setPopupMenu(nullptr);
  QCoreApplication::sendEvent(created->viewport(), &event);
  EXPECT_EQ(requested.count(), 2);
  EXPECT_FALSE(menu.isVisible());
}

}  // namespace
}  // namespace zen::results
