#include "results/infopane.h"

#include "cfb/cfb.h"
#include "cfb/summary.h"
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

// A summary set is a few hundred bytes; the format allows at most 256 KB.
constexpr std::uint64_t kMaxPropertySet = 256 * 1024;

std::uint32_t u16At(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}
std::uint32_t u32At(std::string_view s, std::size_t at) { return u16At(s, at) | u16At(s, at + 2) << 16; }

// Whether the summary section's own sizes stay inside the stream: its size
// within the stream, and its property index within its size. The parser
// would quietly clip a section that lies; the storage services refuse it.
bool sectionSizesHold(std::string_view set) {
  const std::uint64_t sets = u32At(set, 24);
  for (std::uint64_t i = 0; i < sets && 28 + 20 * i + 20 <= set.size(); ++i) {
    const std::size_t at = static_cast<std::size_t>(28 + 20 * i);
    if (set.substr(at, 16) != cfb::kSummaryFormatId) continue;
    const std::uint64_t section = u32At(set, at + 16);
    if (section + 8 > set.size()) return false;
    const std::uint64_t size = u32At(set, static_cast<std::size_t>(section));
    const std::uint64_t count = u32At(set, static_cast<std::size_t>(section + 4));
    return size <= set.size() - section && 8 + 8 * count <= size;
  }
  return false;
}

QString sjisText(const std::string& sjis) { return platform::fromSjis(sjis); }
QString utf8Text(const char* utf8) { return QString::fromUtf8(utf8); }
QString utf8Text(const std::string& utf8) { return QString::fromStdString(utf8); }

bool isLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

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

WordPropertyRead readWordProperty(const fs::path& document) {
  using Outcome = WordPropertyRead::Outcome;
  WordPropertyRead r;
  auto fail = [&r](Outcome outcome, std::uint32_t hresult) {
    r.outcome = outcome;
    r.hresult = hresult;
    return r;
  };

  std::error_code ec;
  const fs::file_status status = fs::status(document, ec);
  if (status.type() == fs::file_type::not_found) return fail(Outcome::FileNotFound, kStgFileNotFound);
  // Opened for exclusive reading: a folder, a file without read right and one
  // another program holds for writing all fail without a word.
  if (status.type() != fs::file_type::regular || platform::FileInUse(document))
    return fail(Outcome::Locked, kStgShareViolation);

  std::optional<cfb::CompoundFile> storage;
  try {
    storage.emplace(cfb::CompoundFile::open(document));
  } catch (const cfb::Error&) {
    return fail(Outcome::NotStorage, kStgFileAlreadyExists);
  }

  const std::size_t at = storage->find(cfb::kSummaryStreamName);
  if (at == cfb::CompoundFile::kNone || storage->entry(at).type != cfb::EntryType::Stream)
    return fail(Outcome::OpenFailed, kStgFileNotFound);
  std::string set;
  try {
    set = storage->read(at, kMaxPropertySet);
  } catch (const cfb::Error&) {
    return fail(Outcome::OpenFailed, kStgDocfileCorrupt);
  }
  cfb::SummaryInformation info;
  try {
    info = cfb::parseSummaryInformation(set);
  } catch (const cfb::Error&) {
    return fail(Outcome::OpenFailed, kStgInvalidHeader);
  }
  if (!sectionSizesHold(set)) return fail(Outcome::ReadFailed, kStgReadFault);

  const auto& p = info.byId;
  bool any = false;
  for (std::uint32_t id = 2; id <= 19; ++id) any = any || p[id].present;
  if (!any) return fail(Outcome::NoneExist, 0);

  // Strings count only in the one-byte string type; numbers and times are
  // taken whatever their type.
  auto text = [&p](std::uint32_t id) { return p[id].present && p[id].type == cfb::kVtLpstr ? p[id].text : std::string(); };
  auto low32 = [&p](std::uint32_t id) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[id].value)); };
  Twordproperty& w = r.record;
  w.title = text(2);
  w.subject = text(3);
  w.author = text(4);
  w.keywords = text(5);
  w.comments = text(6);
  w.template_ = text(7);
  w.lastauthor = text(8);
  w.revnumber = text(9);
  w.edittime = p[10].value;
  w.lastprinted = p[11].value;
  w.createtime = p[12].value;
  w.lastsavetime = p[13].value;
  w.pagecount = low32(14);
  w.wordcount = low32(15);
  w.charcount = low32(16);
  w.security = low32(19);
  return r;
}

std::string wordPropertyMessage(const WordPropertyRead& read) {
  using Outcome = WordPropertyRead::Outcome;
  auto withCode = [&read](const char* head) {
    char code[32];
    std::snprintf(code, sizeof code, "HResult = $%.8X", static_cast<unsigned>(read.hresult));
    return std::string(head) + "\r\n" + code;
  };
  switch (read.outcome) {
    case Outcome::FileNotFound:
      return infotext::kFileNotFound;
    case Outcome::NotStorage:
      return infotext::kNotStorage;
    case Outcome::OpenFailed:
      return withCode(infotext::kOpenFailed);
    case Outcome::ReadFailed:
      return withCode(infotext::kReadFailed);
    case Outcome::Ok:
    case Outcome::NoneExist:
    case Outcome::Locked:
      break;
  }
  return {};
}

void GetWordProperty(const fs::path& document, Twordproperty& record, platform::UiServices& ui,
                     ValueList* titleList) {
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

// ---- Character classes ------------------------------------------------------

Tcharcount CountCharKinds(std::string_view sjis) {
  // A forward walk pairs lead and trail bytes exactly as counting the run of
  // lead-range bytes before each position does: a run always starts on a
  // character, since the byte before it is no lead byte.
  Tcharcount c;
  const std::size_t n = sjis.size();
  std::size_t i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(sjis[i]);
    if (b <= 0x0D) {
      ++i;
      continue;
    }
    if (isLead(b)) {
      const unsigned code = b << 8 | (i + 1 < n ? static_cast<unsigned char>(sjis[i + 1]) : 0u);
      ++c.zenall;
      if (code >= 0x8140 && code <= 0x81FC) ++c.zensym;
      else if (code >= 0x824F && code <= 0x8258) ++c.zennum;
      else if (code >= 0x8260 && code <= 0x8279) ++c.zenupper;
      else if (code >= 0x8281 && code <= 0x829A) ++c.zenlower;
      else if (code >= 0x8340 && code <= 0x8396) ++c.zenkana;
      i += 2;
      continue;
    }
    ++c.hanall;
    if (b >= 0x30 && b <= 0x39) ++c.hannum;
    else if (b >= 0x41 && b <= 0x5A) ++c.hanupper;
    else if (b >= 0x61 && b <= 0x7A) ++c.hanlower;
    else if ((b >= 0x20 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) || (b >= 0x7B && b <= 0x7E))
      ++c.hansym;
    else if (b >= 0xA1 && b <= 0xDF) ++c.hankana;
    ++i;
  }
  return c;
}

void CountCharKinds(const fs::path& file, Tcharcount& counts) {
  const std::string failure = file.string() + " を読み込めません";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) throw Error(failure);
  std::ifstream in(file, std::ios::binary);
  if (!in) throw Error(failure);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error(failure);
  counts = CountCharKinds(bytes);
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
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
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
  const QString values[] = {
      sjisText(w.title),      sjisText(w.subject),   sjisText(w.author),
      sjisText(w.keywords),   sjisText(w.comments),  sjisText(w.template_),
      sjisText(w.lastauthor), sjisText(w.revnumber), utf8Text(EditTimeText(w.edittime)),
      utf8Text(FileTimeToText(w.lastprinted)),       utf8Text(FileTimeToText(w.createtime)),
      utf8Text(FileTimeToText(w.lastsavetime)),      QString::number(w.pagecount),
      QString::number(w.wordcount),                  QString::number(w.charcount),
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
  const std::int32_t values[] = {c.zenall, c.zenupper, c.zenlower, c.zennum,  c.zensym,   c.zenkana,  c.zenother(),
                                 c.hanall, c.hannum,   c.hanupper, c.hanlower, c.hansym, c.hankana, c.hanother()};
  for (std::size_t i = 0; i < std::size(values); ++i)
    ValueListEditor2->setValue(utf8Text(infotext::kCharRows[i]), QString::number(values[i]));
}

}  // namespace zen::results
