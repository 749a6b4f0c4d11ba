// One hit in a result list, as the search makes it. The row is the only record of a result: the
// preview, the information pane, the actions and the saved list all read it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace zen::search {

// An excerpt's bytes: a piece of a text that may be shared. Every hit on one
// line points into that one line's text, so a line of many hits costs its
// length once, not once per hit. Reads like a std::string_view.
class Excerpt {
 public:
  Excerpt() = default;
  // A text of its own.
  Excerpt(std::string text)  // NOLINT(google-explicit-constructor): rows are written with plain strings
      : text_(std::make_shared<const std::string>(std::move(text))), length_(text_->size()) {}
  Excerpt(const char* text) : Excerpt(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  // `length` bytes from `start` of a shared text (clamped to it).
  Excerpt(std::shared_ptr<const std::string> text, std::size_t start, std::size_t length) : text_(std::move(text)) {
    if (!text_) return;
    start_ = std::min(start, text_->size());
    length_ = std::min(length, text_->size() - start_);
  }

  std::string_view view() const {
    return text_ ? std::string_view(*text_).substr(start_, length_) : std::string_view();
  }
  operator std::string_view() const { return view(); }  // NOLINT(google-explicit-constructor)
  std::string str() const { return std::string(view()); }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const char* data() const { return view().data(); }
  std::string_view substr(std::size_t pos, std::size_t count = std::string_view::npos) const {
    return view().substr(pos, count);
  }
  std::size_t find(std::string_view what, std::size_t pos = 0) const { return view().find(what, pos); }
  bool starts_with(std::string_view what) const { return view().starts_with(what); }
  bool ends_with(std::string_view what) const { return view().ends_with(what); }

  // The text object the excerpt points into (the same for the rows of one line).
  const std::string* sharedText() const { return text_.get(); }

  friend bool operator==(const Excerpt& a, std::string_view b) { return a.view() == b; }
  friend std::ostream& operator<<(std::ostream& out, const Excerpt& e) { return out << e.view(); }

 private:
  std::shared_ptr<const std::string> text_;
  std::size_t start_ = 0, length_ = 0;
};

struct ResultRow {
  // Column 0: the excerpt as the document's Shift_JIS bytes, kept raw so that
  // copying or saving it loses nothing (an excerpt may even end in half a
  // double-byte character). The rows of one line share that line's text.
  Excerpt excerpt;
  // Columns 1 to 6, UTF-8: file name, size ("123 KB"), last write time
  // ("yy/mm/dd hh:nn"), hit number within the file, line number (from 0) and
  // the folder, which ends with the native separator.
  std::string fileName, size, date, hitNumber, lineNumber, folder;
  // Position in the shared icon list; -1 for rows listed without a keyword.
  int icon = -1;
  // Where the hit lies in the excerpt (byte offset and length), for an
  // excerpt cut shorter around it.
  std::size_t hitOffset = 0, hitLength = 0;
};

// Makes the excerpts of one text's hits, in scan order, so that the hits of
// one line share its text: they point into one copy of the line. Only the
// first hit of a line much longer than its excerpt keeps a copy of that
// excerpt alone, so that one cut of a long line does not keep the whole line.
class LineExcerpts {
 public:
  Excerpt excerpt(std::size_t line, std::string_view lineText, std::size_t start, std::size_t length) {
    if (line != line_ || !seen_) {
      seen_ = true;
      line_ = line;
      text_.reset();
      if (lineText.size() > std::max<std::size_t>(2 * length, 4096))
        return Excerpt(std::string(lineText.substr(std::min(start, lineText.size()), length)));
    }
    if (!text_) text_ = std::make_shared<const std::string>(lineText);
    return Excerpt(text_, start, length);
  }

 private:
  bool seen_ = false;
  std::size_t line_ = 0;
  std::shared_ptr<const std::string> text_;
};

// The document's path: the folder followed by the file name. The folder is
// meant to end with the separator already; one is added only when it does not,
// so a folder written without it still names the right file.
inline std::string fullPath(const ResultRow& row) {
  if (row.folder.empty() || row.folder.back() == '/') return row.folder + row.fileName;
  return row.folder + '/' + row.fileName;
}

}  // namespace zen::search

// The result lists, the preview and the actions know it by this name.
namespace zen::results {
using search::fullPath;
using search::ResultRow;
}  // namespace zen::results
