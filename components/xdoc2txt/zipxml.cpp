// Zip entries within bounds, the namespace-aware XML walk and the line builder
// shared by the Office Open XML and OpenDocument readers.
#include "zipxml.h"

// Debian's expat is built with DTD support; its header shows the billion-laughs
// guards only under this name.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <dlfcn.h>
#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

namespace xdoc::zipxml {

bool looksLikeZip(std::string_view head) {
  return head.size() >= 4 && head[0] == 'P' && head[1] == 'K' &&
         ((head[2] == '\x03' && head[3] == '\x04') || (head[2] == '\x05' && head[3] == '\x06'));
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// ---------------------------------------------------------------- libzip

// libzip, and the cryptography library it stands on, are loaded at the first
// zip the control opens: a host that reads only a .doc or a PDF need not pay
// for loading them, which costs more than reading a small document.
namespace {

struct LibZip {
  decltype(&::zip_open) open = nullptr;
  decltype(&::zip_get_num_entries) get_num_entries = nullptr;
  decltype(&::zip_get_name) get_name = nullptr;
  decltype(&::zip_discard) discard = nullptr;
  decltype(&::zip_stat_init) stat_init = nullptr;
  decltype(&::zip_stat_index) stat_index = nullptr;
  decltype(&::zip_fopen_index) fopen_index = nullptr;
  decltype(&::zip_fclose) fclose = nullptr;
  decltype(&::zip_fread) fread = nullptr;
  std::string error;
};

// Loaded once; the handle is never closed, so libzip stays for the life of
// the process.
LibZip loadLibZip() {
  LibZip z;
  void* handle = dlopen(ZEN_LIBZIP_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    z.error = why ? why : ZEN_LIBZIP_SONAME;
    return z;
  }
  bool complete = true;
  auto bind = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
    complete = complete && fn != nullptr;
  };
  bind(z.open, "zip_open");
  bind(z.get_num_entries, "zip_get_num_entries");
  bind(z.get_name, "zip_get_name");
  bind(z.discard, "zip_discard");
  bind(z.stat_init, "zip_stat_init");
  bind(z.stat_index, "zip_stat_index");
  bind(z.fopen_index, "zip_fopen_index");
  bind(z.fclose, "zip_fclose");
  bind(z.fread, "zip_fread");
  if (!complete) z.error = std::string(ZEN_LIBZIP_SONAME) + " lacks an entry point";
  return z;
}

const LibZip& libzip() {
  static const LibZip z = loadLibZip();
  if (!z.error.empty()) throw Error("ZIP を読むライブラリを読み込めません: " + z.error);
  return z;
}

}  // namespace

// ---------------------------------------------------------------- Zip

Zip::Zip(const std::filesystem::path& path) : path_(path) {
  const LibZip& z = libzip();
  int error = 0;
  zip_ = z.open(path.c_str(), ZIP_RDONLY, &error);
  if (!zip_) throw Error(path.string() + " は壊れているか ZIP 形式ではないため読めません");
  const zip_int64_t count = z.get_num_entries(zip_, 0);
  index_.reserve(count > 0 ? static_cast<std::size_t>(std::min<zip_int64_t>(count, 1 << 20)) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* name = z.get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name) index_.emplace(lowerAscii(name), static_cast<std::uint64_t>(i));  // the first of twins wins
  }
}

Zip::~Zip() {
  if (zip_) libzip().discard(zip_);
}

std::optional<std::uint64_t> Zip::find(std::string_view name) const {
  const auto it = index_.find(lowerAscii(name));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

bool Zip::hasPrefix(std::string_view prefix) const {
  const std::string lower = lowerAscii(prefix);
  return std::any_of(index_.begin(), index_.end(),
                     [&](const auto& entry) { return entry.first.compare(0, lower.size(), lower) == 0; });
}

std::optional<std::string> Zip::readSmall(std::string_view name, std::size_t limit) {
  const auto index = find(name);
  if (!index) return std::nullopt;
  EntryReader reader(*this, *index);
  if (!reader.opened()) return std::nullopt;
  std::string bytes;
  char buffer[16384];
  while (bytes.size() < limit) {
    const std::size_t n = reader.read(buffer, std::min(sizeof buffer, limit - bytes.size()));
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  return bytes;
}

// ---------------------------------------------------------------- EntryReader

EntryReader::EntryReader(Zip& zip, std::uint64_t index) : zip_(zip) {
  const LibZip& z = libzip();
  zip_stat_t st;
  z.stat_init(&st);
  std::uint64_t compressed = 0;
  if (z.stat_index(zip.zip_, index, ZIP_FL_ENC_RAW, &st) == 0 && (st.valid & ZIP_STAT_COMP_SIZE))
    compressed = std::min<std::uint64_t>(st.comp_size, kMaxEntryBytes);  // no overflow below
  allowed_ = std::min({kMaxEntryBytes, std::max(kRatioFloor, compressed * kMaxRatio), zip.budget_});
  file_ = z.fopen_index(zip.zip_, index, 0);
}

EntryReader::~EntryReader() {
  if (file_) libzip().fclose(file_);
}

std::size_t EntryReader::read(char* buffer, std::size_t size) {
  if (!file_ || cut_ || size == 0) return 0;
  if (allowed_ == 0) {
    cut_ = true;  // past the bound; whatever follows is not read
    return 0;
  }
  const zip_int64_t n = libzip().fread(file_, buffer, std::min<std::uint64_t>(size, allowed_));
  if (n < 0) {
    cut_ = true;  // damaged data or a checksum that does not match
    return 0;
  }
  allowed_ -= static_cast<std::uint64_t>(n);
  zip_.budget_ -= std::min(zip_.budget_, static_cast<std::uint64_t>(n));
  return static_cast<std::size_t>(n);
}

// ---------------------------------------------------------------- XML

namespace {

// Separates a namespace URI from the local name in the names expat reports;
// no URI or name holds this character.
constexpr char kNsSeparator = '\x01';

struct KnownNs {
  std::string_view uri;
  Ns ns;
};

// Transitional and Strict Office Open XML, OpenDocument and OpenOffice.org 1.
constexpr KnownNs kKnown[] = {
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", Ns::W},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", Ns::W},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::R},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::R},
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", Ns::S},
    {"http://purl.oclc.org/ooxml/spreadsheetml/main", Ns::S},
    {"http://schemas.openxmlformats.org/presentationml/2006/main", Ns::P},
    {"http://purl.oclc.org/ooxml/presentationml/main", Ns::P},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::A},
    {"http://purl.oclc.org/ooxml/drawingml/main", Ns::A},
    {"http://schemas.openxmlformats.org/officeDocument/2006/math", Ns::M},
    {"http://purl.oclc.org/ooxml/officeDocument/math", Ns::M},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", Ns::MC},
    {"http://schemas.openxmlformats.org/package/2006/relationships", Ns::Rels},
    {"http://schemas.openxmlformats.org/package/2006/content-types", Ns::ContentTypes},
    {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", Ns::Office},
    {"http://openoffice.org/2000/office", Ns::Office},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", Ns::Text},
    {"http://openoffice.org/2000/text", Ns::Text},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", Ns::Table},
    {"http://openoffice.org/2000/table", Ns::Table},
    {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", Ns::Draw},
    {"http://openoffice.org/2000/drawing", Ns::Draw},
    {"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0", Ns::Presentation},
    {"http://openoffice.org/2000/presentation", Ns::Presentation},
    {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", Ns::Style},
    {"http://openoffice.org/2000/style", Ns::Style},
    {"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0", Ns::Svg},
    {"http://www.w3.org/2000/svg", Ns::Svg},
    {"http://purl.org/dc/elements/1.1/", Ns::Dc},
    {"urn:oasis:names:tc:opendocument:xmlns:meta:1.0", Ns::Meta},
    {"http://openoffice.org/2000/meta", Ns::Meta},
};

Ns nsOf(std::string_view uri) {
  for (const KnownNs& k : kKnown)
    if (k.uri == uri) return k.ns;
  return Ns::Other;
}

struct Name {
  Ns ns;
  std::string_view local;
};

Name split(const char* name) {
  const std::string_view all(name);
  const std::size_t sep = all.find(kNsSeparator);
  if (sep == std::string_view::npos) return {Ns::None, all};
  return {nsOf(all.substr(0, sep)), all.substr(sep + 1)};
}

struct Walk {
  XML_Parser parser;
  XmlHandler& handler;
  int depth = 0;
  int skipFrom = 0;  // depth of the skipped element, 0 when none
  bool stopped = false;
  bool event = false;  // some element or text was reported since the last chunk

  void stop() {
    if (stopped) return;
    stopped = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts) {
  Walk& w = *static_cast<Walk*>(data);
  w.event = true;
  if (w.stopped) return;
  if (++w.depth > kMaxDepth) return w.stop();
  if (w.skipFrom) return;
  const Name n = split(name);
  if ((n.ns == Ns::MC && n.local == "Fallback") || !w.handler.start(n.ns, n.local, Attrs(atts))) {
    w.skipFrom = w.depth;
    return;
  }
  if (w.handler.done()) w.stop();
}

void XMLCALL onEnd(void* data, const XML_Char* name) {
  Walk& w = *static_cast<Walk*>(data);
  w.event = true;
  if (w.stopped) return;
  const int depth = w.depth--;
  if (w.skipFrom) {
    if (depth == w.skipFrom) w.skipFrom = 0;
    return;
  }
  const Name n = split(name);
  w.handler.end(n.ns, n.local);
  if (w.handler.done()) w.stop();
}

void XMLCALL onText(void* data, const XML_Char* s, int len) {
  Walk& w = *static_cast<Walk*>(data);
  w.event = true;
  if (w.stopped || w.skipFrom || len <= 0) return;
  w.handler.text(std::string_view(s, static_cast<std::size_t>(len)));
  if (w.handler.done()) w.stop();
}

// Office files declare no entities; a document that does is refused from
// there on, which ends billion-laughs and external-entity tricks alike.
void XMLCALL onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                          const XML_Char*, const XML_Char*) {
  static_cast<Walk*>(data)->stop();
}

struct ParserFree {
  void operator()(XML_ParserStruct* p) const { XML_ParserFree(p); }
};

}  // namespace

std::string_view Attrs::get(Ns ns, std::string_view local) const {
  if (!atts_) return {};
  for (const char** a = atts_; a[0]; a += 2) {
    const Name n = split(a[0]);
    if (n.ns == ns && n.local == local) return a[1];
  }
  return {};
}

Parse parsePart(Zip& zip, std::string_view part, XmlHandler& handler) {
  const auto index = zip.find(part);
  if (!index) return Parse::Missing;
  EntryReader reader(zip, *index);
  if (!reader.opened()) return Parse::Missing;

  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, kNsSeparator));
  if (!parser) throw std::bad_alloc();
  Walk walk{parser.get(), handler};
  XML_SetUserData(parser.get(), &walk);
  XML_SetElementHandler(parser.get(), onStart, onEnd);
  XML_SetCharacterDataHandler(parser.get(), onText);
  XML_SetEntityDeclHandler(parser.get(), onEntityDecl);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser.get(), 20.0f);
  XML_SetBillionLaughsAttackProtectionActivationThreshold(parser.get(), 1 << 20);

  constexpr int kChunk = 1 << 16;
  std::size_t quiet = 0;  // bytes fed since expat last reported anything
  for (;;) {
    void* buffer = XML_GetBuffer(parser.get(), kChunk);
    if (!buffer) return Parse::Cut;
    const std::size_t n = reader.read(static_cast<char*>(buffer), kChunk);
    const bool last = n == 0;
    if (XML_ParseBuffer(parser.get(), static_cast<int>(n), last) != XML_STATUS_OK) return Parse::Cut;
    if (walk.stopped) return Parse::Cut;
    if (last) break;
    // Expat keeps a start tag, comment or processing instruction whole until
    // it ends; one that never does would grow its buffer without end.
    quiet = walk.event ? 0 : quiet + n;
    walk.event = false;
    if (quiet > kMaxTokenBytes) return Parse::Cut;
  }
  return reader.cut() ? Parse::Cut : Parse::Complete;
}

// ---------------------------------------------------------------- TextOut

TextOut::Frame& TextOut::push(Kind kind) {
  if (depth_ == frames_.size()) frames_.emplace_back();
  Frame& f = frames_[depth_++];
  f.kind = kind;
  f.text.clear();
  f.after.clear();
  f.column = 0;
  f.written = 0;
  f.note = false;
  return f;
}

void TextOut::beginParagraph() { push(Kind::Paragraph); }
void TextOut::beginNote() { push(Kind::Paragraph).note = true; }
void TextOut::beginRow() { push(Kind::Row); }
void TextOut::beginCell() { push(Kind::Cell); }

void TextOut::text(std::string_view utf8) {
  if (depth_ == 0) return;
  Frame& f = frames_[depth_ - 1];
  if (f.kind == Kind::Row) return;
  f.text.append(utf8);
  produced_ += utf8.size();
}

void TextOut::spaces(std::size_t count) {
  if (depth_ == 0 || frames_[depth_ - 1].kind == Kind::Row) return;
  frames_[depth_ - 1].text.append(count, ' ');
  produced_ += count;
}

void TextOut::line(std::string_view utf8) {
  if (depth_ > 0) return text(utf8);
  emit(utf8);
  produced_ += utf8.size();
}

void TextOut::emit(std::string_view block) {
  for (std::size_t nl; (nl = block.find('\n')) != std::string_view::npos; block.remove_prefix(nl + 1)) {
    out_.append(block.substr(0, nl));
    out_ += "\r\n";
  }
  out_.append(block);
  out_ += "\r\n";
}

void TextOut::endParagraph() {
  if (depth_ == 0 || frames_[depth_ - 1].kind != Kind::Paragraph) return;
  Frame& p = frames_[--depth_];
  // A paragraph with no text of its own is only what it holds (a text box).
  p.text.append(p.after, p.text.empty() && !p.after.empty() ? 1 : 0);
  Frame* up = parent();
  if (!up) {
    emit(p.text);
  } else if (up->kind == Kind::Cell && p.note) {
    if (!p.text.empty()) {
      if (!up->after.empty()) up->after += ' ';
      up->after += p.text;
    }
  } else if (up->kind == Kind::Cell) {
    if (!p.text.empty()) {
      if (!up->text.empty()) up->text += ' ';
      up->text += p.text;
    }
  } else if (up->kind == Kind::Paragraph) {
    if (!p.text.empty()) {
      up->after += '\n';
      up->after += p.text;
    }
  }
  // A paragraph straight inside a row has no place in it and is dropped.
}

void TextOut::appendCell(Frame& row, std::string_view cell) {
  if (row.column >= kMaxColumns) return;
  const std::uint32_t tabs = row.column - row.written + (row.written > 0 ? 1 : 0);
  row.text.append(tabs, '\t');
  row.text.append(cell);
  produced_ += tabs;
  row.written = ++row.column;
}

void TextOut::endCell(std::uint64_t repeat) {
  if (depth_ == 0 || frames_[depth_ - 1].kind != Kind::Cell) return;
  Frame& c = frames_[--depth_];
  if (!c.after.empty()) {
    if (!c.text.empty()) c.text += ' ';
    c.text += c.after;
  }
  // A cell is one field of its row's line.
  std::replace_if(
      c.text.begin(), c.text.end(), [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }, ' ');
  Frame* up = parent();
  if (!up) {
    emit(c.text);
  } else if (up->kind == Kind::Row) {
    if (c.text.empty()) {
      up->column = static_cast<std::uint32_t>(std::min<std::uint64_t>(up->column + repeat, kMaxColumns));
    } else {
      for (std::uint64_t i = 0; i < repeat && up->column < kMaxColumns && !full(); ++i) {
        appendCell(*up, c.text);
        produced_ += c.text.size();
      }
    }
  } else if (!c.text.empty()) {
    up->text += up->text.empty() ? "" : " ";
    up->text += c.text;
  }
}

void TextOut::moveToColumn(std::uint32_t column) {
  if (depth_ == 0 || frames_[depth_ - 1].kind != Kind::Row) return;
  Frame& row = frames_[depth_ - 1];
  if (column > row.column) row.column = std::min(column, kMaxColumns);
}

void TextOut::endRow(std::uint64_t repeat) {
  if (depth_ == 0 || frames_[depth_ - 1].kind != Kind::Row) return;
  Frame& r = frames_[--depth_];
  if (r.written == 0 && skipEmptyRows_) return;
  Frame* up = parent();
  if (!up) {
    for (std::uint64_t i = 0; i < repeat && (i == 0 || !full()); ++i) {
      emit(r.text);
      if (i > 0) produced_ += r.text.size();
    }
  } else if (up->kind == Kind::Cell) {
    // A table inside a cell: its rows join the cell's text.
    if (r.written > 0) {
      if (!up->text.empty()) up->text += ' ';
      up->text += r.text;
    }
  } else if (up->kind == Kind::Paragraph) {
    up->after += '\n';
    up->after += r.text;
  }
}

void TextOut::closeAll() {
  while (depth_ > 0) {
    switch (frames_[depth_ - 1].kind) {
      case Kind::Paragraph: endParagraph(); break;
      case Kind::Row: endRow(); break;
      case Kind::Cell: endCell(); break;
    }
  }
}

std::string TextOut::finish() {
  closeAll();
  return std::move(out_);
}

}  // namespace xdoc::zipxml
