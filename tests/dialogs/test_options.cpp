// The options dialog: filling from memory, confirming, cancelling, the
// housekeeping buttons, the start-up folder and the font buttons.
#include "dialogs/fontdialog.h"
#include "dialogs/tjikankasegi.h"
#include "platform/filetime.h"
#include "platform/registry.h"
#include "platform/uiservices.h"
#include "support/fakes.h"
#include "support/testutil.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <memory>

namespace fs = std::filesystem;
using zen::app::FontSpec;
using zen::app::Options;
using zen::dialogs::OptionsTarget;
using zen::dialogs::Tjikankasegi;
using zen::search::TimeCheck;
using zen::search::TimeKind;

namespace {

// Records each current font and sample text it is asked with and returns next, where an empty
// optional acts as a cancelled font dialog.
class FakeFontChooser : public zen::dialogs::FontChooser {
 public:
  std::optional<FontSpec> next;
  std::vector<std::pair<FontSpec, QString>> asked;
  std::optional<FontSpec> choose(const FontSpec& current, const QString& sample, QWidget*) override {
    asked.emplace_back(current, sample);
    return next;
  }
};

// A recording chooser that also keeps the initial folder it was given.
class RecordingUi : public zen::platform::FakeUiServices {
 public:
  QStringList initialFolders;
  std::optional<QString> chooseFolder(const QString& title, const QString& initial, QWidget* owner) override {
    initialFolders << initial;
    return FakeUiServices::chooseFolder(title, initial, owner);
  }
};

// Owns every object the options dialog edits: the options, the search walk, the keyword and folder
// boxes, the subfolder tool button, the UI services, the font chooser and a count of font
// re-applies.
class OptionsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sbox.setEditable(true);
    fbox.setEditable(true);
    // Made checkable so that its checked state can follow IsFindSub after OK.
    subfolyes.setCheckable(true);
    // A known start folder, so tests can see it copied into the edit on showing and kept until OK.
    options.Shokifol = "/home/user/Documents";
  }
  // The control is registered or not before the dialog is made, as at start-up.
  Tjikankasegi& make(bool xdoc) {
    if (xdoc) program.registerProgId(zen::platform::kXdocProgId);
    OptionsTarget t;
    t.options = &options;
    t.walk = &walk;
    t.sbox = &sbox;
    t.fbox = &fbox;
    t.subfolyes = &subfolyes;
    // This is the folder the delete-all test fills and empties.
    t.cacheFolder = program.dir() / "Tempfol";
    t.ui = &ui;
    t.fonts = &fonts;
    // Counts each time the dialog asks for fonts to be applied, so tests can see which font
    // choices took effect.
    t.applyFonts = [this] { ++fontsApplied; };
    // dialog is declared last, so it is destroyed before the objects it points to.
    dialog = std::make_unique<Tjikankasegi>(std::move(t));
    return *dialog;
  }
  // Check state of extension entry n in the file-type list.
  Qt::CheckState entry(int n) const { return dialog->kensakuext->item(n)->checkState(); }

  zen::test::ScratchProgram program;
  Options options;
  zen::search::TFindFile walk;
  QComboBox sbox, fbox;
  QToolButton subfolyes;
  RecordingUi ui;
  FakeFontChooser fonts;
  int fontsApplied = 0;
  std::unique_ptr<Tjikankasegi> dialog;
};

// Builds a DateValue from calendar fields; CheckedTime results are compared with EXPECT_DOUBLE_EQ.
zen::platform::DateValue at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) {
  return zen::platform::encodeDate(y, m, d, hh, mm, ss);
}

}  // namespace

// Checks the fixed layout: three tabs, a 42-entry type list, combo boxes that cannot be typed in,
// and a window that stays on top, is not modal and starts hidden.
TEST_F(OptionsDialogTest, PagesAndCaptions) {
  Tjikankasegi& dlg = make(true);
  EXPECT_EQ(dlg.windowTitle(), "ｵﾌﾟｼｮﾝ");
  ASSERT_EQ(dlg.PageControl1->count(), 3);
  EXPECT_EQ(dlg.PageControl1->tabText(0), "基本設定");
  EXPECT_EQ(dlg.PageControl1->tabText(1), "表示");
  EXPECT_EQ(dlg.PageControl1->tabText(2), "対象ﾌｧｲﾙ");
  EXPECT_EQ(dlg.Button2->text(), "検索ﾌｫﾙﾀﾞﾞ");
  EXPECT_EQ(dlg.BitBtn2->text(), "ｷｬﾝｾﾙ");
  EXPECT_EQ(dlg.reusetext->text(), "変更のない文書は前回の抽出テキストを使う");
  // Button3 is the button that empties the cache, so sharing its parent places reusetext in the
  // cache group.
  EXPECT_EQ(dlg.reusetext->parentWidget(), dlg.Button3->parentWidget()) << "in the cache group";
  ASSERT_EQ(dlg.kensakuext->count(), 42);
  EXPECT_EQ(dlg.kensakuext->item(0)->text(), "MS　Word形式 (.doc)");
  EXPECT_EQ(dlg.kensakuext->item(41)->text(), "OutlookExpressMailエクスポート形式(eml)");
  EXPECT_FALSE(dlg.kidoujiopen->isEnabled());
  EXPECT_FALSE(dlg.timetype->isEditable());
  EXPECT_FALSE(dlg.beforeafter->isEditable());
  EXPECT_EQ(dlg.beforeafter->itemText(2), "より後");
  EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(dlg.isModal());
  EXPECT_FALSE(dlg.isVisible()) << "created hidden";
}

// With the id registered, the label is shown in red; the second dialog is built while `other` is
// alive, from a target that gives only options, walk and ui, and reports the control as missing.
TEST_F(OptionsDialogTest, XdocLabelTellsWhetherTheControlIsInstalled) {
  EXPECT_EQ(make(true).XDOC->text(), "XDOC2TXTインストール済");
  EXPECT_EQ(dialog->XDOC->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  zen::test::ScratchProgram other;  // no registry keys
  OptionsTarget t;
  t.options = &options;
  t.walk = &walk;
  t.ui = &ui;
  Tjikankasegi missing(t);
  EXPECT_EQ(missing.XDOC->text(), "XDOC2TXT未インストール");
}

// Every setting is changed from its default before the dialog is made; the dialog keeps its form
// values until show() copies memory into the controls.
TEST_F(OptionsDialogTest, ShowingFillsEveryControlFromMemory) {
  options.Casesense = false;
  options.Zenhansense = false;
  options.Regtype = true;
  options.Histfirstonly = true;
  options.noexty = true;
  options.Reusetext = true;
  options.previewsize = 123;
  options.ext[1] = false;
  options.ext[30] = false;
  options.sboxfont = {14, "DejaVu Sans", 0, 1};
  walk.IsFindSub = true;
  // tmOlder and tmLastAccess should appear as the matching entries of beforeafter and timetype,
  // and only the date part of CheckedTime reaches startdate.
  walk.CheckTimeIs = TimeCheck::tmOlder;
  walk.CheckTimeKind = TimeKind::tmLastAccess;
  walk.CheckedTime = at(2020, 5, 17, 8, 30);

  Tjikankasegi& dlg = make(true);
  EXPECT_TRUE(dlg.casesense->isChecked()) << "form defaults until the first showing";
  EXPECT_TRUE(dlg.zenhansense->isChecked());
  dlg.show();
  EXPECT_FALSE(dlg.casesense->isChecked());
  EXPECT_FALSE(dlg.zenhansense->isChecked());
  EXPECT_TRUE(dlg.subfind->isChecked());
  EXPECT_TRUE(dlg.regtypePerl->isChecked());
  EXPECT_TRUE(dlg.hitfirstonly->isChecked());
  EXPECT_TRUE(dlg.reusetext->isChecked());
  EXPECT_TRUE(dlg.Noext->isChecked());
  EXPECT_EQ(dlg.previewsize->value(), 123);
  EXPECT_EQ(dlg.EllipsisEdit1->text(), "/home/user/Documents");
  EXPECT_EQ(dlg.timetype->currentText(), "最終ｱｸｾｽ");
  EXPECT_EQ(dlg.beforeafter->currentText(), "より前");
  EXPECT_EQ(dlg.startdate->date(), QDate(2020, 5, 17));
  EXPECT_EQ(entry(0), Qt::Checked);
  EXPECT_EQ(entry(1), Qt::Unchecked);
  EXPECT_EQ(entry(30), Qt::Unchecked);
  EXPECT_EQ(entry(41), Qt::Checked);
  // filesfont is drawn in sboxfont: style 1 gives bold and size 14 gives 14 points; MakatiButton2
  // is expected red from its default font colour, which is not set here.
  EXPECT_TRUE(dlg.filesfont->font().bold()) << "the button shows its caption in the font it edits";
  EXPECT_EQ(dlg.filesfont->font().pointSize(), 14);
  EXPECT_EQ(dlg.MakatiButton2->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
}

// Showing and then pressing OK with no edits leaves Options equal, but the time of day is
// rewritten: 2021-02-03 08:00 comes back as 2021-02-03 11:44:19.
TEST_F(OptionsDialogTest, ConfirmingWithoutEditsKeepsEveryOptionAndFixesTheTimeOfDay) {
  options.Casesense = false;
  options.Regtype = true;
  options.previewsize = 77;
  options.ext[9] = false;
  options.Recurse = true;
  walk.IsFindSub = true;
  walk.CheckTimeIs = TimeCheck::tmNone;
  walk.CheckTimeKind = TimeKind::tmLastWrite;
  walk.CheckedTime = at(2021, 2, 3, 8, 0);
  const Options before = options;

  Tjikankasegi& dlg = make(true);
  dlg.show();
  dlg.BitBtn1->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(options, before);
  EXPECT_TRUE(walk.IsFindSub);
  EXPECT_TRUE(subfolyes.isChecked());
  EXPECT_EQ(walk.CheckTimeIs, TimeCheck::tmNone);
  EXPECT_EQ(walk.CheckTimeKind, TimeKind::tmLastWrite);
  EXPECT_DOUBLE_EQ(walk.CheckedTime, at(2021, 2, 3, 11, 44, 19));
}

// Edits to the controls stay in the controls until BitBtn1Click copies them all at once: timetype
// index 1 gives tmLastWrite, beforeafter index 2 gives tmNewer, and 2019-12-31 gets the time
// 11:44:19.
TEST_F(OptionsDialogTest, ConfirmingAppliesTheEditsInOneGo) {
  Tjikankasegi& dlg = make(true);
  dlg.show();
  dlg.casesense->setChecked(false);
  dlg.zenhansense->setChecked(false);
  dlg.subfind->setChecked(true);
  dlg.regtypePerl->setChecked(true);
  dlg.hitfirstonly->setChecked(true);
  dlg.reusetext->setChecked(true);
  dlg.Noext->setChecked(true);
  dlg.previewsize->setValue(-5);  // no bounds: taken as it is
  dlg.EllipsisEdit1->setText("/no/such/folder");
  dlg.timetype->setCurrentIndex(1);
  dlg.beforeafter->setCurrentIndex(2);
  dlg.startdate->setDate(QDate(2019, 12, 31));
  dlg.kensakuext->item(3)->setCheckState(Qt::Unchecked);
  EXPECT_TRUE(options.Casesense) << "nothing changes before OK";

  dlg.BitBtn1Click();
  EXPECT_FALSE(options.Casesense);
  EXPECT_FALSE(options.Zenhansense);
  EXPECT_TRUE(options.Regtype);
  EXPECT_TRUE(options.Histfirstonly);
  EXPECT_TRUE(options.Reusetext);
  EXPECT_TRUE(options.noexty);
  EXPECT_EQ(options.previewsize, -5);
  EXPECT_EQ(options.Shokifol, "/no/such/folder");
  // Only entry 3 was unticked, so only ext[3] turns false and its neighbour ext[4] stays true.
  EXPECT_FALSE(options.ext[3]);
  EXPECT_TRUE(options.ext[4]);
  EXPECT_TRUE(options.Recurse);
  EXPECT_TRUE(walk.IsFindSub);
  EXPECT_TRUE(subfolyes.isChecked()) << "the tool-bar toggle follows";
  EXPECT_EQ(walk.CheckTimeKind, TimeKind::tmLastWrite);
  EXPECT_EQ(walk.CheckTimeIs, TimeCheck::tmNewer);
  EXPECT_DOUBLE_EQ(walk.CheckedTime, at(2019, 12, 31, 11, 44, 19));

  // A second showing reloads the controls; unticking subfind then clears both IsFindSub and the
  // tool button, and a value of two billion is stored unclamped.
  dlg.show();
  dlg.subfind->setChecked(false);
  dlg.previewsize->setValue(2'000'000'000);
  dlg.BitBtn1Click();
  EXPECT_FALSE(walk.IsFindSub);
  EXPECT_FALSE(subfolyes.isChecked());
  EXPECT_EQ(options.previewsize, 2'000'000'000);
}

// Without the control, entries 0 to 4 show checked and entries 5 to 41 show partially checked,
// whatever options held; on OK only fully checked entries count, so ext is true for 0 to 4 and for
// the clicked entry 7.
TEST_F(OptionsDialogTest, WithoutTheControlTypesFromFiveOnShowGreyAndConfirmAsOff) {
  Tjikankasegi& dlg = make(false);
  dlg.show();
  for (int n = 0; n < 5; ++n) EXPECT_EQ(entry(n), Qt::Checked) << n;
  for (int n = 5; n < 42; ++n) EXPECT_EQ(entry(n), Qt::PartiallyChecked) << n;

  // A user's click on a grey entry ticks it.
  const QRect r = dlg.kensakuext->visualItemRect(dlg.kensakuext->item(7));
  dlg.PageControl1->setCurrentIndex(2);
  // The click lands 10 pixels in from the item's left edge, at the check box; the third tab is
  // made current first so the list is on screen.
  QTest::mouseClick(dlg.kensakuext->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
  EXPECT_EQ(entry(7), Qt::Checked);

  dlg.BitBtn1Click();
  for (int n = 0; n < 42; ++n) EXPECT_EQ(options.ext[static_cast<size_t>(n)], n < 5 || n == 7) << n;
}

// Cancel hides without copying anything back: options, CheckTimeIs (the walk's untouched value,
// expected as tmNewer) and CheckedTime are kept, while the controls hold their edits until the
// next show() reloads them.
TEST_F(OptionsDialogTest, CancelKeepsMemoryWhileTheBoxesKeepTheirEdits) {
  const Options before = options;
  const auto walkTime = walk.CheckedTime;
  Tjikankasegi& dlg = make(true);
  dlg.show();
  dlg.casesense->setChecked(false);
  dlg.beforeafter->setCurrentIndex(1);
  dlg.kensakuext->item(0)->setCheckState(Qt::Unchecked);
  dlg.BitBtn2->click();
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(options, before);
  EXPECT_EQ(walk.CheckTimeIs, TimeCheck::tmNewer);
  EXPECT_EQ(walk.CheckedTime, walkTime);
  EXPECT_FALSE(dlg.casesense->isChecked()) << "the edit stays until the next showing";

  dlg.show();
  EXPECT_TRUE(dlg.casesense->isChecked());
  EXPECT_EQ(entry(0), Qt::Checked);
  // The close box takes the same path as cancel: hidden, memory unchanged.
  dlg.close();  // the close box hides too
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(options, before);
}

// Button1 empties the keyword box's items and text at once, and Button2 the folder box's; the
// boxes are changed directly, so a later cancel cannot bring them back.
TEST_F(OptionsDialogTest, HistoryButtonsEmptyTheBoxesAtOnce) {
  sbox.addItems({"k1", "k2"});
  sbox.setEditText("typed");
  fbox.addItems({"/f1", "/f2"});
  fbox.setEditText("/f1;");
  Tjikankasegi& dlg = make(true);
  dlg.show();
  dlg.Button1->click();
  EXPECT_EQ(sbox.count(), 0);
  EXPECT_EQ(sbox.currentText(), "");
  EXPECT_EQ(fbox.count(), 2) << "the folder history is another button";
  dlg.Button2->click();
  dlg.BitBtn2Click();  // cancel does not bring them back
  EXPECT_EQ(fbox.count(), 0);
  EXPECT_EQ(fbox.currentText(), "");
  EXPECT_EQ(sbox.count(), 0);
}

// Button3 deletes every file under the cache folder, at any depth and with any name, but keeps the
// folders; a link to a file is removed as a link, and the file it points to survives.
TEST_F(OptionsDialogTest, DeleteAllRemovesCacheFilesButKeepsFolders) {
  const fs::path cache = program.dir() / "Tempfol";
  zen::test::writeFile(cache / "C__docs_a.txt", "x");
  zen::test::writeFile(cache / "report.doc", "copy of a document");
  zen::test::writeFile(cache / "README", "no extension");
  zen::test::writeFile(cache / ".zenbrix-reuse", "the record of reused texts");
  zen::test::writeFile(cache / "sub" / "deeper" / "b.txt", "y");
  zen::test::writeFile(program.dir() / "outside" / "keep.txt", "z");
  fs::create_directory_symlink(program.dir() / "outside", cache / "link");
  fs::create_symlink(program.dir() / "outside" / "keep.txt", cache / "filelink.txt");

  Tjikankasegi& dlg = make(true);
  dlg.Button3->click();
  EXPECT_TRUE(fs::is_directory(cache));
  EXPECT_TRUE(fs::is_directory(cache / "sub" / "deeper"));
  std::vector<std::string> left;
  // Only entries that are neither folders nor links count as leftovers; the streamed left.front()
  // is evaluated only when the check fails, and then the list is not empty.
  for (const auto& e : fs::recursive_directory_iterator(cache))
    if (!e.is_directory() && !e.is_symlink()) left.push_back(e.path().string());
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_FALSE(fs::exists(fs::symlink_status(cache / "filelink.txt")));
  EXPECT_TRUE(fs::exists(program.dir() / "outside" / "keep.txt")) << "files reached through links are not the cache's";
}

// The chooser opens on the edit's folder only when that folder exists, otherwise with an empty
// initial folder; a choice goes into the edit, and Shokifol changes only on OK.
TEST_F(OptionsDialogTest, StartFolderButtonOpensOnTheBoxFolderAndTakesTheChoice) {
  Tjikankasegi& dlg = make(true);
  dlg.show();
  const QString existing = QString::fromStdString(program.dir().string());
  dlg.EllipsisEdit1->setText(existing);
  ui.nextFolder = "/chosen";
  dlg.EllipsisEdit1Button->click();
  EXPECT_EQ(dlg.EllipsisEdit1->text(), "/chosen");
  EXPECT_EQ(options.Shokifol, "/home/user/Documents") << "taken only on OK";

  ui.nextFolder.reset();
  dlg.EllipsisEdit1EllipsisClick();  // "/chosen" does not exist: no initial folder
  EXPECT_EQ(dlg.EllipsisEdit1->text(), "/chosen") << "a cancelled chooser changes nothing";
  EXPECT_EQ(ui.initialFolders, (QStringList{existing, ""}));
  EXPECT_EQ(ui.folderTitles.value(0), "開くﾌｫﾙﾀﾞｰを選択してください");
  // The chooser belongs to the options dialog, so it opens above it.
  EXPECT_EQ(ui.folderOwners, (QList<QWidget*>{&dlg, &dlg}));
}

// Each font button opens the chooser on its current spec with a sample text, stores the result in
// its option at once, calls applyFonts and restyles itself: style 2 gives italic and colour
// 0x008000 gives (0, 128, 0).
TEST_F(OptionsDialogTest, FontButtonsChangeTheFontAtOnce) {
  Tjikankasegi& dlg = make(true);
  dlg.show();
  const FontSpec chosen{16, "DejaVu Serif", 0x008000, 2};
  fonts.next = chosen;
  dlg.MakatiButton1->click();
  ASSERT_EQ(fonts.asked.size(), 1u);
  EXPECT_EQ(fonts.asked[0].first, (FontSpec{9, "ＭＳ Ｐゴシック", 0, 0}));
  EXPECT_EQ(fonts.asked[0].second, "ﾌﾟﾚﾋﾞｭｰﾃｷｽﾄ");
  EXPECT_EQ(options.Memofont, chosen);
  EXPECT_EQ(fontsApplied, 1);
  EXPECT_TRUE(dlg.MakatiButton1->font().italic());
  EXPECT_EQ(dlg.MakatiButton1->palette().color(QPalette::ButtonText), QColor(0, 128, 0));

  dlg.filesfontClick();
  EXPECT_EQ(options.sboxfont, chosen);
  dlg.MakatiButton2Click();
  EXPECT_EQ(options.Memokeyfont, chosen);
  // Font changes were stored when they were chosen, so cancelling the dialog does not undo them.
  dlg.BitBtn2Click();  // cancelling the dialog keeps them
  EXPECT_EQ(options.Memokeyfont, chosen);

  fonts.next.reset();
  const Options before = options;
  dlg.filesfontClick();
  EXPECT_EQ(options, before) << "a cancelled font dialog changes nothing";
  // Three accepted choices give three applies; the cancelled fourth choice adds none.
  EXPECT_EQ(fontsApplied, 3);
}

// fontFromSpec sets size, face and the style flags; specFromFont gives back size, face and style &
// 15 and takes its colour from the second argument, so 0x7FFFFFF0 | kUnderline returns kUnderline
// alone.
TEST(FontConversions, FontsConvertBothWays) {
  struct Case {
    FontSpec spec;
    bool bold, italic, underline, strike;
  } cases[] = {
      {{9, "IPAGothic", 0, 0}, false, false, false, false},
      {{12, "ＭＳ Ｐゴシック", 255, zen::app::kItalic | zen::app::kStrikeOut}, false, true, false, true},
      {{20, "DejaVu Serif", 0, zen::app::kBold | zen::app::kItalic | zen::app::kUnderline | zen::app::kStrikeOut},
       true,
       true,
       true,
       true},
      {{10, "IPAGothic", 0, 0x7FFFFFF0 | zen::app::kUnderline}, false, false, true, false},
  };
  for (const Case& c : cases) {
    QFont f = zen::dialogs::fontFromSpec(c.spec);
    EXPECT_EQ(f.pointSize(), c.spec.size) << c.spec.face;
    EXPECT_EQ(f.family().toStdString(), c.spec.face);
    EXPECT_EQ(f.bold(), c.bold) << c.spec.style;
    EXPECT_EQ(f.italic(), c.italic) << c.spec.style;
    EXPECT_EQ(f.underline(), c.underline) << c.spec.style;
    EXPECT_EQ(f.strikeOut(), c.strike) << c.spec.style;

    FontSpec back = zen::dialogs::specFromFont(f, 0x123456);
    EXPECT_EQ(back, (FontSpec{c.spec.size, c.spec.face, 0x123456, c.spec.style & 15}));
  }
  // A font sized as 16 pixels is expected back as 12 points.
  QFont pixels("IPAGothic");
  pixels.setPixelSize(16);
  EXPECT_EQ(zen::dialogs::specFromFont(pixels, 0).size, 12) << "a pixel-sized font is kept in points";
}

// The style bits are 1 bold, 2 italic, 4 underline and 8 strike-out, and higher bits are ignored:
// 5 gives bold and underline, 16 gives none, 34 gives italic.
TEST(FontConversions, StyleBitsAndColours) {
  struct Case {
    int style;
    bool bold, italic, underline, strike;
  };
  for (const Case c : {Case{5, true, false, true, false}, Case{16, false, false, false, false},
                       Case{15, true, true, true, true}, Case{2 | 32, false, true, false, false}}) {
    const QFont f = zen::dialogs::fontFromSpec({12, "DejaVu Sans", 0, c.style});
    EXPECT_EQ(f.bold(), c.bold) << c.style;
    EXPECT_EQ(f.italic(), c.italic) << c.style;
    EXPECT_EQ(f.underline(), c.underline) << c.style;
    EXPECT_EQ(f.strikeOut(), c.strike) << c.style;
    EXPECT_EQ(f.pointSize(), 12);
  }
  // Spec colours keep red in the low byte: 255 gives (255, 0, 0), 0xFF0000 gives blue, and
  // QColor(0x12, 0x34, 0x56) gives 0x563412.
  EXPECT_EQ(zen::dialogs::colorFromSpec(255), QColor(255, 0, 0));
  EXPECT_EQ(zen::dialogs::colorFromSpec(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(zen::dialogs::specFromColor(QColor(0x12, 0x34, 0x56)), 0x563412);
  const FontSpec spec{11, "DejaVu Sans", 0x00FF00, 9};
  // Style 9 (bold and strike-out) and a green colour survive a round trip unchanged.
  EXPECT_EQ(zen::dialogs::specFromFont(zen::dialogs::fontFromSpec(spec), spec.color), spec);
}

// setSpec loads face, size, style and colour into the controls, and spec() reads them back; style
// 5 and colour 0x0000FF show as the matching style and colour entries, with the sample drawn in
// them.
TEST(FontDialog, KeepsFaceSizeStyleAndColour) {
  zen::dialogs::TFontDialog dialog;
  const FontSpec spec{13, "DejaVu Sans", 0x0000FF, 1 | 4};
  dialog.setSpec(spec);
  dialog.setSampleText("ﾌｧｲﾙ情報");
  EXPECT_EQ(dialog.spec(), spec);
  EXPECT_EQ(dialog.styleBox->currentText(), "太字");
  EXPECT_EQ(dialog.colorBox->currentText(), "赤");
  EXPECT_EQ(dialog.sample->text(), "ﾌｧｲﾙ情報");
  EXPECT_TRUE(dialog.sample->font().bold());
  EXPECT_EQ(dialog.sample->palette().color(QPalette::WindowText), QColor(255, 0, 0));

  // Settings from elsewhere come back unchanged: a face that is not installed,
  // bold on a face with one style only, a system colour, a size off the list.
  for (const FontSpec& other : {FontSpec{9, "ＭＳ Ｐゴシック", static_cast<int>(0x80000008u), 1 | 2 | 8},
                                FontSpec{7, "IPAGothic", 255, 1}, FontSpec{150, "DejaVu Serif", 0, 0}}) {
    // Values outside the dialog's own lists still come back exactly: a colour with the high bit
    // set, bold on a one-style face, and size 150.
    dialog.setSpec(other);
    EXPECT_EQ(dialog.spec(), other) << other.face;
  }

  // Text that is not a number keeps the last size, 150; style entry 3 together with strike-out
  // reads back as 1 | 2 | 8.
  dialog.sizeBox->setEditText("abc");  // no number: the last size stays
  dialog.styleBox->setCurrentIndex(3);
  dialog.strikeOut->setChecked(true);
  EXPECT_EQ(dialog.spec(), (FontSpec{150, "DejaVu Serif", 0, 1 | 2 | 8}));
}
