// The About box and the Help command.
#include "dialogs/help.h"
#include "dialogs/taboutbox.h"
#include "dialogs/texts.h"
#include "platform/shell.h"
#include "platform/uiservices.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QDesktopServices>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <cstdlib>
#include <filesystem>

using zen::dialogs::TAboutBox;
using zen::platform::FakeShell;
using zen::platform::FakeUiServices;

TEST(AboutBox, ShowsNameVersionAndLink) {
  FakeShell shell;
  TAboutBox box(shell);
  EXPECT_EQ(box.windowTitle(), "バージョン情報");
  EXPECT_EQ(box.ProductName->text(), "Zenbrix");
  EXPECT_TRUE(box.ProductName->font().bold());
  EXPECT_EQ(box.Version->text(), "バージョン番号：Ver. 0.971β");
  EXPECT_EQ(box.URLLabel1->text(), zen::dialogs::texts::kHomePage);
  EXPECT_TRUE(box.URLLabel1->text().startsWith("https://"));
  EXPECT_EQ(box.plButton1->text(), "OK");
  EXPECT_EQ(box.ProgramIcon->pixmap().size(), QSize(32, 32));
  EXPECT_EQ(box.URLLabel1->cursor().shape(), Qt::PointingHandCursor);
}

TEST(AboutBox, LinkOpensThePageOnceAndOkClosesTheBox) {
  FakeShell shell;
  // Closing deletes the box; the QPointer turns null then, which the last check reads.
  QPointer<TAboutBox> box = new TAboutBox(shell);
  box->show();
  // The link is blue at rest and turns red while pressed.
  EXPECT_EQ(box->URLLabel1->palette().color(QPalette::WindowText), QColor(0, 0, 255));
  QTest::mousePress(box->URLLabel1, Qt::LeftButton);
  EXPECT_EQ(box->URLLabel1->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_TRUE(shell.addresses.isEmpty()) << "the page opens on release";
  QTest::mouseRelease(box->URLLabel1, Qt::LeftButton);
  EXPECT_EQ(shell.addresses, QStringList{zen::dialogs::texts::kHomePage});
  EXPECT_TRUE(shell.opened.isEmpty()) << "an address, not a file";

  // A press that is dragged off the label before release opens nothing.
  QTest::mousePress(box->URLLabel1, Qt::LeftButton);
  // Released at (-5, -5), outside the label, so the press counts as dragged off and the address
  // count stays at 1.
  QTest::mouseRelease(box->URLLabel1, Qt::LeftButton, {}, QPoint(-5, -5));
  EXPECT_EQ(shell.addresses.size(), 1);

  box->plButton1->click();
  // A deleteLater runs only when deferred deletes are delivered; this delivers them without an
  // event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(box.isNull()) << "closing destroys the box";
}

// What the desktop receives from the real shell: the address as a web address.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void take(const QUrl& url) { urls << url; }
};

TEST(AboutBox, TheDesktopGetsTheProjectsWebAddress) {
  UrlCatcher catcher;
  // These handlers send QDesktopServices::openUrl to catcher.take instead of the desktop; the file
  // handler catches an address that was opened as a local file.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "take");
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "take");
  zen::platform::QtShell shell;
  TAboutBox box(shell);
  box.URLLabel1Click();
  // A javascript: address must reach neither handler, so exactly one URL is expected below.
  shell.openAddress(QStringLiteral("javascript:alert(1)"));  // not a web address: ignored
  // The handlers are removed before the asserts, so a failing assert leaves no redirection in
  // place for later tests.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0].scheme(), "https");
  EXPECT_EQ(catcher.urls[0].toString(), zen::dialogs::texts::kHomePage);
}

TEST(Help, OpensThePageBesideTheProgramOrSaysItIsMissing) {
  zen::test::ScratchProgram program;
  FakeShell shell;
  FakeUiServices ui;
  zen::dialogs::openHelp(shell, ui);
  EXPECT_EQ(ui.messages, QStringList{"ﾍﾙﾌﾟﾌｧｲﾙが見つかりません"});
  EXPECT_TRUE(shell.opened.isEmpty());

  // A folder at the page's path must still give the missing-page message, so the count rises to 2.
  std::filesystem::create_directory(program.file(".htm"));  // a folder is no page
  zen::dialogs::openHelp(shell, ui);
  EXPECT_EQ(ui.messages.size(), 2);
  // The folder is removed so that writeFile can create a real page at that path.
  std::filesystem::remove(program.file(".htm"));

  zen::test::writeFile(program.file(".htm"), "<html></html>");
  zen::dialogs::openHelp(shell, ui);
  // A real file is opened through the shell and adds no message.
  EXPECT_EQ(shell.opened, QStringList{QString::fromStdString(program.file(".htm").string())});
  EXPECT_EQ(ui.messages.size(), 2);
}

TEST(Help, TheBuildShipsThePageBesideTheProgram) {
  // Without ZEN_BIN_DIR the page cannot be located, so the test stops here.
  const char* bin = std::getenv("ZEN_BIN_DIR");
  ASSERT_NE(bin, nullptr);
  const std::string page = zen::test::readFile(std::filesystem::path(bin) / "zenbrix.htm");
  // The shipped page must declare UTF-8 and contain Japanese text.
  EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(page.find("検索"), std::string::npos);
}

#include "test_about_help.moc"
