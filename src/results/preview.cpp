#include "results/preview.h"

#include "extract/cache.h"
#include "platform/encoding.h"
#include "platform/pump.h"
#include "platform/uiservices.h"
#include "results/infopane.h"
#include "results/resultlist.h"
#include "results/sonedit.h"
#include "search/resultrow.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <system_error>

namespace zen::results {
namespace fs = std::filesystem;

namespace {

// The line number of a row, or nullopt for a row listed without a keyword.
std::optional<int> hitLine(const std::string& text) {
  long long n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return static_cast<int>(std::clamp<long long>(n, 0, INT_MAX));
}

// The size of the document in kilobytes, or nullopt when it is gone.
std::optional<std::uintmax_t> documentKilobytes(const fs::path& document) {
  std::error_code ec;
  if (!fs::is_regular_file(document, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(document, ec);
  if (ec) return std::nullopt;
  return size / 1024;
}

}  // namespace

PreviewPane::PreviewPane(TSonEdit& edit, StatusSetter setStatus, InfoPane& info, platform::UiServices& ui,
                         SettingsReader settings, QObject* parent)
    : QObject(parent),
      edit_(edit),
      setStatus_(std::move(setStatus)),
      info_(info),
      ui_(ui),
      settings_(std::move(settings)) {
  edit_.OnFind = [this](const std::string& subject, const std::string& findText, int& pos, int& len) {
    return SonEdit1Find(subject, findText, pos, len);
  };
  edit_.OnFindHit = [this](const std::string&, int, int, int, int) { SonEdit1FindHit(); };
  // The viewport hears of its new size after the scroll bar has been laid
  // out; the editor itself hears of a new font.
  viewport_ = edit_.viewport();
  viewport_->installEventFilter(this);
  edit_.installEventFilter(this);
}

bool PreviewPane::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == viewport_ && event->type() == QEvent::Resize) ||
      (watched == &edit_ && event->type() == QEvent::FontChange))
    Panel2Resize();
  return QObject::eventFilter(watched, event);
}

// Reads the match mode once for a whole find: no events run while the
// editor searches, so it cannot change, and the subject may be many rows.
template <class Find>
bool PreviewPane::withFindMode(Find find) {
  findMode_ = settings_().mode;
  struct Reset {
    std::optional<search::MatchMode>& mode;
    ~Reset() { mode.reset(); }
  } reset{findMode_};
  return find();
}

// ---- Row selection ----------------------------------------------------------

void PreviewPane::showRow(const ResultList* list) {
  if (!list || list->count() == 0) return;
  if (const ResultRow* row = list->selectedRow()) showRow(*row);
}

void PreviewPane::showRow(const ResultRow& selected) {
  // A copy: events run below, and a search may empty the list meanwhile.
  const ResultRow row = selected;
  const unsigned mine = ++selection_;
  const std::string path = fullPath(row);

  // The status text names the document shown; it is set again for the same
  // document too, since a search's progress may have written over it.
  setStatus_(path);
  if (edit_.IsEmpty() || path != previewed_) {
    platform::pump();
    if (mine != selection_) return;  // another selection ran meanwhile and shows its document

    const fs::path cache = extract::cacheFilePath(row.folder, row.fileName);
    std::error_code ec;
    if (!fs::exists(cache, ec)) {
      ui_.message(QString::fromStdString(extract::CacheFileName(row.folder, row.fileName)) +
                  QString::fromUtf8(previewtext::kNotFound));
      return;
    }

    edit_.Clear();
    previewed_ = path;
    // The limit weighs the document, not its text: a large file with little
    // text is refused too, and reading it is never attempted.
    if (const auto kilobytes = documentKilobytes(fs::path(path))) {
      if (static_cast<long long>(*kilobytes) < static_cast<long long>(settings_().previewsize))
        edit_.SetText(extract::readCacheText(cache));
      else
        edit_.AddLine(platform::utf8ToCp932(previewtext::kTooLarge));
    }

    info_.fill(path, row, cache);
    if (mine != selection_) return;
  }

  edit_.SetFindString(settings_().keyword);
  const std::optional<int> line = hitLine(row.lineNumber);
  if (!line) return;
  // The line number counts text lines but is applied to display rows: with
  // wrapped lines before it, the find starts early and still marks the first
  // match from there.
  edit_.SetCaret(0, *line);
  withFindMode([this] { return edit_.FindNext(); });
}

// ---- Finding ----------------------------------------------------------------

bool PreviewPane::SonEdit1Find(const std::string& subject, const std::string& findText, int& pos, int& len) {
  const search::MatchMode mode = findMode_ ? *findMode_ : settings_().mode;
  const search::LineFind hit = search::findInLine(subject, findText, mode);
  pos = static_cast<int>(hit.position);
  if (hit.position == 0) return false;
  if (mode != search::MatchMode::Plain) len = static_cast<int>(hit.length);
  return true;
}

void PreviewPane::SonEdit1FindHit() { edit_.MarkMatch(kMatchColor); }

void PreviewPane::askAndFind() {
  if (edit_.IsEmpty()) return;
  const std::optional<QString> word = ui_.inputBox(QString::fromUtf8(previewtext::kFindCaption),
                                                   QString::fromUtf8(previewtext::kFindPrompt), QString());
  lastFindWord_ = word ? platform::toSjis(*word) : std::string();
  if (lastFindWord_.empty()) return;
  edit_.SetFindString(lastFindWord_);
  withFindMode([this] { return edit_.FindFirst(); });
  edit_.setFocus();
}

void PreviewPane::findNext() {
  if (edit_.IsEmpty()) return;
  withFindMode([this] { return edit_.FindNext(); });
  edit_.setFocus();
}

void PreviewPane::findPrevious() {
  withFindMode([this] { return edit_.FindPrev(); });
  edit_.setFocus();
}

void PreviewPane::selectAllText() {
  if (!edit_.IsEmpty()) edit_.SelectAll();
}

void PreviewPane::copySelection() { edit_.CopyToClipboard(); }

void PreviewPane::selectionToKeyword(QComboBox* sbox) {
  const std::string selected = edit_.SelText();
  if (!selected.empty() && sbox) sbox->setEditText(platform::fromSjis(selected));
}

void PreviewPane::Panel2Resize() {
  QFont font = edit_.font();
  font.setKerning(false);  // as the editor measures its grid
  const qreal zero = std::max<qreal>(1.0, QFontMetricsF(font).horizontalAdvance(QLatin1Char('0')));
  // The left margin holds no text, so a full row still ends inside the pane.
  const int width = std::max(0, edit_.viewport()->width() - TSonEdit::kLeftMargin);
  edit_.SetColumn(static_cast<int>(std::floor(width / zero)));
}

// ---- View-menu switches -----------------------------------------------------

void ViewSwitches::applyPreviewSwitch() { Panel1->setVisible(prv->isChecked()); }

void ViewSwitches::toggleExcerptEnd() {
  *showTail = !*showTail;
  hyojipos->setData(*showTail ? 1 : 0);
  hyojipos->setText(QString::fromUtf8(*showTail ? previewtext::kShowHead : previewtext::kShowTail));
  if (newSearch) newSearch();
}

void ViewSwitches::applyInfoPaneSwitch() {
  Panel3->setVisible(N25->isChecked());
  if (preview) preview->Panel2Resize();
}

}  // namespace zen::results
