// The text behind the preview editor: Shift_JIS byte lines wrapped into display
// rows, and the row-by-row find that the editor drives through its matcher.
//
// No widgets here, so wrapping, positions and the find rules are tested and
// measured on their own.
#pragma once

#include "platform/encoding.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zen::results {

// A place in the text: a line and a byte offset in it (0 .. line length).
struct TextPos {
  int line = 0;
  int offset = 0;
  friend bool operator==(const TextPos&, const TextPos&) = default;
  friend auto operator<=>(const TextPos&, const TextPos&) = default;
};

// One display row: bytes [start, start + len) of a line. Rows never split a
// double-byte character; every line has at least one row.
struct RowSpan {
  int line = 0;
  int start = 0;
  int len = 0;
};

// The matcher the owner gives: subject and find string in Shift_JIS bytes.
// Returns true on a match with pos = its 1-based byte position in the subject
// and len = its byte length (preset to the find string's length).
using SonFindCallback =
    std::function<bool(const std::string& subject, const std::string& findText, int& pos, int& len)>;

// A found match: display row and byte column of its first byte, byte length.
struct SonMatch {
  int row = 0;
  int col = 0;
  int len = 0;
};

class SonText {
 public:
  static constexpr int kMinColumn = 10;
  static constexpr int kDefaultColumn = 72;
  static constexpr int kTabCount = 6;

  SonText();

  // The text as a whole. CR LF, CR and LF each end a line; text after the last
  // line break (possibly nothing) is the last line, so Text() gives back the
  // bytes that were set.
  void Clear();
  void SetBytes(std::string_view bytes);
  std::string Text() const;
  bool IsEmpty() const { return lines_.size() == 1 && lines_[0].empty(); }

  // Appends one line (with its line break) after the text.
  void AddLine(std::string_view line);

  // Replaces [from, to) by bytes (which may hold line breaks); returns the
  // position behind the inserted bytes. Only the touched lines are re-wrapped.
  TextPos Replace(TextPos from, TextPos to, std::string_view bytes);
  // The bytes of [from, to) with CR LF between lines.
  std::string Between(TextPos from, TextPos to) const;

  int LineCount() const { return static_cast<int>(lines_.size()); }
  const std::string& Line(int line) const { return lines_[static_cast<size_t>(line)]; }
  TextPos End() const;

  // Wrap width in half-width columns; values below kMinColumn are raised.
  // Returns true when the width changed (and the text was re-wrapped).
  int Column() const { return column_; }
  bool SetColumn(int column);

  int RowCount() const { return static_cast<int>(rows_.size()); }
  const RowSpan& Row(int row) const { return rows_[static_cast<size_t>(row)]; }
  std::string_view RowBytes(int row) const;
  bool EndsLine(int row) const;  // the row is the last of its line

  // The row holding pos; a position on a wrap boundary belongs to the later row.
  int RowOf(TextPos pos) const;
  TextPos PosOf(int row, int col) const;
  // A byte column of a row moved back one byte when it lies on the second byte
  // of a double-byte character, and kept within 0 .. row length.
  int SnapColumn(int row, int col) const;
  // Byte length of the character at a line position (1 at the line's end).
  int CharLenAt(TextPos pos) const;
  // Columns taken by the row's bytes [0, col) (a double-byte character takes
  // two, a tab runs to the next stop), and the byte column whose character
  // covers a display column (the row's length past its end).
  int DisplayColumn(int row, int col) const;
  int ColumnAtDisplay(int row, int displayCol) const;

  // Byte length of the character at byte i of a line-like byte string.
  static int CharLen(std::string_view bytes, size_t i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    return i + 1 < bytes.size() && platform::isSjisLead(c) ? 2 : 1;
  }

 private:
  void wrapLine(int line, std::vector<RowSpan>& out) const;
  void rewrapAll();
  void rewrapLines(int first, int oldCount, int newCount);
  int firstRowOfLine(int line) const;

  std::vector<std::string> lines_;
  std::vector<RowSpan> rows_;
  int column_ = kDefaultColumn;
};

// Forward find from (row, col): each row is examined with the subject made of
// the row's bytes from the search column on, followed by the next rows of the
// same line until a match starting at the row's last byte would fit; a match
// counts only when it begins in the examined row's own part.
std::optional<SonMatch> SonFindForward(const SonText& text, int row, int col, const std::string& findText,
                                       const SonFindCallback& find);

// Backward find: the last match beginning before (row, col) in that row, then
// the rows above, each searched from its end.
std::optional<SonMatch> SonFindBackward(const SonText& text, int row, int col, const std::string& findText,
                                        const SonFindCallback& find);

}  // namespace zen::results
