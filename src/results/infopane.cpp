#include "results/infopane.h"

#include "extract/cache.h"
#include "extract/pdflib.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/pump.h"
#include "platform/uiservices.h"
#include "search/resultrow.h"

#include <QHeaderView>
#include <QTabBar>
#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

namespace zen::results {
namespace fs = std::filesystem;

namespace {

QString sjisText(const std::string& sjis) { return platform::fromSjis(sjis); }
QString utf8Text(const char* utf8) { return QString::fromUtf8(utf8); }
QString utf8Text(const std::string& utf8) { return QString::fromStdString(utf8); }

QFont listFont(const QStringList& families) {
  QFont font;
  font.setFamilies(families);
  font.setPixelSize(12);
  // Every attribute set here, so that the pane's own font leaves the lists alone.
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  return font;
}

}  // namespace

// ---- Summary properties -----------------------------------------------------

void GetWordProperty(const fs::path& document, Twordproperty& record, platform::UiServices& ui, ValueList* titleList) {
  WordPropertyRead read = readWordProperty(document);
  const std::string message = wordPropertyMessage(read);
  if (!message.empty()) ui.message(QString::fromStdString(message));
  if (read.outcome != WordPropertyRead::Outcome::Ok) return;
  record = std::move(read.record);
  if (titleList) {
    titleList->setValue(utf8Text(infotext::kTitle), sjisText(record.title));
    titleList->setToolTip(sjisText(record.title));
  }
}

// ---- Display texts ----------------------------------------------------------

std::string FileTimeToText(platform::FileTime time) {
  // Values with the top bit set are no file times; the platform refuses to
  // convert them, and so do we.
  if (time == 0 || time > 0x7FFFFFFFFFFFFFFFull) return {};
  const platform::DateFields f = platform::decodeDate(platform::FileTimeToDate(time));
  char text[64];
  if (f.hour == 0 && f.minute == 0 && f.second == 0 && f.millisecond == 0)
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", f.year, f.month, f.day);
  else
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute, f.second);
  return text;
}

std::string EditTimeText(std::uint64_t edittime) {
  const long double minutes = static_cast<long double>(static_cast<std::int64_t>(edittime)) / 10000000.0L / 60.0L;
  char text[64];
  std::snprintf(text, sizeof text, "%.15Lg", minutes);
  return std::string(text) + "分";
}

// ---- Widgets ----------------------------------------------------------------

ValueList::ValueList(const QString& nameTitle, const QString& valueTitle, int nameWidth, int valueWidth,
                     const QFont& font, QWidget* parent)
    : QTableWidget(0, 2, parent) {
  setHorizontalHeaderLabels({nameTitle, valueTitle});
  verticalHeader()->setVisible(false);
  verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
  setColumnWidth(0, nameWidth);
  setColumnWidth(1, valueWidth);
  horizontalHeader()->setStretchLastSection(true);
  setFont(font);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setWordWrap(false);
}

void ValueList::setValue(const QString& name, const QString& value) {
  if (const int found = indexOf(name); found >= 0) {
    item(found, 1)->setText(value);
    return;
  }
  const int r = rowCount();
  insertRow(r);
  auto* key = new QTableWidgetItem(name);
  key->setFlags(key->flags() & ~Qt::ItemIsEditable);
  setItem(r, 0, key);
  setItem(r, 1, new QTableWidgetItem(value));
}

int ValueList::indexOf(const QString& name) const {
  for (int r = 0; r < rowCount(); ++r)
    if (this->name(r) == name) return r;
  return -1;
}

QString ValueList::value(const QString& name) const {
  const int r = indexOf(name);
  return r >= 0 && item(r, 1) ? item(r, 1)->text() : QString();
}

QString ValueList::name(int row) const {
  const QTableWidgetItem* key = item(row, 0);
  return key ? key->text() : QString();
}

InfoPane::InfoPane(platform::UiServices& ui, QWidget* parent) : QTabWidget(parent), ui_(ui) {
  setObjectName(QStringLiteral("PageControl2"));
  ValueListEditor1 = new ValueList(QStringLiteral("情報"), QStringLiteral("値"), 65, 103,
                                   listFont({QStringLiteral("MS UI Gothic"), QStringLiteral("IPAPGothic")}), this);
  ValueListEditor1->setObjectName(QStringLiteral("ValueListEditor1"));
  ValueListEditor2 = new ValueList(QStringLiteral("文字種"), QStringLiteral("数"), 100, 68,
                                   listFont({QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")}), this);
  ValueListEditor2->setObjectName(QStringLiteral("ValueListEditor2"));
  ValueListEditor2->setFocusPolicy(Qt::ClickFocus);  // the Tab key passes it by
  addTab(ValueListEditor1, utf8Text(infotext::kDocPage));
  addTab(ValueListEditor2, utf8Text(infotext::kCharPage));
}

void InfoPane::setTabFont(const QFont& font, const QColor& color) {
  tabBar()->setFont(font);
  QPalette palette = tabBar()->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  tabBar()->setPalette(palette);
}

void InfoPane::fill(const std::string& fullPath, const ResultRow& row, const fs::path& cacheFile) {
  const unsigned generation = ++fillGeneration_;
  ValueListEditor1->clearValues();
  ValueListEditor2->clearValues();
  const ResultRow kept = row;  // the list may change while events run
  platform::pump();
  if (generation != fillGeneration_) return;  // a newer selection filled the pane meanwhile

  const auto dot = fullPath.rfind('.');
  const std::string ext = dot == std::string::npos ? std::string() : fullPath.substr(dot);
  if (ext == ".doc")
    fillWord(fs::path(fullPath));
  else if (ext == ".pdf")
    fillPdf(fs::path(fullPath));
  else
    fillOther(kept);
  fillCharCounts(cacheFile);
}

void InfoPane::fillWord(const fs::path& document) {
  Twordproperty w;
  GetWordProperty(document, w, ui_, ValueListEditor1);
  const QString values[] = {sjisText(w.title),
                            sjisText(w.subject),
                            sjisText(w.author),
                            sjisText(w.keywords),
                            sjisText(w.comments),
                            sjisText(w.template_),
                            sjisText(w.lastauthor),
                            sjisText(w.revnumber),
                            utf8Text(EditTimeText(w.edittime)),
                            utf8Text(FileTimeToText(w.lastprinted)),
                            utf8Text(FileTimeToText(w.createtime)),
                            utf8Text(FileTimeToText(w.lastsavetime)),
                            QString::number(w.pagecount),
                            QString::number(w.wordcount),
                            QString::number(w.charcount),
                            QString::number(w.security)};
  for (std::size_t i = 0; i < std::size(values); ++i)
    ValueListEditor1->setValue(utf8Text(infotext::kWordRows[i]), values[i]);
  ValueListEditor1->setToolTip(sjisText(w.title));
}

void InfoPane::fillPdf(const fs::path& document) {
  const extract::PdfInfo info = extract::pdfInfo(document).value_or(extract::PdfInfo{});
  const std::string* values[] = {&info.title,   &info.subject,  &info.author,  &info.keywords,
                                 &info.creator, &info.producer, &info.created, &info.modified};
  for (std::size_t i = 0; i < std::size(values); ++i)
    ValueListEditor1->setValue(utf8Text(infotext::kPdfRows[i]), utf8Text(*values[i]));
}

void InfoPane::fillOther(const ResultRow& row) {
  const std::string* values[] = {&row.fileName, &row.size, &row.date};
  for (std::size_t i = 0; i < std::size(values); ++i)
    ValueListEditor1->setValue(utf8Text(infotext::kOtherRows[i]), utf8Text(*values[i]));
}

void InfoPane::fillCharCounts(const fs::path& cacheFile) {
  Tcharcount c;
  c = CountCharKinds(extract::readCacheText(cacheFile));
  const std::int32_t values[] = {c.zenall, c.zenupper, c.zenlower, c.zennum,   c.zensym, c.zenkana, c.zenother(),
                                 c.hanall, c.hannum,   c.hanupper, c.hanlower, c.hansym, c.hankana, c.hanother()};
  for (std::size_t i = 0; i < std::size(values); ++i)
    ValueListEditor2->setValue(utf8Text(infotext::kCharRows[i]), QString::number(values[i]));
}

}  // namespace zen::results
