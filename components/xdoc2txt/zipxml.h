// What the ZIP+XML office formats (Office Open XML, OpenDocument) share: a
// zip archive whose entries are read within fixed bounds, a namespace-aware
// streaming walk over one XML entry, and the builder that turns paragraphs,
// table rows and cells into lines of text.
//
// Hostile archives end in the text read so far: an entry inflating past its
// bound, a damaged entry, malformed XML, entity declarations or absurd nesting
// stop the walk of that entry quietly. Only a file that is no zip at all is an
// error.
#pragma once

#include "family.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct zip;
struct zip_file;

namespace xdoc::zipxml {

// One entry never inflates past 1 GiB, nor past 200 times its compressed size
// once it is past 32 MiB (real XML rarely packs tighter; a bomb always does).
inline constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kMaxRatio = 200;
inline constexpr std::uint64_t kRatioFloor = std::uint64_t{32} << 20;
// All entries read from one archive together, against many entries that share
// one compressed kernel.
inline constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t{1} << 30;
// The UTF-8 text gathered from one document.
inline constexpr std::size_t kMaxTextBytes = std::size_t{128} << 20;
// XML element nesting; real documents stay below a hundred.
inline constexpr int kMaxDepth = 16384;
// One start tag, comment or processing instruction (expat holds each whole).
inline constexpr std::size_t kMaxTokenBytes = std::size_t{16} << 20;
// Spreadsheet columns (XFD); cells beyond are dropped.
inline constexpr std::uint32_t kMaxColumns = 16384;

// "PK\3\4" (a local file header) or "PK\5\6" (an empty archive).
bool looksLikeZip(std::string_view head);

class Zip {
 public:
  // Throws xdoc::Error when the file cannot be opened as a zip.
  explicit Zip(const std::filesystem::path& path);
  ~Zip();
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Entry names are the raw bytes of the archive, never re-decoded; part
  // names are compared without regard to ASCII case.
  std::optional<std::uint64_t> find(std::string_view name) const;
  bool has(std::string_view name) const { return find(name).has_value(); }
  // Whether any entry name starts with `prefix` (ASCII case ignored).
  bool hasPrefix(std::string_view prefix) const;
  // A small entry whole, cut at `limit` bytes; nullopt when it is missing or
  // cannot be read.
  std::optional<std::string> readSmall(std::string_view name, std::size_t limit);

 private:
  friend class EntryReader;
  ::zip* zip_ = nullptr;
  std::filesystem::path path_;
  std::unordered_map<std::string, std::uint64_t> index_;  // lower-case raw name -> entry
  std::uint64_t budget_ = kMaxArchiveBytes;
};

// One entry read within its bounds.
class EntryReader {
 public:
  EntryReader(Zip& zip, std::uint64_t index);
  ~EntryReader();
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  bool opened() const { return file_ != nullptr; }
  // Up to `size` bytes; 0 at the end of the entry, at a bound or when the
  // entry is damaged (then cut() is true).
  std::size_t read(char* buffer, std::size_t size);
  bool cut() const { return cut_; }

 private:
  Zip& zip_;
  ::zip_file* file_ = nullptr;
  std::uint64_t allowed_ = 0;
  bool cut_ = false;
};

// The XML vocabularies the readers look at; one value per vocabulary, whatever
// prefix a file gives it and whichever of its published URIs it uses.
enum class Ns : std::uint8_t {
  None,  // no namespace
  Other,
  Rels,
  ContentTypes,
  W,   // WordprocessingML
  R,   // relationship references
  S,   // SpreadsheetML
  P,   // PresentationML
  A,   // DrawingML
  M,   // Office math
  MC,  // markup compatibility
  Office,
  Text,
  Table,
  Draw,
  Presentation,
  Style,
  Svg,
  Dc,
  Meta,
};

// The attributes of one element, as expat gives them.
class Attrs {
 public:
  explicit Attrs(const char** atts) : atts_(atts) {}
  // The value, or "" when the element has no such attribute. Unprefixed
  // attributes are in Ns::None.
  std::string_view get(Ns ns, std::string_view local) const;

 private:
  const char** atts_;
};

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  // Returns false to skip the element and everything inside it.
  virtual bool start(Ns ns, std::string_view local, const Attrs& attrs) = 0;
  virtual void end(Ns ns, std::string_view local) = 0;
  virtual void text(std::string_view utf8) = 0;
  // Asked after each event; true ends the walk (e.g. the text is full).
  virtual bool done() const { return false; }
};

enum class Parse {
  Missing,   // no such entry, or it cannot be opened
  Complete,  // the whole entry was walked
  Cut,       // stopped early: malformed XML, a bound, a damaged entry or done()
};

// Walks the entry `part` through `handler`. Markup-compatibility fallbacks
// are skipped (their Choice is read instead), so content is never seen twice.
Parse parsePart(Zip& zip, std::string_view part, XmlHandler& handler);

// Builds lines from paragraphs, table rows and cells: one line per paragraph
// or row, cells separated by TAB. Inside a cell, paragraphs, breaks and tabs
// become single spaces; paragraphs inside a paragraph (text boxes, notes)
// follow it on lines of their own.
class TextOut {
 public:
  explicit TextOut(std::size_t limit = kMaxTextBytes) : limit_(limit) {}

  void beginParagraph();
  // A comment attached to a paragraph or cell: its paragraphs follow the
  // text it is attached to (after the cell's text, or on lines of their own
  // after the paragraph). Ended by endParagraph().
  void beginNote();
  void endParagraph();
  void beginRow();
  // A row read `repeat` times gives as many lines.
  void endRow(std::uint64_t repeat = 1);
  void beginCell();
  // A cell read `repeat` times fills as many columns.
  void endCell(std::uint64_t repeat = 1);
  // The next cell of the open row goes to this column (0-based); only forward.
  void moveToColumn(std::uint32_t column);
  // Rows with no text give no line (spreadsheets are mostly empty rows).
  void setSkipEmptyRows(bool skip) { skipEmptyRows_ = skip; }

  // Text into the innermost open paragraph or cell; dropped elsewhere.
  void text(std::string_view utf8);
  void tab() { text("\t"); }
  void lineBreak() { text("\n"); }
  void spaces(std::size_t count);
  // A line of its own (a sheet's name) when nothing is open.
  void line(std::string_view utf8);

  bool inParagraph() const { return depth_ > 0 && frames_[depth_ - 1].kind == Kind::Paragraph; }
  bool full() const { return produced_ > limit_; }
  // Bytes of finished lines so far.
  std::size_t size() const { return out_.size(); }

  // Ends whatever a cut walk left open, so the next part starts clean.
  void closeAll();
  // Every line followed by CR LF.
  std::string finish();

 private:
  enum class Kind : std::uint8_t { Paragraph, Row, Cell };
  struct Frame {
    Kind kind = Kind::Paragraph;
    std::string text;   // paragraph or cell text; for a row, its cells so far
    std::string after;  // paragraph: paragraphs nested in it, each after a '\n'; cell: its notes
    bool note = false;
    std::uint32_t column = 0;   // row: the column of the next cell
    std::uint32_t written = 0;  // row: the columns its text covers
  };

  Frame& push(Kind kind);
  Frame* parent() { return depth_ > 0 ? &frames_[depth_ - 1] : nullptr; }
  void emit(std::string_view block);
  void appendCell(Frame& row, std::string_view cell);

  std::vector<Frame> frames_;  // kept between uses so their buffers are reused
  std::size_t depth_ = 0;
  std::string out_;
  std::size_t limit_;
  std::size_t produced_ = 0;
  bool skipEmptyRows_ = false;
};

// ASCII lower case, for part names.
std::string lowerAscii(std::string_view s);

}  // namespace xdoc::zipxml
