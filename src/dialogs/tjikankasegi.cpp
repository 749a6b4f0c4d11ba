#include "dialogs/tjikankasegi.h"

#include "dialogs/dialogutil.h"
#include "dialogs/fontdialog.h"
#include "dialogs/texts.h"
#include "extract/filetypes.h"
#include "extract/reuse.h"
#include "platform/filetime.h"
#include "platform/pump.h"
#include "platform/registry.h"
#include "platform/uiservices.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>

namespace zen::dialogs {

namespace {

static_assert(extract::kFileTypeCount == app::kFileTypeCount);

bool xdocRegistered() { return platform::IsProgIdRegistered(platform::kXdocProgId); }

QString fromUtf8(const std::string& s) { return QString::fromStdString(s); }

void showFontOn(QPushButton* button, const app::FontSpec& spec) {
  button->setFont(fontFromSpec(spec));
  QPalette p = button->palette();
  p.setColor(QPalette::ButtonText, colorFromSpec(spec.color));
  button->setPalette(p);
}

QGroupBox* group(const QString& title, QLayout* content) {
  auto* box = new QGroupBox(title);
  box->setLayout(content);
  return box;
}

}  // namespace

Tjikankasegi::Tjikankasegi(OptionsTarget target, QWidget* parent)
    : QDialog(parent), target_(std::move(target)), FolderDlg1(*target_.ui, this) {
  Q_ASSERT(target_.options && target_.walk && target_.ui);
  setWindowTitle(texts::kOptionsCaption);
  setModal(false);
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
  if (!target_.fonts) {
    ownFonts_ = std::make_unique<QtFontChooser>();
    target_.fonts = ownFonts_.get();
  }

  PageControl1 = new QTabWidget(this);
  PageControl1->addTab(buildBasicPage(), texts::kPageBasic);
  PageControl1->addTab(buildViewPage(), texts::kPageView);
  PageControl1->addTab(buildFilesPage(), texts::kPageFiles);

  BitBtn1 = new QPushButton(texts::kOk, this);
  BitBtn2 = new QPushButton(texts::kCancel, this);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(PageControl1);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The dialog's own walker only deletes cache files: every file, subfolders
  // included, no date filter.
  FindFile1.IsFindSub = true;
  FindFile1.CheckTimeIs = search::TimeCheck::tmNone;
  FindFile1.OnFind = [this](const std::string& name, const std::string& folder, const platform::DirEntry&, bool&) {
    FindFile1Find(name, folder);
  };
  FindFile1.OnPump = [] { platform::pump(); };

  FormCreate();
  adjustSize();
  centreOnScreen(this);
}

Tjikankasegi::~Tjikankasegi() = default;

QWidget* Tjikankasegi::buildBasicPage() {
  auto* page = new QWidget;

  casesense = new QCheckBox(texts::kCasesense);
  zenhansense = new QCheckBox(texts::kZenhansense);
  subfind = new QCheckBox(texts::kSubfind);
  // Form defaults, held until the dialog is first shown.
  casesense->setChecked(true);
  zenhansense->setChecked(true);
  auto* mode = new QVBoxLayout;
  mode->addWidget(casesense);
  mode->addWidget(zenhansense);
  mode->addWidget(subfind);

  Button2 = new QPushButton(texts::kClearFolders);
  Button1 = new QPushButton(texts::kClearKeywords);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
  auto* history = new QVBoxLayout;
  history->addWidget(Button2);
  history->addWidget(Button1);

  regtypeAwk = new QRadioButton(texts::kAwkStyle);
  regtypePerl = new QRadioButton(texts::kPerlStyle);
  regtypeAwk->setChecked(true);
  auto* regtype = new QButtonGroup(page);
  regtype->addButton(regtypeAwk, 0);
  regtype->addButton(regtypePerl, 1);
  auto* regex = new QVBoxLayout;
  regex->addWidget(regtypeAwk);
  regex->addWidget(regtypePerl);

  Button3 = new QPushButton(texts::kDeleteAll);
  connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
  reusetext = new QCheckBox(texts::kReusetext);
  auto* cache = new QVBoxLayout;
  cache->addWidget(Button3);
  cache->addWidget(reusetext);

  EllipsisEdit1 = new QLineEdit;
  EllipsisEdit1Button = new QToolButton;
  EllipsisEdit1Button->setText(QStringLiteral("..."));
  connect(EllipsisEdit1Button, &QToolButton::clicked, this, [this] { EllipsisEdit1EllipsisClick(); });
  kidoujiopen = new QCheckBox(texts::kOpenAtStart);
  kidoujiopen->setEnabled(false);
  auto* folderRow = new QHBoxLayout;
  folderRow->setSpacing(0);
  folderRow->addWidget(EllipsisEdit1);
  folderRow->addWidget(EllipsisEdit1Button);
  auto* start = new QVBoxLayout;
  start->addLayout(folderRow);
  start->addWidget(kidoujiopen);

  // Choices only: a typed text could match no item and hand the walk a
  // comparison it does not know.
  timetype = new QComboBox;
  timetype->addItems({texts::kTimeCreate, texts::kTimeLastWrite, texts::kTimeLastAccess});
  startdate = new QDateEdit;
  startdate->setCalendarPopup(true);
  startdate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
  startdate->setDate(QDate(1970, 1, 1));
  beforeafter = new QComboBox;
  beforeafter->addItems({texts::kNoDateFilter, texts::kOlder, texts::kNewer});
  auto* date = new QHBoxLayout;
  date->addWidget(timetype);
  date->addWidget(new QLabel(texts::kGa));
  date->addWidget(startdate);
  date->addWidget(beforeafter);
  date->addWidget(new QLabel(texts::kNoFile));
  date->addStretch();

  XDOC = new QLabel;
  XDOC->setTextFormat(Qt::PlainText);
  auto* xdoc = new QVBoxLayout;
  xdoc->addWidget(XDOC);

  auto* grid = new QGridLayout(page);
  grid->addWidget(group(texts::kGroupMode, mode), 0, 0);
  grid->addWidget(group(texts::kGroupHistory, history), 0, 1);
  grid->addWidget(group(texts::kGroupRegex, regex), 1, 0);
  grid->addWidget(group(texts::kGroupCache, cache), 1, 1);
  grid->addWidget(group(texts::kGroupStartFolder, start), 2, 0, 1, 2);
  grid->addWidget(group(texts::kGroupFileDate, date), 3, 0, 1, 2);
  grid->addWidget(group(texts::kGroupXdoc, xdoc), 4, 0, 1, 2);
  grid->setRowStretch(5, 1);
  return page;
}

QWidget* Tjikankasegi::buildViewPage() {
  auto* page = new QWidget;

  filesfont = new QPushButton(texts::kFontKeyword);
  MakatiButton1 = new QPushButton(texts::kFontPreview);
  MakatiButton2 = new QPushButton(texts::kFontInfo);
  connect(filesfont, &QPushButton::clicked, this, [this] { filesfontClick(); });
  connect(MakatiButton1, &QPushButton::clicked, this, [this] { MakatiButton1Click(); });
  connect(MakatiButton2, &QPushButton::clicked, this, [this] { MakatiButton2Click(); });
  auto* fonts = new QVBoxLayout;
  fonts->addWidget(filesfont);
  fonts->addWidget(MakatiButton1);
  fonts->addWidget(MakatiButton2);

  // No bounds: zero or less is a valid limit (every document is over it).
  previewsize = new QSpinBox;
  previewsize->setRange(INT_MIN, INT_MAX);
  previewsize->setValue(10000);
  previewsize->setMinimumWidth(100);
  auto* size = new QHBoxLayout;
  size->addWidget(previewsize);
  size->addWidget(new QLabel(texts::kKB));
  size->addStretch();

  hitfirstonly = new QCheckBox(texts::kHitFirstOnly);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(group(texts::kGroupFont, fonts));
  layout->addWidget(group(texts::kGroupPreviewSize, size));
  layout->addWidget(hitfirstonly);
  layout->addStretch();
  return page;
}

QWidget* Tjikankasegi::buildFilesPage() {
  auto* page = new QWidget;
  kensakuext = new QListWidget;
  for (const extract::FileType& type : extract::kFileTypes) {
    auto* item = new QListWidgetItem(QString::fromUtf8(type.label), kensakuext);
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
  }
  kensakuext->setMinimumHeight(260);
  Noext = new QCheckBox(texts::kNoext);
  auto* types = new QVBoxLayout;
  types->addWidget(kensakuext);
  types->addWidget(Noext);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(group(texts::kGroupFileTypes, types));
  return page;
}

void Tjikankasegi::FormCreate() {
  // Told once at start-up; not updated afterwards.
  const bool installed = xdocRegistered();
  XDOC->setText(installed ? texts::kXdocInstalled : texts::kXdocMissing);
  QPalette p = XDOC->palette();
  p.setColor(QPalette::WindowText, installed ? QColor(255, 0, 0) : QColor(128, 128, 128));
  XDOC->setPalette(p);
}

void Tjikankasegi::showEvent(QShowEvent* event) {
  // A window restored by the system is no new showing; the edits stay.
  if (!event->spontaneous()) FormShow();
  QDialog::showEvent(event);
}

void Tjikankasegi::FormShow() {
  const app::Options& o = *target_.options;
  const search::TFindFile& walk = *target_.walk;

  subfind->setChecked(walk.IsFindSub);
  const platform::DateFields d = platform::decodeDate(walk.CheckedTime);
  startdate->setDate(QDate(d.year, d.month, d.day));
  EllipsisEdit1->setText(fromUtf8(o.Shokifol));
  timetype->setCurrentIndex(static_cast<int>(walk.CheckTimeKind));
  beforeafter->setCurrentIndex(static_cast<int>(walk.CheckTimeIs));

  Noext->setChecked(o.noexty);
  previewsize->setValue(o.previewsize);
  casesense->setChecked(o.Casesense);
  zenhansense->setChecked(o.Zenhansense);
  hitfirstonly->setChecked(o.Histfirstonly);
  reusetext->setChecked(o.Reusetext);

  for (int n = 0; n < kensakuext->count(); ++n) {
    Qt::CheckState state = o.ext[static_cast<size_t>(n)] ? Qt::Checked : Qt::Unchecked;
    // These types are read only by the document text control.
    if (n >= static_cast<int>(extract::kFirstControlOnlyType) && !xdocRegistered()) state = Qt::PartiallyChecked;
    kensakuext->item(n)->setCheckState(state);
  }

  showFontOn(MakatiButton1, o.Memofont);
  showFontOn(MakatiButton2, o.Memokeyfont);
  showFontOn(filesfont, o.sboxfont);

  (o.Regtype ? regtypePerl : regtypeAwk)->setChecked(true);
}

void Tjikankasegi::BitBtn1Click() {
  app::Options& o = *target_.options;
  search::TFindFile& walk = *target_.walk;

  walk.CheckTimeIs = static_cast<search::TimeCheck>(beforeafter->currentIndex());
  walk.CheckTimeKind = static_cast<search::TimeKind>(timetype->currentIndex());
  const QDate day = startdate->date();
  walk.CheckedTime =
      platform::encodeDate(day.year(), day.month(), day.day(), kPickerHour, kPickerMinute, kPickerSecond);

  walk.IsFindSub = subfind->isChecked();
  o.Recurse = walk.IsFindSub;
  if (target_.subfolyes) target_.subfolyes->setChecked(walk.IsFindSub);

  o.previewsize = previewsize->value();
  o.Shokifol = EllipsisEdit1->text().toStdString();
  o.Casesense = casesense->isChecked();
  o.Zenhansense = zenhansense->isChecked();
  o.noexty = Noext->isChecked();
  o.Histfirstonly = hitfirstonly->isChecked();
  o.Reusetext = reusetext->isChecked();
  o.Regtype = regtypePerl->isChecked();
  // A grey entry counts as off.
  for (int n = 0; n < kensakuext->count(); ++n)
    o.ext[static_cast<size_t>(n)] = kensakuext->item(n)->checkState() == Qt::Checked;

  hide();
}

void Tjikankasegi::BitBtn2Click() { hide(); }

void Tjikankasegi::Button1Click() {
  if (!target_.sbox) return;
  target_.sbox->clear();
  target_.sbox->clearEditText();
}

void Tjikankasegi::Button2Click() {
  if (!target_.fbox) return;
  target_.fbox->clear();
  target_.fbox->clearEditText();
}

void Tjikankasegi::Button3Click() {
  // "Delete all" never follows a cache folder that is a symbolic link to
  // somewhere else.
  std::error_code ec;
  if (std::filesystem::is_symlink(target_.cacheFolder, ec)) {
    if (target_.ui)
      target_.ui->message(QString::fromStdString(target_.cacheFolder.string()) +
                          QStringLiteral(" はシンボリックリンクです。削除しません。"));
    return;
  }
  // The record of which texts are still their documents' goes first, so no
  // search reuses a text while the walk deletes it.
  extract::forgetReuseRecord(target_.cacheFolder);
  // The walk lets pending clicks through; a second press meanwhile would
  // start a second walk inside the first.
  Button3->setEnabled(false);
  FindFile1.FolderName = target_.cacheFolder.string();
  FindFile1.Execute();
  Button3->setEnabled(true);
}

void Tjikankasegi::FindFile1Find(const std::string& name, const std::string& folder) {
  std::error_code ec;  // a file in use stays; nothing is reported
  std::filesystem::remove(std::filesystem::path(folder) / name, ec);
}

void Tjikankasegi::EllipsisEdit1EllipsisClick() {
  const QString current = EllipsisEdit1->text();
  std::error_code ec;
  const bool exists = !current.isEmpty() && std::filesystem::is_directory(current.toStdString(), ec);
  if (FolderDlg1.Execute(FolderUse::StartFolder, exists ? current : QString()))
    EllipsisEdit1->setText(FolderDlg1.FolderName);
}

void Tjikankasegi::chooseFont(app::FontSpec& spec, QPushButton* button) {
  const auto chosen = target_.fonts->choose(spec, button->text(), this);
  if (!chosen) return;
  spec = *chosen;
  if (target_.applyFonts) target_.applyFonts();
  showFontOn(button, spec);
}

void Tjikankasegi::filesfontClick() { chooseFont(target_.options->sboxfont, filesfont); }
void Tjikankasegi::MakatiButton1Click() { chooseFont(target_.options->Memofont, MakatiButton1); }
void Tjikankasegi::MakatiButton2Click() { chooseFont(target_.options->Memokeyfont, MakatiButton2); }

}  // namespace zen::dialogs
