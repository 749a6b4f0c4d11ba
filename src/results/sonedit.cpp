/*
 * Shows and edits Shift_JIS bytes held in a SonText (text_), drawn on a grid of cells: a single
 * byte takes one cell, a byte pair two, and a tab runs to the next tab stop. Positions come in two
 * forms: TextPos (line and byte offset) for the text and the selection anchor, and
 * caretRow_/caretCol_ (wrapped row and byte column in it) for the caret; whenever the text or its
 * wrapping changes, the caret goes through TextPos and back. Caret moves run through moveCaret,
 * which ends an up/down run, drops the match mark and makes the next find start at the caret.
 * After a find, FindNext and FindPrev continue from the last match; after a failed one, the next
 * call in that direction starts over from the text's start or end.
 */
#include "results/sonedit.h"

#include "platform/encoding.h"
#include "platform/errors.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QtMath>
#include <algorithm>
#include <fstream>
#include <vector>

namespace zen::results {
namespace {

// The character of one Shift_JIS byte or byte pair, for drawing. Pairs are
// converted once and remembered: painting asks for the same few again and again.
QChar glyphOf(std::string_view bytes, size_t i, int len) {
  // Unsigned, so bytes from 0x80 up compare as 128 to 255 rather than as negative values.
  const auto lead = static_cast<unsigned char>(bytes[i]);
  if (len == 1) {
    if (lead < 0x80) return QChar(lead);
    // A linear mapping: for example 0xB1 gives 0xFF61 + 0x10, that is U+FF71.
    if (lead >= 0xA1 && lead <= 0xDF) return QChar(0xFF61 + (lead - 0xA1));  // half-width katakana
    // Any other single byte from 0x80 up is drawn as '?'.
    return QChar(u'?');
  }
  // One slot per lead/trail pair, shared by every pane for the whole run; 0 means not converted
  // yet, and a stored slot is never 0.
  static std::vector<char16_t> known(65536, 0);
  const auto trail = static_cast<unsigned char>(bytes[i + 1]);
  // Reads bytes[i + 1], so a length of 2 may be passed only when that byte exists; the index is
  // lead times 256 plus trail, for example 0x82 and 0xA0 give 0x82A0.
  char16_t& slot = known[static_cast<size_t>(lead << 8 | trail)];
  if (slot == 0) {
    const std::u16string u = platform::cp932ToUtf16(bytes.substr(i, 2));
    // Only a conversion to exactly one nonzero UTF-16 unit is kept; anything else is remembered as
    // '?', so it is not converted again either.
    slot = u.size() == 1 && u[0] != 0 ? u[0] : u'?';
  }
  return QChar(slot);
}

bool isDoubleSpace(std::string_view bytes, size_t i, int len) {
  // The pair 0x81 0x40, the full-width space, which paintRow draws as a small square instead of a
  // glyph.
  return len == 2 && static_cast<unsigned char>(bytes[i]) == 0x81 && static_cast<unsigned char>(bytes[i + 1]) == 0x40;
}

QString toClipboardText(const std::string& sjis) {
  QString text = platform::fromSjis(sjis);
  // Only CR LF pairs become LF; a lone CR stays as it is.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

QFont gridFont() {
  QFont font(QStringLiteral("IPAGothic"));
  font.setStyleHint(QFont::Monospace);
  font.setPixelSize(14);
  return font;
}

}  // namespace

TSonEdit::TSonEdit(QWidget* parent) : QAbstractScrollArea(parent) {
  setFont(gridFont());
  // The vertical bar's value is the top row shown (TopRow); there is no horizontal scrolling.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, true);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setAutoFillBackground(false);

  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  // The caret toggles at half the platform's flash time, so one on-and-off cycle takes the whole
  // time; 500 ms when the platform reports none.
  caretTimer_.setInterval(flash > 0 ? flash / 2 : 500);
  connect(&caretTimer_, &QTimer::timeout, this, [this] {
    caretShown_ = !caretShown_;
    // Only the caret's cell, widened by 2 pixels each side, is repainted; the caret bar is 2
    // pixels wide at the cell's left edge.
    viewport()->update(CharRect(caretCol_, caretRow_).adjusted(-2, 0, 2, 0));
  });

  // Metrics first: visibleRows, used by updateScrollBar, divides by rowHeight_.
  updateMetrics();
  updateScrollBar();
}

// ---- Text ----------------------------------------------------------------

void TSonEdit::Clear() {
  text_.Clear();
  textReplaced();
}

void TSonEdit::LoadFromFile(const std::filesystem::path& file) {
  const std::string failure = file.string() + " を読み込めません";
  std::error_code ec;
  // Only a plain file: a folder or a device would open and report no sensible size.
  if (!std::filesystem::is_regular_file(file, ec)) throw Error(failure);
  // ec is tested with the open on the next line, before size is used to allocate the buffer.
  const auto size = std::filesystem::file_size(file, ec);
  std::ifstream in(file, std::ios::binary);
  if (ec || !in) throw Error(failure);
  std::string bytes(static_cast<size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Only bad() fails: a short read sets failbit and eofbit, and the bytes read so far are kept.
  if (in.bad()) throw Error(failure);
  bytes.resize(static_cast<size_t>(in.gcount()));  // the file may have shrunk meanwhile
  SetText(bytes);
}

void TSonEdit::SetText(std::string_view sjis) {
  text_.SetBytes(sjis);
  textReplaced();
}

// After a whole new text every position is stale, so caret, anchor, mark and find state return to
// the start and the view to the top; the find string and match count stay.
void TSonEdit::textReplaced() {
  caretRow_ = 0;
  caretCol_ = 0;
  goalDisplayCol_ = -1;
  anchor_ = TextPos{};
  mark_.on = false;
  lastMatchValid_ = false;
  findFromCaret_ = true;
  restartForward_ = restartBackward_ = false;
  updateScrollBar();
  verticalScrollBar()->setValue(0);
  viewport()->update();
}

void TSonEdit::AddLine(std::string_view sjis) {
  // Appending leaves every earlier position where it was; only the caret row
  // is looked up again, as the last line may have been wrapped anew.
  const TextPos caret = caretPos();
  text_.AddLine(sjis);
  caretRow_ = text_.RowOf(caret);
  // The column is the byte offset in the line minus the row's start offset in it.
  caretCol_ = caret.offset - text_.Row(caretRow_).start;
  updateScrollBar();
  viewport()->update();
}

std::string TSonEdit::SelText() const { return text_.Between(anchor_, caretPos()); }

void TSonEdit::SelectAll() {
  anchor_ = TextPos{};
  // Anchor at the text's start and caret at the end of the last row, kept as a selection.
  const int last = RowCount() - 1;
  moveCaret(last, text_.Row(last).len, true);
}

void TSonEdit::CopyToClipboard() const {
  if (!hasSelection()) return;
  QGuiApplication::clipboard()->setText(toClipboardText(SelText()));
}

void TSonEdit::SetReadOnly(bool readOnly) {
  readOnly_ = readOnly;
  // Read-only panes take no input-method text; inputMethodQuery reports the same through
  // ImEnabled.
  setAttribute(Qt::WA_InputMethodEnabled, !readOnly);
}

// ---- Rows ----------------------------------------------------------------

void TSonEdit::SetColumn(int column) {
  // Caret and top row are saved as TextPos before rewrapping, because row numbers change; if
  // SetColumn changes nothing the pane is left as it was.
  const TextPos caret = caretPos();
  const TextPos top = text_.PosOf(TopRow(), 0);
  if (!text_.SetColumn(column)) return;
  caretRow_ = text_.RowOf(caret);
  caretCol_ = caret.offset - text_.Row(caretRow_).start;
  goalDisplayCol_ = -1;
  mark_.on = false;  // every row is drawn anew
  updateScrollBar();
  // The first character of the old top row stays at the top after rewrapping.
  verticalScrollBar()->setValue(text_.RowOf(top));
  viewport()->update();
}

int TSonEdit::TopRow() const { return verticalScrollBar()->value(); }

// At least 1, so page steps and ensureRowVisible never work with zero rows; for example a margin
// of 4 and rows 20 high give 19 rows in a viewport 400 high.
int TSonEdit::visibleRows() const { return std::max(1, (viewport()->height() - kTopMargin) / rowHeight_); }

void TSonEdit::updateScrollBar() {
  const int visible = visibleRows();
  QScrollBar* bar = verticalScrollBar();
  // The last row can reach the bottom but no further up: 100 rows with 19 visible give a range of
  // 0 to 81.
  bar->setRange(0, std::max(0, RowCount() - visible));
  bar->setPageStep(visible);
  bar->setSingleStep(1);
}

// Scrolls by the least amount: a row above the view goes to the top, one below it to the bottom,
// one in view scrolls nothing.
void TSonEdit::ensureRowVisible(int row) {
  const int top = TopRow();
  const int visible = visibleRows();
  if (row < top)
    verticalScrollBar()->setValue(row);
  else if (row >= top + visible)
    verticalScrollBar()->setValue(row - visible + 1);
}

void TSonEdit::updateMetrics() {
  QFont font = this->font();
  // Kerning is off here and in paintEvent, so measured advances match the runs drawn.
  font.setKerning(false);
  const QFontMetricsF metrics(font);
  // The cell is the width of '0', at least 1 so hitCell never divides by zero.
  cellWidth_ = std::max<qreal>(1.0, metrics.horizontalAdvance(QLatin1Char('0')));
  const int height = qCeil(metrics.height());
  // Rounded to the nearest pixel by adding 50 before dividing: a text height of 17 with 20 percent
  // gives 17 + 390 / 100 = 20.
  rowHeight_ = std::max(1, height + (height * kLineSpacePercent + 50) / 100);
  ascent_ = qRound(metrics.ascent());
  // A run drawn in one go stays on the grid only when every half-width glyph
  // takes one cell and every full-width glyph two; otherwise each character
  // is placed on its own.
  auto takes = [&](const QString& s, qreal cells) {
    // Equal within a hundredth of a pixel.
    return qAbs(metrics.horizontalAdvance(s) - cells * cellWidth_) < 0.01;
  };
  // W and i catch proportional Latin letters; the half-width katakana must take one cell, the
  // hiragana and the kanji two.
  gridFont_ = takes(QStringLiteral("W"), 1) && takes(QStringLiteral("i"), 1) && takes(QStringLiteral("\uFF71"), 1) &&
              takes(QStringLiteral("\u3042"), 2) && takes(QStringLiteral("\u6F22"), 2);
}

// ---- Caret ---------------------------------------------------------------

void TSonEdit::SetCaret(int col, int row) {
  // std::clamp needs RowCount() to be at least 1.
  row = std::clamp(row, 0, RowCount() - 1);
  moveCaret(row, text_.SnapColumn(row, std::max(col, 0)), false);
}

// Every caret move ends an up/down run, drops the match mark and makes the next find start from
// the caret.
void TSonEdit::moveCaret(int row, int col, bool keepAnchor) {
  caretRow_ = row;
  caretCol_ = col;
  goalDisplayCol_ = -1;
  // Without keepAnchor the selection collapses onto the caret.
  if (!keepAnchor) anchor_ = caretPos();
  mark_.on = false;
  findFromCaret_ = true;
  restartForward_ = restartBackward_ = false;
  ensureRowVisible(row);
  // The caret shows at once after a move instead of waiting out a blink.
  restartCaretBlink();
  viewport()->update();
}

void TSonEdit::placeCaret(TextPos pos, bool keepAnchor) {
  const int row = text_.RowOf(pos);
  moveCaret(row, pos.offset - text_.Row(row).start, keepAnchor);
}

void TSonEdit::restartCaretBlink() {
  caretShown_ = true;
  if (hasFocus()) caretTimer_.start();
}

// The cell of the character at byte column col: a tab reaches the next stop, and a column at or
// past the row's end is one cell wide. Rows above the top row get a negative y.
QRect TSonEdit::CharRect(int col, int row) const {
  const std::string_view bytes = text_.RowBytes(row);
  const int display = text_.DisplayColumn(row, col);
  int cells = 1;
  if (col < static_cast<int>(bytes.size())) {
    cells = SonText::CharLen(bytes, static_cast<size_t>(col));
    // Example with stops every 8 cells: a tab at display column 5 takes 3 cells.
    if (bytes[static_cast<size_t>(col)] == '\t') cells = SonText::kTabCount - display % SonText::kTabCount;
  }
  // Both edges are rounded separately, so neighbouring cells meet without gaps or overlap.
  const int x = kLeftMargin + qRound(display * cellWidth_);
  const int right = kLeftMargin + qRound((display + cells) * cellWidth_);
  const int y = kTopMargin + (row - TopRow()) * rowHeight_;
  return QRect(x, y, right - x, rowHeight_);
}

// ---- Finding -------------------------------------------------------------

void TSonEdit::SetFindString(std::string_view sjis) {
  // A new string starts the next FindNext or FindPrev at the caret and counts matches anew.
  findString_.assign(sjis);
  findFromCaret_ = true;
  restartForward_ = restartBackward_ = false;
  matchCount_ = 0;
}

bool TSonEdit::FindFirst() {
  clearMark();
  restartForward_ = restartBackward_ = false;
  matchCount_ = 0;
  // From the text's start, wherever the caret is.
  const auto match = SonFindForward(text_, 0, 0, findString_, OnFind);
  return match && found(match);
}

bool TSonEdit::FindNext() {
  clearMark();
  int row = caretRow_;
  int col = caretCol_;
  // After a failed forward search, the next one starts from the text's start.
  if (restartForward_) {
    row = col = 0;
  } else if (!findFromCaret_ && lastMatchValid_ && lastMatch_.line < text_.LineCount()) {
    // Right behind the previous match; an empty match still moves on one
    // character so that the same place is not found again.
    TextPos next = lastMatch_;
    const int lineLen = static_cast<int>(text_.Line(next.line).size());
    // A match at offset 10 of length 3 resumes at 13; an empty match on a two-byte character
    // resumes at 12; never past the line's end.
    next.offset = std::min(lineLen, next.offset + std::max(lastMatchLen_, text_.CharLenAt(next)));
    row = text_.RowOf(next);
    col = next.offset - text_.Row(row).start;
  }
  auto match = SonFindForward(text_, row, col, findString_, OnFind);
  if (!match) {
    restartForward_ = true;
    return false;
  }
  return found(match);
}

bool TSonEdit::FindPrev() {
  clearMark();
  int row = caretRow_;
  int col = caretCol_;
  if (restartBackward_) {
    // After a failed backward search, the next one starts from the end of the last row.
    row = RowCount() - 1;
    col = text_.Row(row).len;
  } else if (!findFromCaret_ && lastMatchValid_ && lastMatch_.line < text_.LineCount()) {
    // Backward, the search continues from the previous match's start.
    row = text_.RowOf(lastMatch_);
    col = lastMatch_.offset - text_.Row(row).start;
  }
  auto match = SonFindBackward(text_, row, col, findString_, OnFind);
  if (!match) {
    restartBackward_ = true;
    return false;
  }
  return found(match);
}

// match must hold a value; both callers check first.
bool TSonEdit::found(const std::optional<SonMatch>& match) {
  restartForward_ = restartBackward_ = false;
  caretRow_ = match->row;
  caretCol_ = match->col;
  goalDisplayCol_ = -1;
  anchor_ = caretPos();  // the match is marked, not selected
  // The next find continues from this match, not from the caret, until the caret is moved.
  findFromCaret_ = false;
  lastMatchValid_ = true;
  lastMatch_ = caretPos();
  lastMatchLen_ = match->len;
  // Counts successes since the last FindFirst or SetFindString.
  ++matchCount_;
  ensureRowVisible(match->row);
  restartCaretBlink();
  viewport()->update();
  if (OnFindHit) OnFindHit(findString_, match->col, match->row, match->len, matchCount_);
  return true;
}

void TSonEdit::MarkMatch(const QColor& background) {
  if (!lastMatchValid_) return;
  mark_.on = true;
  mark_.pos = lastMatch_;
  mark_.len = lastMatchLen_;
  mark_.background = background;
  // The text colour is the background inverted per channel: yellow (255, 255, 0) gives blue (0, 0,
  // 255).
  mark_.text = QColor(255 - background.red(), 255 - background.green(), 255 - background.blue());
  viewport()->update();
}

void TSonEdit::clearMark() {
  if (!mark_.on) return;
  mark_.on = false;
  viewport()->update();
}

// ---- Painting ------------------------------------------------------------

void TSonEdit::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), kColor);
  QFont font = this->font();
  font.setKerning(false);
  p.setFont(font);

  const TextPos caret = caretPos();
  // Anchor and caret may be in either order; the selection is the half-open range from the smaller
  // to the larger.
  const TextPos selFrom = std::min(anchor_, caret);
  const TextPos selTo = std::max(anchor_, caret);
  const QFontMetricsF metrics(font);
  const int height = viewport()->height();
  int y = kTopMargin;
  // Rows from TopRow until the viewport's bottom edge or the text's end.
  for (int row = TopRow(); row < RowCount() && y < height; ++row, y += rowHeight_)
    paintRow(p, metrics, row, y, selFrom, selTo);

  // The caret shows only with the focus and during the blink's on phase; a caret below the view is
  // clipped by the painter.
  if (hasFocus() && caretShown_ && caretRow_ >= TopRow()) {
    const QRect cell = CharRect(caretCol_, caretRow_);
    // The bar is as tall as the text, not the whole row with its line spacing.
    const int textHeight = std::min(rowHeight_, qCeil(QFontMetricsF(font).height()));
    p.fillRect(QRect(cell.left(), cell.top(), 2, textHeight), palette().color(QPalette::Text));
  }
}

void TSonEdit::paintRow(QPainter& p, const QFontMetricsF& metrics, int row, int y, TextPos selFrom,
                        TextPos selTo) const {
  const RowSpan& span = text_.Row(row);
  const std::string_view bytes = text_.RowBytes(row);
  const QColor normal = palette().color(QPalette::Text);
  const QColor selectedText(255, 255, 255);
  const qreal baseline = y + ascent_;

  QString run;
  qreal runX = 0;
  QColor runColor;
  // Draws the collected characters in one call at the run's first x; runs are built only when
  // gridFont_ holds.
  auto flush = [&] {
    if (run.isEmpty()) return;
    p.setPen(runColor);
    p.drawText(QPointF(runX, baseline), run);
    run.clear();
  };

  int col = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    const int len = SonText::CharLen(bytes, i);
    const bool tab = bytes[i] == '\t';
    // Besides tabs, a character takes as many cells as it has bytes.
    const int cells = tab ? SonText::kTabCount - col % SonText::kTabCount : len;
    const qreal x = kLeftMargin + col * cellWidth_;
    const qreal w = cells * cellWidth_;
    const TextPos pos{span.line, span.start + static_cast<int>(i)};

    QColor fg = normal;
    // The match mark wins over the selection where both cover a character.
    if (mark_.on && pos.line == mark_.pos.line && pos.offset >= mark_.pos.offset &&
        pos.offset < mark_.pos.offset + mark_.len) {
      p.fillRect(QRectF(x, y, w, rowHeight_), mark_.background);
      fg = mark_.text;
    } else if (selFrom <= pos && pos < selTo) {
      p.fillRect(QRectF(x, y, w, rowHeight_), kSelColor);
      fg = selectedText;
    }

    const auto c = static_cast<unsigned char>(bytes[i]);
    // Tabs and control characters draw nothing but end the run, so later glyphs start at their own
    // x.
    if (tab || (len == 1 && (c < 0x20 || c == 0x7F))) {
      flush();
    } else if (isDoubleSpace(bytes, i, len)) {
      flush();
      // Outside a mark or selection the square uses kDblSpaceColor; inside one it takes that
      // highlight's text colour.
      p.setPen(fg == normal ? kDblSpaceColor : fg);
      // The square fits both the cells less 3 pixels and the ascent less 2.
      const qreal side = std::min(w - 3, static_cast<qreal>(ascent_) - 2);
      p.drawRect(QRectF(x + (w - side) / 2, baseline - side, side - 1, side - 1));
    } else if (!gridFont_) {
      // Off the grid each character is centred in its own cells.
      const QChar glyph = glyphOf(bytes, i, len);
      p.setPen(fg);
      p.drawText(QPointF(x + std::max<qreal>(0, (w - metrics.horizontalAdvance(glyph)) / 2), baseline), QString(glyph));
    } else {
      // A change of colour ends the run; the new one starts at this character's x.
      if (!run.isEmpty() && fg != runColor) flush();
      if (run.isEmpty()) {
        runX = x;
        runColor = fg;
      }
      run.append(glyphOf(bytes, i, len));
    }
    col += cells;
    i += static_cast<size_t>(len);
  }
  flush();

  // A wrapped row that does not end its line gets no mark.
  if (!text_.EndsLine(row)) return;
  const qreal x = kLeftMargin + col * cellWidth_;
  // The last line shows [EOF] instead of a line-end mark.
  if (span.line == text_.LineCount() - 1) {
    p.setPen(kCREOFcolor);
    p.drawText(QPointF(x, baseline), QStringLiteral("[EOF]"));
    return;
  }
  // The line-end mark: a small down-and-left arrow in one cell.
  const TextPos lineEnd{span.line, span.start + span.len};
  // The line-end cell is highlighted when the selection covers the line break.
  if (selFrom <= lineEnd && lineEnd < selTo) p.fillRect(QRectF(x, y, cellWidth_, rowHeight_), kSelColor);
  p.setPen(QPen(kCREOFcolor, 1));
  const qreal mid = x + cellWidth_ / 2;
  // The shaft runs from 70 percent of the ascent above the baseline to one pixel above it; the
  // head's arms are at least 2 pixels long.
  const qreal top = baseline - ascent_ * 0.7;
  const qreal bottom = baseline - 1;
  const qreal head = std::max<qreal>(2, cellWidth_ / 3);
  p.drawLine(QPointF(mid, top), QPointF(mid, bottom));
  p.drawLine(QPointF(mid, bottom), QPointF(mid - head, bottom - head));
  p.drawLine(QPointF(mid, bottom), QPointF(mid + head, bottom - head));
}

void TSonEdit::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new height changes the visible row count, so range and page step are recomputed.
  updateScrollBar();
}

// The view has no pixel scrolling: TopRow reads the bar's value, and everything is repainted.
void TSonEdit::scrollContentsBy(int, int) { viewport()->update(); }

void TSonEdit::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  // A new font changes cell width and row height, so the grid and scroll range are rebuilt.
  if (event->type() == QEvent::FontChange) {
    updateMetrics();
    updateScrollBar();
    viewport()->update();
  } else if (event->type() == QEvent::PaletteChange) {
    viewport()->update();
  }
}

// ---- Keyboard and editing -----------------------------------------------

bool TSonEdit::event(QEvent* event) {
  // Tabs belong to the text (the pane wants tabs); Ctrl+Tab still moves on.
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Returning true keeps the base class from using the Tab for focus changes.
    if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      keyPressEvent(key);
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

// ---- Keys ---------------------------------------------------------------------

// One character to the left of the caret. The end of a wrapped row and the
// start of the next are one place, so stepping over it skips a character.
TSonEdit::RowCol TSonEdit::leftOfCaret() const {
  const int row = caretRow_, col = caretCol_;
  if (col > 0) return {row, text_.SnapColumn(row, col - 1)};
  if (row == 0) return {row, col};
  const int prevLen = text_.Row(row - 1).len;
  // Coming from a wrapped row, the caret lands one character before the previous row's end, since
  // that end is the same place as this row's start.
  return {row - 1, text_.EndsLine(row - 1) ? prevLen : text_.SnapColumn(row - 1, prevLen - 1)};
}

TSonEdit::RowCol TSonEdit::rightOfCaret() const {
  const int row = caretRow_, col = caretCol_;
  const int len = text_.Row(row).len;
  if (col < len) {
    const int next = col + SonText::CharLen(text_.RowBytes(row), static_cast<size_t>(col));
    // The end of a wrapped row is the next row's start, so the caret goes there.
    if (next == len && !text_.EndsLine(row)) return {row + 1, 0};
    return {row, next};
  }
  if (row == RowCount() - 1) return {row, col};
  if (text_.EndsLine(row)) return {row + 1, 0};
  // From the end of a wrapped row the step passes the next row's first character.
  return {row + 1, SonText::CharLen(text_.RowBytes(row + 1), 0)};
}

// To another row, at the display column the moves up and down started from.
void TSonEdit::moveToRow(int target, bool extend) {
  target = std::clamp(target, 0, RowCount() - 1);
  // The display column where a run of up and down moves began is kept, so short rows in between do
  // not pull the caret left.
  const int goal = goalDisplayCol_ >= 0 ? goalDisplayCol_ : text_.DisplayColumn(caretRow_, caretCol_);
  moveCaret(target, text_.ColumnAtDisplay(target, goal), extend);
  // Set after moveCaret, which clears it.
  goalDisplayCol_ = goal;
}

void TSonEdit::keyLeft(bool extend, bool) {
  const RowCol to = leftOfCaret();
  moveCaret(to.row, to.col, extend);
}
void TSonEdit::keyRight(bool extend, bool) {
  const RowCol to = rightOfCaret();
  moveCaret(to.row, to.col, extend);
}
void TSonEdit::keyUp(bool extend, bool) { moveToRow(caretRow_ - 1, extend); }
void TSonEdit::keyDown(bool extend, bool) { moveToRow(caretRow_ + 1, extend); }
void TSonEdit::keyPageUp(bool extend, bool) {
  const int row = caretRow_;
  // The view scrolls a page first, then the caret moves a page; the scroll bar clamps values out
  // of its range.
  verticalScrollBar()->setValue(TopRow() - visibleRows());
  moveToRow(row - visibleRows(), extend);
}
void TSonEdit::keyPageDown(bool extend, bool) {
  const int row = caretRow_;
  verticalScrollBar()->setValue(TopRow() + visibleRows());
  moveToRow(row + visibleRows(), extend);
}
// Home and End: the row's ends, with Ctrl the text's.
void TSonEdit::keyHome(bool extend, bool ctrl) { moveCaret(ctrl ? 0 : caretRow_, 0, extend); }
void TSonEdit::keyEnd(bool extend, bool ctrl) {
  const int row = ctrl ? RowCount() - 1 : caretRow_;
  // The row's end is past its last byte.
  moveCaret(row, text_.Row(row).len, extend);
}

void TSonEdit::cutToClipboard() {
  CopyToClipboard();
  // Copy first, as deleting empties the selection.
  deleteSelection();
}
void TSonEdit::pasteFromClipboard() { insertTyped(platform::toSjis(QGuiApplication::clipboard()->text())); }
// Enter always inserts CR LF.
void TSonEdit::typeLineBreak() { insertTyped("\r\n"); }
void TSonEdit::typeTab() { insertTyped("\t"); }
// Without a selection, Backspace and Delete take the character before or after the caret.
void TSonEdit::deleteBackward() {
  if (!hasSelection()) {
    const RowCol to = leftOfCaret();
    // The anchor moves one character from the caret, so exactly that character is deleted; at the
    // text's start or end nothing is removed.
    anchor_ = text_.PosOf(to.row, to.col);
  }
  deleteSelection();
}
void TSonEdit::deleteForward() {
  if (!hasSelection()) {
    const RowCol to = rightOfCaret();
    anchor_ = text_.PosOf(to.row, to.col);
  }
  deleteSelection();
}

void TSonEdit::keyPressEvent(QKeyEvent* event) {
  // The platform's shortcuts; those that change the text only where it can be edited.
  struct Shortcut {
    QKeySequence::StandardKey key;
    bool edits;
    void (TSonEdit::*run)();
  };
  static const Shortcut kShortcuts[] = {
      {QKeySequence::Copy, false, &TSonEdit::copyToClipboard},
      {QKeySequence::SelectAll, false, &TSonEdit::SelectAll},
      {QKeySequence::Cut, true, &TSonEdit::cutToClipboard},
      {QKeySequence::Paste, true, &TSonEdit::pasteFromClipboard},
  };
  // Caret moves, read-only too; Shift extends the selection.
  struct Move {
    int key;
    void (TSonEdit::*run)(bool extend, bool ctrl);
  };
  static const Move kMoves[] = {
      {Qt::Key_Left, &TSonEdit::keyLeft},     {Qt::Key_Right, &TSonEdit::keyRight},
      {Qt::Key_Up, &TSonEdit::keyUp},         {Qt::Key_Down, &TSonEdit::keyDown},
      {Qt::Key_PageUp, &TSonEdit::keyPageUp}, {Qt::Key_PageDown, &TSonEdit::keyPageDown},
      {Qt::Key_Home, &TSonEdit::keyHome},     {Qt::Key_End, &TSonEdit::keyEnd},
  };
  // Editing keys, where the text can be edited.
  struct Edit {
    int key;
    void (TSonEdit::*run)();
  };
  static const Edit kEdits[] = {
      {Qt::Key_Return, &TSonEdit::typeLineBreak}, {Qt::Key_Enter, &TSonEdit::typeLineBreak},
      {Qt::Key_Tab, &TSonEdit::typeTab},          {Qt::Key_Backspace, &TSonEdit::deleteBackward},
      {Qt::Key_Delete, &TSonEdit::deleteForward},
  };

  for (const Shortcut& s : kShortcuts) {
    // Shortcuts are checked first; with read-only, Cut and Paste fall through to the remaining
    // checks.
    if (event == s.key && (!s.edits || !readOnly_)) {
      (this->*s.run)();
      return;
    }
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  for (const Move& m : kMoves) {
    if (event->key() == m.key) {
      (this->*m.run)(shift, ctrl);
      return;
    }
  }
  // Caret moves work read-only; any other key then goes to the base class.
  if (readOnly_) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  for (const Edit& e : kEdits) {
    if (event->key() == e.key) {
      (this->*e.run)();
      return;
    }
  }
  // Any other printable character is typed.
  const QString typed = event->text();
  // Ctrl combinations are never typed; only text whose first character is printable.
  if (!ctrl && !typed.isEmpty() && typed.at(0).isPrint()) {
    insertTyped(platform::toSjis(typed));
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TSonEdit::insertTyped(std::string_view sjis) {
  if (readOnly_) return;
  // Replace returns the end of the inserted text; caret and anchor both go there.
  const TextPos end = text_.Replace(anchor_, caretPos(), sjis);
  // The scroll range is updated first so ensureRowVisible in placeCaret sees the new row count.
  updateScrollBar();
  placeCaret(end, false);
}

void TSonEdit::deleteSelection() { insertTyped({}); }

void TSonEdit::inputMethodEvent(QInputMethodEvent* event) {
  // Only committed text is inserted; preedit text is not shown. The event is accepted even when
  // read-only.
  if (!readOnly_ && !event->commitString().isEmpty()) insertTyped(platform::toSjis(event->commitString()));
  event->accept();
}

QVariant TSonEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled: return !readOnly_;
    case Qt::ImCursorRectangle:
      // The cell is mapped from viewport to widget coordinates.
      return QRect(viewport()->mapTo(this, CharRect(caretCol_, caretRow_).topLeft()),
                   CharRect(caretCol_, caretRow_).size());
    default: return QAbstractScrollArea::inputMethodQuery(query);
  }
}

// ---- Mouse ---------------------------------------------------------------

void TSonEdit::hitCell(const QPoint& pos, int* row, int* col) const {
  const int offset = pos.y() - kTopMargin;
  // A point above the top margin counts as the row above the top, then the row is clamped.
  const int rowsDown = offset < 0 ? -1 : offset / rowHeight_;
  *row = std::clamp(TopRow() + rowsDown, 0, RowCount() - 1);
  // Rounding to the nearest boundary: a click 1.6 cells in goes to column 2, after the character.
  const qreal cells = (pos.x() - kLeftMargin) / cellWidth_;
  *col = text_.ColumnAtDisplay(*row, std::max(0, qRound(cells)));
}

void TSonEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  int row = 0;
  int col = 0;
  hitCell(event->position().toPoint(), &row, &col);
  const TextPos pos = text_.PosOf(row, col);
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // A press inside the selection without Shift waits to see whether it becomes a drag.
  if (!shift && hasSelection() && std::min(anchor_, caretPos()) <= pos && pos < std::max(anchor_, caretPos())) {
    // Pressing on the selection may start dragging it out of the pane.
    dragPending_ = true;
    pressPos_ = event->position().toPoint();
    return;
  }
  moveCaret(row, col, shift);
  selecting_ = true;
}

void TSonEdit::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (dragPending_) {
    if ((pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
      dragPending_ = false;
      startDrag();
    }
    return;
  }
  if (!selecting_) return;
  int row = 0;
  int col = 0;
  hitCell(pos, &row, &col);
  moveCaret(row, col, true);
}

void TSonEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (dragPending_) {
    dragPending_ = false;
    // A press on the selection that never dragged puts the caret there on release, dropping the
    // selection.
    int row = 0;
    int col = 0;
    hitCell(pressPos_, &row, &col);
    moveCaret(row, col, false);
  }
  selecting_ = false;
  QAbstractScrollArea::mouseReleaseEvent(event);
}

// A double click acts as a second press; there is no word selection.
void TSonEdit::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void TSonEdit::startDrag() {
  auto* data = new QMimeData;
  data->setText(toClipboardText(SelText()));
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  // Copy only: the pane's text does not change when the drop ends.
  drag->exec(Qt::CopyAction);
}

void TSonEdit::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  restartCaretBlink();
  viewport()->update();
}

void TSonEdit::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // Without the focus the caret stops blinking; paintEvent draws it only while focused.
  caretTimer_.stop();
  viewport()->update();
}

}  // namespace zen::results
