// The keyword and folder boxes under real input: what the user types stays as
// typed, and only a pick from the folder box's drop-down list empties the
// active result list.
#include "app/twgmain.h"
#include "desktop/desktop_session.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "results/resultlist.h"
#include "search/resultrow.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using namespace zen;

namespace {

// Types `text` one character at a time, as key presses that carry the character.
void type(QWidget* w, const QString& text) {
  for (const QChar c : text) QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

struct Window {
  test::ScratchProgram program;
  platform::FakeUiServices ui;
  platform::FakeShell shell;
  std::unique_ptr<app::Twgmain> w;
  Window() {
    w = std::make_unique<app::Twgmain>(app::Services{&ui, &shell, /*listenForHandoff=*/false});
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
  }
  void addRow() {
    results::ResultRow row;
    row.fileName = "a.txt";
    row.folder = "/nowhere/";
    w->activeList()->addRow(row);
  }
  int rows() const { return w->activeList()->count(); }
};

}  // namespace

TEST(DesktopBoxes, TypedTextIsNeverCompletedFromTheHistory) {
  Window win;
  win.w->sbox->addItem(QStringLiteral("東京(都"));
  win.w->fbox->addItem(QStringLiteral("/srv/docs/longer"));

  win.w->sbox->setEditText(QString());
  win.w->fbox->setEditText(QString());
  win.w->sbox->lineEdit()->setFocus();
  type(win.w->sbox->lineEdit(), QStringLiteral("東京"));
  EXPECT_EQ(win.w->sbox->currentText().toStdString(), "東京");

  win.w->fbox->lineEdit()->setFocus();
  type(win.w->fbox->lineEdit(), QStringLiteral("/srv/docs/lo"));
  EXPECT_EQ(win.w->fbox->currentText().toStdString(), "/srv/docs/lo");
}

TEST(DesktopBoxes, OnlyAPickFromTheDropDownEmptiesTheList) {
  Window win;
  QComboBox* fbox = win.w->fbox;
  fbox->addItems({QStringLiteral("/srv/one"), QStringLiteral("/srv/two"), QStringLiteral("/srv/three")});
  win.addRow();

  // Enter in the box on a text equal to a history entry, then leaving the box.
  fbox->lineEdit()->setFocus();
  fbox->setEditText(QString());
  type(fbox->lineEdit(), QStringLiteral("/srv/two"));
  test::pressKey(QStringLiteral("Return"));
  test::settle(200);
  test::pressKey(QStringLiteral("Tab"));
  test::settle(200);
  EXPECT_EQ(win.rows(), 1);

  // A wheel turn over the box.
  const QPoint middle = fbox->rect().center();
  test::clickAt(fbox, middle, 5);
  test::settle(200);
  test::clickAt(fbox, middle, 4);
  test::settle(200);
  EXPECT_EQ(win.rows(), 1);

  // A pick from the drop-down list, with the mouse.
  test::clickAt(fbox, QPoint(fbox->width() - 6, fbox->height() / 2));
  ASSERT_TRUE(test::waitFor([&] { return fbox->view()->isVisible(); }));
  test::settle(300);
  QAbstractItemView* view = fbox->view();
  test::clickAt(view->viewport(), view->visualRect(view->model()->index(2, 0)).center());
  ASSERT_TRUE(test::waitFor([&] { return win.rows() == 0; }));
  EXPECT_EQ(fbox->currentText().toStdString(), "/srv/three");
  EXPECT_EQ(fbox->toolTip().toStdString(), "/srv/three");
}
