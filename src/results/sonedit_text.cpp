/*
 * Keeps Shift_JIS text as byte lines and, beside them, a sorted vector of display rows, each a
 * byte span of one line, that wrapLine builds by measuring characters in half-width columns.
 * Clear, SetBytes and SetColumn rebuild every row; Replace edits only the touched lines and has
 * rewrapLines splice their new rows in, shifting the line index of the rows after them. The two
 * find functions walk those rows, build one subject per row and ask the owner's matcher for the
 * first match in it. Positions go between the two forms through RowOf and PosOf.
 */
#include "results/sonedit_text.h"

#include "platform/encoding.h"

#include <algorithm>
#include <cassert>

namespace zen::results {
namespace {

// Splits bytes at CR LF, CR and LF; always at least one piece.
std::vector<std::string> splitLines(std::string_view bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    const char c = bytes[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(bytes.substr(start, i - start));
    // A CR directly followed by LF is one break, so "a\r\nb\n" gives "a", "b" and "".
    if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
    start = ++i;
  }
  // The piece after the last break is kept even when empty, which keeps lines_ non-empty and lets
  // Text() give back a trailing break.
  lines.emplace_back(bytes.substr(start));
  return lines;
}

}  // namespace

SonText::SonText() { Clear(); }

void SonText::Clear() {
  // One empty line rather than none, since End, AddLine and IsEmpty read lines_.back() or
  // lines_[0].
  lines_.assign(1, std::string());
  rewrapAll();
}

void SonText::SetBytes(std::string_view bytes) {
  lines_ = splitLines(bytes);
  rewrapAll();
}

std::string SonText::Text() const {
  size_t total = 0;
  // Two bytes per line for CR LF; this reserves two more than the join needs.
  for (const std::string& line : lines_) total += line.size() + 2;
  std::string text;
  text.reserve(total);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines_[i];
  }
  return text;
}

void SonText::AddLine(std::string_view line) {
  // The last line is the text after the last line break: when it is empty the
  // new line takes its place, otherwise that line is ended first.
  std::string bytes = lines_.back().empty() ? std::string() : std::string("\r\n");
  // With text "a", adding "b" inserts "\r\nb\r\n" at the end, leaving lines "a", "b" and an empty
  // last line.
  bytes.append(line);
  bytes += "\r\n";
  const TextPos end = End();
  Replace(end, end, bytes);
}

TextPos SonText::End() const { return {LineCount() - 1, static_cast<int>(lines_.back().size())}; }

TextPos SonText::Replace(TextPos from, TextPos to, std::string_view bytes) {
  if (to < from) std::swap(from, to);
  std::vector<std::string> parts = splitLines(bytes);
  const std::string& last = lines_[static_cast<size_t>(to.line)];
  // Copied out before any line is erased, because last refers into lines_.
  std::string tail = last.substr(static_cast<size_t>(to.offset));
  parts.front().insert(0, lines_[static_cast<size_t>(from.line)], 0, static_cast<size_t>(from.offset));
  const int newCount = static_cast<int>(parts.size());
  // Taken before the tail is appended. Replacing {0,1}..{1,2} of "abc","def" by "X" gives "aXf"
  // and returns {0,2}.
  const TextPos end{from.line + newCount - 1, static_cast<int>(parts.back().size())};
  parts.back() += tail;

  const int oldCount = to.line - from.line + 1;
  auto first = lines_.begin() + from.line;
  // The line at from.line stays and is overwritten; only the lines after it up to to.line go.
  lines_.erase(first + 1, first + oldCount);
  lines_[static_cast<size_t>(from.line)] = std::move(parts.front());
  lines_.insert(lines_.begin() + from.line + 1, std::make_move_iterator(parts.begin() + 1),
                std::make_move_iterator(parts.end()));
  // Runs after lines_ changed but while rows_ still holds the old rows, which rewrapLines needs.
  rewrapLines(from.line, oldCount, newCount);
  return end;
}

std::string SonText::Between(TextPos from, TextPos to) const {
  if (to < from) std::swap(from, to);
  const auto& first = lines_[static_cast<size_t>(from.line)];
  if (from.line == to.line)
    return first.substr(static_cast<size_t>(from.offset), static_cast<size_t>(to.offset - from.offset));
  std::string out = first.substr(static_cast<size_t>(from.offset));
  for (int line = from.line + 1; line < to.line; ++line) {
    out += "\r\n";
    out += lines_[static_cast<size_t>(line)];
  }
  out += "\r\n";
  out.append(lines_[static_cast<size_t>(to.line)], 0, static_cast<size_t>(to.offset));
  return out;
}

bool SonText::SetColumn(int column) {
  column = std::max(column, kMinColumn);
  if (column == column_) return false;
  column_ = column;
  rewrapAll();
  return true;
}

std::string_view SonText::RowBytes(int row) const {
  const RowSpan& span = Row(row);
  return std::string_view(Line(span.line)).substr(static_cast<size_t>(span.start), static_cast<size_t>(span.len));
}

bool SonText::EndsLine(int row) const { return row + 1 >= RowCount() || Row(row + 1).line != Row(row).line; }

int SonText::RowOf(TextPos pos) const {
  auto after = std::upper_bound(rows_.begin(), rows_.end(), pos, [](const TextPos& p, const RowSpan& r) {
    return p.line < r.line || (p.line == r.line && p.offset < r.start);
  });
  return std::max(0, static_cast<int>(after - rows_.begin()) - 1);
}

TextPos SonText::PosOf(int row, int col) const {
  const RowSpan& span = Row(row);
  // A column past the row's end gives the row's end; the position still belongs to the row's line.
  return {span.line, span.start + std::clamp(col, 0, span.len)};
}

int SonText::CharLenAt(TextPos pos) const { return CharLen(Line(pos.line), static_cast<size_t>(pos.offset)); }

int SonText::SnapColumn(int row, int col) const {
  const std::string_view bytes = RowBytes(row);
  col = std::clamp(col, 0, static_cast<int>(bytes.size()));
  int i = 0;
  // Walks whole characters from the row's start, which never splits a double-byte pair. A column
  // inside a character returns that character's first byte.
  while (i < col) {
    const int len = CharLen(bytes, static_cast<size_t>(i));
    if (i + len > col) return i;
    i += len;
  }
  return col;
}

namespace {

// Columns taken by the character at byte i of a row that starts at column 0.
int charColumns(std::string_view bytes, size_t i, int col, int* byteLen) {
  *byteLen = SonText::CharLen(bytes, i);
  // A tab runs to the next stop of kTabCount: at column 4 it takes 2 columns, at column 6 it takes
  // 6.
  if (bytes[i] == '\t') return SonText::kTabCount - col % SonText::kTabCount;
  return *byteLen;
}

}  // namespace

int SonText::DisplayColumn(int row, int col) const {
  const std::string_view bytes = RowBytes(row);
  int display = 0;
  size_t i = 0;
  while (i < bytes.size() && static_cast<int>(i) < col) {
    int len = 0;
    display += charColumns(bytes, i, display, &len);
    i += static_cast<size_t>(len);
  }
  return display;
}

int SonText::ColumnAtDisplay(int row, int displayCol) const {
  const std::string_view bytes = RowBytes(row);
  int display = 0;
  size_t i = 0;
  while (i < bytes.size()) {
    int len = 0;
    const int width = charColumns(bytes, i, display, &len);
    // A display column inside a character's cells, such as the second cell of a double-byte
    // character, gives that character's first byte.
    if (displayCol < display + width) return static_cast<int>(i);
    display += width;
    i += static_cast<size_t>(len);
  }
  return static_cast<int>(bytes.size());
}

void SonText::wrapLine(int line, std::vector<RowSpan>& out) const {
  // The hot loop of every load and width change: one pass over the bytes.
  const std::string_view bytes = Line(line);
  const int n = static_cast<int>(bytes.size());
  const int column = column_;
  int start = 0;
  int col = 0;
  int i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(bytes[static_cast<size_t>(i)]);
    int len = 1;
    int width = 1;
    if (c == '\t')
      width = kTabCount - col % kTabCount;
    else if (i + 1 < n && platform::isSjisLead(c))
      len = width = 2;
    // A character that would pass the width starts a new row. With width 10, a double-byte
    // character at column 8 fits, but at column 9 it wraps. col > 0 lets a row's first character
    // stay even when too wide, so the loop always advances.
    if (col + width > column && col > 0) {
      out.push_back({line, start, i - start});
      start = i;
      col = 0;
      // At a row's start a tab reaches the first stop, a full kTabCount columns.
      if (c == '\t') width = kTabCount;
    }
    col += width;
    i += len;
  }
  // Pushed even for an empty line, so every line has at least one row.
  out.push_back({line, start, n - start});
}

void SonText::rewrapAll() {
  rows_.clear();
  rows_.reserve(lines_.size());
  for (int line = 0; line < LineCount(); ++line) wrapLine(line, rows_);
}

int SonText::firstRowOfLine(int line) const {
  // rows_ is sorted by line, so this finds the line's first row; for a line past the last it gives
  // RowCount().
  auto it = std::lower_bound(rows_.begin(), rows_.end(), line, [](const RowSpan& r, int l) { return r.line < l; });
  return static_cast<int>(it - rows_.begin());
}

void SonText::rewrapLines(int first, int oldCount, int newCount) {
  // rows_ still describes the old lines here.
  const int r0 = firstRowOfLine(first);
  const int r1 = firstRowOfLine(first + oldCount);
  std::vector<RowSpan> fresh;
  for (int line = first; line < first + newCount; ++line) wrapLine(line, fresh);
  // Shifted before the erase, while r1 still indexes the first row after the edited lines.
  if (const int delta = newCount - oldCount; delta != 0)
    for (size_t r = static_cast<size_t>(r1); r < rows_.size(); ++r) rows_[r].line += delta;
  rows_.erase(rows_.begin() + r0, rows_.begin() + r1);
  rows_.insert(rows_.begin() + r0, fresh.begin(), fresh.end());
}

// ---- Finding -------------------------------------------------------------

namespace {

// The subject for row r from byte column col: the row's own part, then the next
// rows of the same line until a match of the find string's length that starts
// on the own part's last byte fits. A hard line break is never crossed: the
// text's lines are what the search matched, and a match across one would mark
// something the document does not hold. Returns the own part's length.
size_t buildSubject(const SonText& text, int r, int col, size_t findLen, std::string& out) {
  const RowSpan& row = text.Row(r);
  const std::string& line = text.Line(row.line);
  const size_t begin = static_cast<size_t>(row.start + col);
  const size_t ownEnd = static_cast<size_t>(row.start + row.len);
  // A match of findLen bytes starting on the own part's last byte ends findLen - 1 bytes past
  // ownEnd. With ownEnd 20 and length 4, rows are added until end reaches 23.
  const size_t want = ownEnd + (findLen > 0 ? findLen - 1 : 0);
  size_t end = ownEnd;
  for (int next = r + 1; end < want && next < text.RowCount() && text.Row(next).line == row.line; ++next)
    end = static_cast<size_t>(text.Row(next).start + text.Row(next).len);
  out.assign(line, begin, end - begin);
  // Zero when col is at the row's end or the row is empty.
  return ownEnd - begin;
}

struct Found {
  int start;  // 0-based in the subject
  int len;
};

std::optional<Found> matchOwnPart(const std::string& subject, size_t ownLen, const std::string& findText,
                                  const SonFindCallback& find) {
  int pos = 0;
  int len = static_cast<int>(findText.size());
  // A reported position below 1 counts as no match.
  if (!find(subject, findText, pos, len) || pos < 1) return std::nullopt;
  const size_t start = static_cast<size_t>(pos - 1);
  // A match starting in the borrowed bytes is left for the later row, where it is found in that
  // row's own part.
  if (start >= ownLen) return std::nullopt;
  // The length stays within the subject, so a match never reaches past the bytes the subject
  // holds.
  len = std::clamp(len, 0, static_cast<int>(subject.size() - start));
  return Found{static_cast<int>(start), len};
}

}  // namespace

std::optional<SonMatch> SonFindForward(const SonText& text, int row, int col, const std::string& findText,
                                       const SonFindCallback& find) {
  if (findText.empty() || !find || row >= text.RowCount()) return std::nullopt;
  // A negative row starts at the top.
  row = std::max(row, 0);
  col = text.SnapColumn(row, col);
  std::string subject;
  for (int r = row; r < text.RowCount(); ++r, col = 0) {
    const size_t own = buildSubject(text, r, col, findText.size(), subject);
    // Empty rows and a column at a row's end are skipped; later rows start at column 0.
    if (own == 0) continue;
    // Adding col turns the subject offset back into the row's byte column.
    if (auto m = matchOwnPart(subject, own, findText, find)) return SonMatch{r, col + m->start, m->len};
  }
  return std::nullopt;
}

std::optional<SonMatch> SonFindBackward(const SonText& text, int row, int col, const std::string& findText,
                                        const SonFindCallback& find) {
  if (findText.empty() || !find || row < 0 || text.RowCount() == 0) return std::nullopt;
  row = std::min(row, text.RowCount() - 1);
  std::string subject;
  for (int r = row; r >= 0; --r) {
    // Only the starting row is cut at the caret's snapped column; rows above are searched to their
    // end.
    const int limit = r == row ? text.SnapColumn(row, col) : text.Row(r).len;
    const std::string_view bytes = text.RowBytes(r);
    // The matcher answers "first match from here", so walk the row's matches
    // and keep the last one that begins before the limit.
    std::optional<SonMatch> last;
    int from = 0;
    while (from < limit) {
      const size_t own = buildSubject(text, r, from, findText.size(), subject);
      const auto m = matchOwnPart(subject, own, findText, find);
      if (!m || from + m->start >= limit) break;
      last = SonMatch{r, from + m->start, m->len};
      // Moving on by one character from the last match's start finds overlapping matches and keeps
      // from on a character boundary.
      from = last->col + SonText::CharLen(bytes, static_cast<size_t>(last->col));
    }
    if (last) return last;
  }
  return std::nullopt;
}

}  // namespace zen::results
