// What the title bars and the standard dialogs of a Japanese session show:
// the captions exactly as the program sets them, and Qt's own dialogs in
// Japanese.
#include "app/twgmain.h"
#include "desktop/desktop_session.h"
#include "dialogs/tjikankasegi.h"
#include "platform/handoff.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace zen;

namespace {

// findChildren searches all descendants by default, so buttons nested in the dialog's layouts are
// included too.
QStringList buttonTexts(QWidget* dialog) {
  QStringList out;
  for (auto* b : dialog->findChildren<QPushButton*>()) out << b->text();
  return out;
}

// Label texts from all descendants, used to catch English captions that Qt's file dialog would
// show untranslated.
QStringList labelTexts(QWidget* dialog) {
  QStringList out;
  for (auto* l : dialog->findChildren<QLabel*>()) out << l->text();
  return out;
}

}  // namespace

TEST(DesktopCaptions, TitleBarsReadExactlyTheCaptions) {
  test::ScratchProgram program;
  platform::QtUiServices ui;
  platform::FakeShell shell;
  app::Twgmain w(app::Services{&ui, &shell, /*listenForHandoff=*/false});
  ui.setParent(&w);
  w.show();
  // xWindowTitle reads what the X server holds, so each window must be exposed before its title is
  // read.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(test::xWindowTitle(&w).toStdString(), "Zenbrix");

  w.Option1->trigger();
  // The options dialog is opened through its action, as the menu does, and is waited for before
  // its title is read.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.jikankasegi.data()));
  EXPECT_EQ(test::xWindowTitle(w.jikankasegi).toStdString(), "ｵﾌﾟｼｮﾝ");
  w.jikankasegi->close();

  // The confirmation box and the message box, read while they are shown.
  QString confirmTitle, messageTitle;
  // confirm and message block in their own modal loop, so the title is read from a zero-delay
  // timer that fires inside that loop. It waits until a modal box is visible, reads its X title
  // and closes it, which lets the blocking call return.
  auto readAndClose = [](QString& title) {
    QTimer::singleShot(0, [&title] {
      test::waitFor([] { return QApplication::activeModalWidget() && QApplication::activeModalWidget()->isVisible(); });
      QWidget* box = QApplication::activeModalWidget();
      (void)QTest::qWaitForWindowExposed(box);
      title = test::xWindowTitle(box);
      box->close();
    });
  };
  // Each reader is queued just before its call, so it catches the box that this call opens.
  readAndClose(confirmTitle);
  ui.confirm(QStringLiteral("本当に?"));
  readAndClose(messageTitle);
  ui.message(QStringLiteral("検索語を指定してください"));
  // The confirmation carries its own caption, and the plain message carries the program name.
  EXPECT_EQ(confirmTitle.toStdString(), "確認");
  EXPECT_EQ(messageTitle.toStdString(), "Zenbrix");
}

TEST(DesktopCaptions, StandardDialogsSpeakJapanese) {
  // The buttons Qt names itself.
  QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Zenbrix"), QStringLiteral("x"),
                  QMessageBox::Ok | QMessageBox::Cancel);
  // A Japanese session translates the button texts Qt supplies; Cancel is read as one example.
  EXPECT_EQ(box.button(QMessageBox::Cancel)->text().toStdString(), "キャンセル");

  // The file dialogs as the program's save and folder choosers show them.
  QFileDialog save(nullptr, QString(), QDir::tempPath());
  // The Qt widget dialog is forced so its buttons and labels are QWidgets that findChildren can
  // read.
  save.setOption(QFileDialog::DontUseNativeDialog);
  save.setAcceptMode(QFileDialog::AcceptSave);
  save.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&save));
  const QStringList saveButtons = buttonTexts(&save);
  const QStringList saveLabels = labelTexts(&save);
  // The joined texts go into the failure message, so a failure shows every button that was found.
  EXPECT_TRUE(saveButtons.contains(QStringLiteral("キャンセル"))) << saveButtons.join('|').toStdString();
  EXPECT_FALSE(saveButtons.contains(QStringLiteral("Cancel"))) << saveButtons.join('|').toStdString();
  // Qt's English labels must be absent, which shows the file dialog's translation is loaded as
  // well.
  EXPECT_FALSE(saveLabels.contains(QStringLiteral("Look in:"))) << saveLabels.join('|').toStdString();
  EXPECT_FALSE(saveLabels.contains(QStringLiteral("File &name:"))) << saveLabels.join('|').toStdString();
}

TEST(DesktopCaptions, MenusCarryPicturesAndTheSubfolderButtonShowsItsState) {
  test::ScratchProgram program;
  platform::FakeUiServices ui;
  platform::FakeShell shell;
  app::Twgmain w(app::Services{&ui, &shell, /*listenForHandoff=*/false});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QStringList bare;
  // Every item of the five menus except separators must carry an icon; bare items are gathered by
  // text so that a failure names them.
  for (QMenu* menu : {w.File1, w.Show1, w.L1, w.Help1, w.PopupMenu1})
    for (QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      if (item->icon().isNull()) bare << item->text();
    }
  EXPECT_TRUE(bare.isEmpty()) << bare.join('|').toStdString();
  // hasThemeIcon fails when no icon theme is found, which would also explain any bare menu items
  // above.
  EXPECT_TRUE(QIcon::hasThemeIcon(QStringLiteral("edit-copy"))) << "the icon theme is in use";

  // The subfolder button: another picture than the folder button, and its
  // pressed state plainly different on screen.
  EXPECT_NE(w.subfolyes->icon().pixmap(16).toImage(), w.plButton2->icon().pixmap(16).toImage());
  // grab renders the button after each state change, giving two images of the same size to compare
  // pixel by pixel.
  w.subfolyes->setChecked(false);
  const QImage up = w.subfolyes->grab().toImage();
  w.subfolyes->setChecked(true);
  const QImage down = w.subfolyes->grab().toImage();
  int changed = 0;
  for (int y = 0; y < up.height(); ++y)
    for (int x = 0; x < up.width(); ++x)
      if (std::abs(qGray(up.pixel(x, y)) - qGray(down.pixel(x, y))) > 40) ++changed;
  // A pixel counts as changed when its grey level moves by more than 40 of 255, and more than a
  // third of the pixels must change: for a 24×24 grab, over 192 of its 576 pixels.
  EXPECT_GT(changed, up.width() * up.height() / 3) << changed;
}

TEST(DesktopCaptions, ASecondStartBringsTheWindowForward) {
  test::ScratchProgram program;
  platform::FakeUiServices ui;
  platform::FakeShell shell;
  app::Twgmain w(app::Services{&ui, &shell, /*listenForHandoff=*/false});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // Minimized, with another window active, the main window is neither shown nor focused when the
  // bring-forward request arrives.
  w.showMinimized();
  QWidget other;
  other.resize(300, 200);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  // The bring-forward kind is delivered with an empty payload.
  w.handleCopyData({platform::kBringForwardKind, {}});
  // Activation goes through the window manager, so it is waited for rather than checked at once.
  EXPECT_TRUE(test::waitFor([&] { return QApplication::activeWindow() == &w; }));
  EXPECT_FALSE(w.isMinimized());
}
