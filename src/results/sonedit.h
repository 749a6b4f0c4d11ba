// TSonEdit: the preview's text editor. It shows Shift_JIS text wrapped at a
// width in half-width columns on a fixed character grid (a double-byte
// character takes two cells), counts display rows from 0, finds row by row
// through a matcher the owner gives, and paints the last match until the caret
// moves or the text, selection or wrap changes.
//
// The control knows nothing of match modes: OnFind answers "first match in
// this subject", OnFindHit hears of every match found.
#pragma once

#include "results/sonedit_text.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFontMetricsF>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace zen::results {

class TSonEdit : public QAbstractScrollArea {
  Q_OBJECT

 public:
  static inline const QColor kColor{255, 255, 255};     // background
  static inline const QColor kSelColor{0, 0, 128};      // selection: navy
  static inline const QColor kCREOFcolor{0, 128, 128};  // end marks: teal
  static inline const QColor kDblSpaceColor{160, 160, 160};
  static constexpr int kTopMargin = 4;
  static constexpr int kLeftMargin = 10;
  static constexpr int kLineSpacePercent = 10;

  // Subject, find string, then the results: 1-based byte position of the
  // first match and its byte length (preset to the find string's length).
  using FindEvent = SonFindCallback;
  // Find string, the match's byte column and display row, its length, and the
  // running count of matches.
  using FindHitEvent = std::function<void(const std::string& findText, int col, int row, int len, int count)>;

  explicit TSonEdit(QWidget* parent = nullptr);

  // ---- Text (Shift_JIS bytes) ----
  // Empties the pane and scrolls to the top.
  void Clear();
  // Reads a text file whole, wraps it and scrolls to the top; throws
  // zen::Error when the file cannot be read.
  void LoadFromFile(const std::filesystem::path& file);
  void SetText(std::string_view sjis);
  void AddLine(std::string_view sjis);
  // The whole text, lines joined with CR LF; empty when the pane is.
  std::string Text() const { return text_.Text(); }
  bool IsEmpty() const { return text_.IsEmpty(); }
  std::string SelText() const;
  void SelectAll();
  // Puts the selection on the clipboard as plain text; nothing without one.
  void CopyToClipboard() const;
  void SetReadOnly(bool readOnly);

  // ---- Rows ----
  // Wrap width in half-width columns, never below 10; a new value re-wraps.
  int Column() const { return text_.Column(); }
  void SetColumn(int column);
  int RowCount() const { return text_.RowCount(); }
  std::string RowText(int row) const { return std::string(text_.RowBytes(row)); }
  int TopRow() const;

  // ---- Caret (byte column, display row) ----
  // A column below 0 becomes 0 and one past the row's end its end, a row past
  // the last the last; a column on a second byte moves back one byte. Counts
  // as a caret move: the painted match goes and find next starts here.
  void SetCaret(int col, int row);
  int CaretCol() const { return caretCol_; }
  int CaretRow() const { return caretRow_; }

  // ---- Finding ----
  void SetFindString(std::string_view sjis);
  const std::string& FindString() const { return findString_; }
  // Each returns whether a match was found. On a match the caret goes to its
  // first byte, the view follows and OnFindHit runs; otherwise nothing moves
  // and the next find in that direction starts over from the top (bottom).
  bool FindFirst();
  bool FindNext();
  bool FindPrev();
  // Paints the last found match with this background and its complementary
  // colour for the text.
  void MarkMatch(const QColor& background);
  bool HasMark() const { return mark_.on; }

  FindEvent OnFind;
  FindHitEvent OnFindHit;

  // Where the character at (byte column, display row) is drawn, in viewport
  // pixels (one cell for a half-width character, two for a full-width one).
  QRect CharRect(int col, int row) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct Mark {
    bool on = false;
    TextPos pos;
    int len = 0;
    QColor background;
    QColor text;
  };

  void textReplaced();
  void updateMetrics();
  void updateScrollBar();
  int visibleRows() const;
  void ensureRowVisible(int row);
  TextPos caretPos() const { return text_.PosOf(caretRow_, caretCol_); }
  // Moves the caret; a move by the user (or the owner) drops the painted match
  // and makes the next find start at the caret.
  void moveCaret(int row, int col, bool keepAnchor);
  void placeCaret(TextPos pos, bool keepAnchor);
  bool hasSelection() const { return anchor_ != caretPos(); }
  void clearMark();
  bool found(const std::optional<SonMatch>& match);
  void restartCaretBlink();
  void hitCell(const QPoint& viewportPos, int* row, int* col) const;
  void insertTyped(std::string_view sjis);
  void deleteSelection();

  // What the keys do (keyPressEvent holds the table).
  struct RowCol {
    int row;
    int col;
  };
  RowCol leftOfCaret() const;
  RowCol rightOfCaret() const;
  void moveToRow(int target, bool extend);
  void keyLeft(bool extend, bool ctrl);
  void keyRight(bool extend, bool ctrl);
  void keyUp(bool extend, bool ctrl);
  void keyDown(bool extend, bool ctrl);
  void keyPageUp(bool extend, bool ctrl);
  void keyPageDown(bool extend, bool ctrl);
  void keyHome(bool extend, bool ctrl);
  void keyEnd(bool extend, bool ctrl);
  void copyToClipboard() { CopyToClipboard(); }
  void cutToClipboard();
  void pasteFromClipboard();
  void typeLineBreak();
  void typeTab();
  void deleteBackward();
  void deleteForward();
  void startDrag();
  void paintRow(QPainter& p, const QFontMetricsF& metrics, int row, int y, TextPos selFrom, TextPos selTo) const;

  SonText text_;
  bool readOnly_ = false;

  int caretRow_ = 0;
  int caretCol_ = 0;
  int goalDisplayCol_ = -1;  // kept while moving up and down
  TextPos anchor_;

  std::string findString_;
  bool findFromCaret_ = true;  // the caret moved since the last find
  bool restartForward_ = false;
  bool restartBackward_ = false;
  bool lastMatchValid_ = false;
  TextPos lastMatch_;
  int lastMatchLen_ = 0;
  int matchCount_ = 0;
  Mark mark_;

  // The grid: cell width, row height, baseline; gridFont_ says whether a run
  // of characters lands on the grid when drawn in one go.
  qreal cellWidth_ = 8;
  int rowHeight_ = 16;
  int ascent_ = 12;
  bool gridFont_ = true;

  QTimer caretTimer_;
  bool caretShown_ = true;
  bool selecting_ = false;
  bool dragPending_ = false;
  QPoint pressPos_;
};

}  // namespace zen::results
