#include "dialogs/extfind.h"

#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/pump.h"
#include "platform/uiservices.h"
#include "results/infopane.h"
#include "results/resulttabs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zen::dialogs {

using search::CharClass;
using search::DateCompare;
using search::DateCondition;
using search::ExtendedSearch;
using search::FileSettings;
using search::TextCondition;
namespace extfindtext = search::extfindtext;

namespace {

constexpr const char* kTimeOfDay = "timeOfDay";

QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// The picker shows and edits the date; the time of day it holds stays the
// one it was given.
platform::DateValue pickerValue(const QDateTimeEdit* picker) {
  const QDate d = picker->date();
  const QTime t = picker->property(kTimeOfDay).toTime();
  return platform::encodeDate(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

TextCondition textCondition(const QCheckBox* box, const QLineEdit* edit) {
  return {box->isChecked(), platform::toSjis(edit->text())};
}

DateCondition dateCondition(const QCheckBox* box, const QDateTimeEdit* picker, const QComboBox* list) {
  const int index = list->currentIndex();
  const DateCompare compare = index < 0 || index > 2 ? DateCompare::None : static_cast<DateCompare>(index);
  return {box->isChecked(), pickerValue(picker), compare};
}

}  // namespace

QDateTime TExtfind::initialPickerValue() { return QDateTime(QDate(2004, 3, 9), QTime(6, 21, 20)); }

TExtfind::TExtfind(ExtfindHost host, QWidget* parent)
    : QDialog(parent), host_(std::move(host)), search_([this] {
        ExtendedSearch::Hooks hooks;
        hooks.conditions = [this] { return conditions(); };
        hooks.settings = [this] { return host_.settings ? host_.settings() : FileSettings{}; };
        hooks.stopRequested = [this] { return host_.stopRequest && *host_.stopRequest; };
        hooks.addRow = [this](results::ResultRow row, const std::string& fullPath, bool hit) {
          addRow(std::move(row), fullPath, hit);
        };
        hooks.pump = [this] {
          if (host_.pump)
            host_.pump();
          else
            platform::pump();
        };
        hooks.message = [this](const std::string& text) {
          if (host_.ui) host_.ui->message(QString::fromStdString(text));
        };
        // The information pane's "ﾀｲﾄﾙ" row and its hint name the last document read.
        hooks.showTitle = [this](const std::string& title) {
          if (!host_.titleList) return;
          host_.titleList->setValue(u(results::infotext::kTitle), platform::fromSjis(title));
          host_.titleList->setToolTip(platform::fromSjis(title));
        };
        return hooks;
      }()) {
  setObjectName(QStringLiteral("Extfind"));
  setWindowTitle(u(extfindtext::kCaption));
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  buildControls();
}

TExtfind::~TExtfind() = default;

void TExtfind::buildControls() {
  auto* top = new QVBoxLayout(this);

  GroupBox1 = new QGroupBox(u(extfindtext::kDocGroup), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  auto* docGrid = new QGridLayout(GroupBox1);
  int row = 0;
  auto check = [](QWidget* parent, const char* name, const char* caption) {
    auto* box = new QCheckBox(u(caption), parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
  };
  auto textLine = [&](QCheckBox*& box, QLineEdit*& edit, const char* boxName, const char* editName,
                      const char* caption) {
    box = check(GroupBox1, boxName, caption);
    edit = new QLineEdit(GroupBox1);
    edit->setObjectName(QString::fromLatin1(editName));
    docGrid->addWidget(box, row, 0);
    docGrid->addWidget(edit, row, 1, 1, 2);
    ++row;
  };
  auto dateLine = [&](QCheckBox*& box, QDateTimeEdit*& picker, QComboBox*& list, const char* boxName,
                      const char* pickerName, const char* listName, const char* caption) {
    box = check(GroupBox1, boxName, caption);
    picker = new QDateTimeEdit(initialPickerValue().date(), GroupBox1);
    picker->setProperty(kTimeOfDay, initialPickerValue().time());
    picker->setObjectName(QString::fromLatin1(pickerName));
    picker->setDisplayFormat(QLocale::system().dateFormat(QLocale::ShortFormat));
    picker->setCalendarPopup(true);
    list = new QComboBox(GroupBox1);
    list->setObjectName(QString::fromLatin1(listName));
    for (const char* entry : extfindtext::kCompare) list->addItem(u(entry));
    // What the list shows is what the condition tests: "以後" is picked.
    list->setCurrentIndex(0);
    docGrid->addWidget(box, row, 0);
    docGrid->addWidget(picker, row, 1);
    docGrid->addWidget(list, row, 2);
    ++row;
  };
  textLine(titley, titleedit, "titley", "titleedit", "ﾀｲﾄﾙ");
  textLine(authory, authoredit, "authory", "authoredit", "作成者");
  textLine(updatey, updateedit, "updatey", "updateedit", "更新者");
  dateLine(lastupdatey, lastupdatedit, updatetype, "lastupdatey", "lastupdatedit", "updatetype", "最終更新日");
  dateLine(lastcreatey, createedit, createtype, "lastcreatey", "createedit", "createtype", "作成日時");
  textLine(keywordy, keywordedit, "keywordy", "keywordedit", "ｷｰﾜｰﾄﾞ");
  textLine(commenty, commentedit, "commenty", "commentedit", "ｺﾒﾝﾄ");
  docGrid->setColumnStretch(1, 1);
  top->addWidget(GroupBox1);

  GroupBox2 = new QGroupBox(u(extfindtext::kCharGroup), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  auto* charGrid = new QGridLayout(GroupBox2);
  // Two-byte classes on the left, one-byte classes on the right.
  zens = check(GroupBox2, "zens", "全角数字");
  zeneo = check(GroupBox2, "zeneo", "全角英大文字");
  zenek = check(GroupBox2, "zenek", "全角英小文字");
  zenki = check(GroupBox2, "zenki", "全角記号");
  zenka = check(GroupBox2, "zenka", "全角カナ");
  hans = check(GroupBox2, "hans", "半角数字");
  haneo = check(GroupBox2, "haneo", "半角英大文字");
  hanek = check(GroupBox2, "hanek", "半角英小文字");
  hanki = check(GroupBox2, "hanki", "半角記号");
  hanka = check(GroupBox2, "hanka", "半角カナ");
  QCheckBox* const left[] = {zens, zeneo, zenek, zenki, zenka};
  QCheckBox* const right[] = {hans, haneo, hanek, hanki, hanka};
  for (int i = 0; i < 5; ++i) {
    charGrid->addWidget(left[i], i, 0);
    charGrid->addWidget(right[i], i, 1);
  }
  top->addWidget(GroupBox2);

  auto* buttons = new QHBoxLayout;
  BitBtn1 = new QPushButton(u(extfindtext::kSearch), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);  // Enter starts the search
  BitBtn2 = new QPushButton(u(extfindtext::kCancel), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setAutoDefault(false);
  BitBtn3 = new QPushButton(u(extfindtext::kDefaults), this);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  BitBtn3->setAutoDefault(false);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  buttons->addStretch(1);
  buttons->addWidget(BitBtn3);
  top->addLayout(buttons);
  top->setSizeConstraint(QLayout::SetFixedSize);

  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
}

ExtConditions TExtfind::conditions() const {
  ExtConditions c;
  c.title = textCondition(titley, titleedit);
  c.author = textCondition(authory, authoredit);
  c.lastauthor = textCondition(updatey, updateedit);
  c.keywords = textCondition(keywordy, keywordedit);
  c.comments = textCondition(commenty, commentedit);
  c.lastsave = dateCondition(lastupdatey, lastupdatedit, updatetype);
  c.create = dateCondition(lastcreatey, createedit, createtype);
  c.classBox(CharClass::zeneo) = zeneo->isChecked();
  c.classBox(CharClass::zenek) = zenek->isChecked();
  c.classBox(CharClass::zens) = zens->isChecked();
  c.classBox(CharClass::zenki) = zenki->isChecked();
  c.classBox(CharClass::zenka) = zenka->isChecked();
  c.classBox(CharClass::haneo) = haneo->isChecked();
  c.classBox(CharClass::hanek) = hanek->isChecked();
  c.classBox(CharClass::hans) = hans->isChecked();
  c.classBox(CharClass::hanki) = hanki->isChecked();
  c.classBox(CharClass::hanka) = hanka->isChecked();
  return c;
}

void TExtfind::BitBtn1Click() {
  if (search_.running()) return;
  if (host_.deferWhileSearching) {
    QPointer<TExtfind> self(this);
    if (host_.deferWhileSearching([self] {
          if (self && self->isVisible()) self->BitBtn1Click();
        }))
      return;
  }
  const QString folder = host_.folderText ? host_.folderText() : QString();
  if (folder.isEmpty()) {
    if (host_.ui) host_.ui->message(u(extfindtext::kNoFolder));
    return;
  }
  // A stop pressed during an earlier search does not stop this one.
  if (host_.stopRequest) *host_.stopRequest = false;
  if (host_.tabs)
    if (auto* list = host_.tabs->activeList()) list->clear();
  if (host_.window) host_.window->setWindowTitle(QStringLiteral("Zenbrix"));

  // An expression the engine rejects ends the run with its message; the
  // dialog then stays open with its conditions.
  const bool finished = platform::runGuarded([&] { search_.run(folder.toStdString()); });
  const std::string report = failureReport(search_.failures());
  if (!report.empty() && host_.ui) host_.ui->message(QString::fromStdString(report));
  if (stoppedByClose_ && host_.ui) host_.ui->message(u(extfindtext::kStopped));
  stoppedByClose_ = false;
  emit runFinished();
  if (finished && host_.clearPreview) host_.clearPreview();
  if (closeAfterRun_)
    deleteLater();  // closed while the run was under way, and out of sight since
  else if (finished)
    close();
}

void TExtfind::BitBtn3Click() {
  for (QCheckBox* box : findChildren<QCheckBox*>()) box->setChecked(false);
  for (QLineEdit* edit : {titleedit, authoredit, updateedit, keywordedit, commentedit}) edit->clear();
}

void TExtfind::stopRun() {
  if (search_.running()) search_.abort();
}

void TExtfind::closeWhileRunning() {
  // The run reads the controls for every document: the dialog goes out of
  // sight now and is freed when the walk has unwound.
  search_.abort();
  closeAfterRun_ = true;
  stoppedByClose_ = true;
  hide();
}

void TExtfind::closeEvent(QCloseEvent* event) {
  if (search_.running()) {
    closeWhileRunning();
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TExtfind::done(int result) {
  // The cancel button and Esc end here.
  if (search_.running()) {
    closeWhileRunning();
    return;
  }
  QDialog::done(result);
}

void TExtfind::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (centred_) return;
  centred_ = true;
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TExtfind::addRow(results::ResultRow row, const std::string& fullPath, bool hit) {
  if (!host_.tabs) return;
  // Rows go to whichever tab is active now, like those of the normal search.
  results::ResultList* list = host_.tabs->activeList();
  if (!list) return;
  results::IconIndex& icons = host_.tabs->ImageList2();
  icons.Addicon(fullPath);
  row.icon = icons.indexOf(row.fileName);
  list->addRow(std::move(row));
  if (hit && host_.window)
    host_.window->setWindowTitle(QStringLiteral("Zenbrix (ファイル検索結果") + QString::number(list->count()) +
                                 QStringLiteral("件)"));
}

}  // namespace zen::dialogs
