// Mail (.eml) and web archives (.mht): an own MIME reader, because general
// MIME libraries decode Shift_JIS and ISO-2022-JP strictly and lose the NEC
// and IBM extension characters Japanese mail is full of.
//
// A message is read in place: every entity is a view into the file's bytes,
// and only the parts that give text are decoded. Nesting is cut at
// kMaxDepth, so hostile messages cost time in proportion to their size.
#include "family.h"
#include "html.h"
#include "mime_charset.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace xdoc {
namespace {

using text::lower;

constexpr int kMaxDepth = 32;
// An encoded word is at most 75 characters; a much longer one is taken as
// plain text rather than searched for its end.
constexpr std::size_t kMaxEncodedWord = 1024;

bool isWsp(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return isWsp(c) || c == '\r' || c == '\n'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// --- Transfer encodings -------------------------------------------------------

// Characters outside the alphabet are skipped; "=" ends a group of four, so
// pieces joined without care still decode; a cut group gives its whole bytes.
std::string decodeBase64(std::string_view in) {
  std::string out;
  out.reserve(in.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  auto flushGroup = [&] {
    // 2 characters make one byte, 3 make two; 1 makes none.
    if (count == 2) out += static_cast<char>(bits >> 4);
    if (count == 3) {
      out += static_cast<char>(bits >> 10);
      out += static_cast<char>(bits >> 2);
    }
    count = 0;
    bits = 0;
  };
  for (char ch : in) {
    int v;
    if (ch >= 'A' && ch <= 'Z')
      v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z')
      v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9')
      v = ch - '0' + 52;
    else if (ch == '+')
      v = 62;
    else if (ch == '/')
      v = 63;
    else {
      if (ch == '=') flushGroup();
      continue;
    }
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      count = 0;
      bits = 0;
    }
  }
  flushGroup();
  return out;
}

// `underscoreIsSpace` for the Q encoding of header words.
std::string decodeQuotedPrintable(std::string_view in, bool underscoreIsSpace) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '_' && underscoreIsSpace) {
      out += ' ';
    } else if (c != '=') {
      out += c;
    } else if (i + 2 < in.size() && hexValue(in[i + 1]) >= 0 && hexValue(in[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
      i += 2;
    } else {
      // A soft line break ("=" at the end of a line, maybe after blanks).
      std::size_t j = i + 1;
      while (j < in.size() && isWsp(in[j])) ++j;
      if (j < in.size() && (in[j] == '\r' || in[j] == '\n')) {
        if (in[j] == '\r' && j + 1 < in.size() && in[j + 1] == '\n') ++j;
        i = j;
      } else if (j >= in.size()) {
        i = j;
      } else {
        out += c;  // a stray "=" stays
      }
    }
  }
  return out;
}

// --- Header fields -------------------------------------------------------------

struct Field {
  std::string name;        // lower case
  std::string_view value;  // raw, folds still in it
};

// Header text without its folds: a line break followed by blanks is the blanks.
std::string unfold(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
  return std::string(trim(out));
}

// A run of header text: plain bytes, or the bytes of an encoded word with
// its charset.
struct Piece {
  bool encoded = false;
  std::string charset;
  std::string bytes;
};

// "=?charset?B?...?=" at `at`; the end of the word on success.
std::optional<std::size_t> encodedWord(std::string_view s, std::size_t at, Piece& piece) {
  const std::size_t q1 = s.find('?', at + 2);
  if (q1 == std::string_view::npos || q1 + 3 >= s.size() || s[q1 + 2] != '?') return std::nullopt;
  const char encoding = static_cast<char>(s[q1 + 1] | 0x20);
  if (encoding != 'b' && encoding != 'q') return std::nullopt;
  const std::size_t textStart = q1 + 3;
  const std::size_t end = s.substr(0, std::min(s.size(), textStart + kMaxEncodedWord)).find("?=", textStart);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view charset = s.substr(at + 2, q1 - at - 2);
  charset = charset.substr(0, charset.find('*'));  // "ISO-2022-JP*ja": the language goes
  if (charset.empty() || charset.find_first_of(" \t\r\n") != std::string_view::npos) return std::nullopt;
  const std::string_view text = s.substr(textStart, end - textStart);
  piece.encoded = true;
  piece.charset = std::string(charset);
  piece.bytes = encoding == 'b' ? decodeBase64(text) : decodeQuotedPrintable(text, true);
  return end + 2;
}

// Unlabelled bytes in a header (8-bit text, or ISO-2022-JP written raw, as
// many Japanese mailers do) are read by detection.
std::u16string decodeLabelled(std::string_view bytes, std::string_view label) {
  std::string charset = text::charsetFor(label);
  if (charset.empty() || charset == "WINDOWS-1252") {
    // Japanese mail often calls its text us-ascii or says nothing; 8-bit
    // bytes or escapes in it tell otherwise.
    const bool plain = std::none_of(bytes.begin(), bytes.end(),
                                    [](char c) { return static_cast<unsigned char>(c) >= 0x80 || c == '\x1B'; });
    const std::string low = lower(label);
    if (!plain && (charset.empty() || low == "us-ascii" || low == "ascii"))
      charset.clear();
    else if (charset.empty())
      charset = "UTF-8";
  }
  return text::decode(bytes, charset);
}

// A header value as text: folds removed, encoded words (RFC 2047) decoded.
// Adjacent words of one charset are decoded together, since mailers split a
// multibyte character or an ISO-2022-JP escape across them.
std::u16string headerText(std::string_view raw) {
  const std::string value = unfold(raw);
  std::vector<Piece> pieces;
  std::size_t plainStart = 0;
  auto addPlain = [&](std::size_t end) {
    if (end > plainStart) pieces.push_back(Piece{false, {}, value.substr(plainStart, end - plainStart)});
  };
  for (std::size_t at = value.find("=?"); at != std::string::npos; at = value.find("=?", at)) {
    Piece piece;
    const std::optional<std::size_t> end = encodedWord(value, at, piece);
    if (!end) {
      at += 2;
      continue;
    }
    addPlain(at);
    // Blanks between two encoded words are no text.
    if (pieces.size() >= 2 && !pieces.back().encoded && pieces[pieces.size() - 2].encoded &&
        trim(pieces.back().bytes).empty())
      pieces.pop_back();
    if (!pieces.empty() && pieces.back().encoded && lower(pieces.back().charset) == lower(piece.charset))
      pieces.back().bytes += piece.bytes;
    else
      pieces.push_back(std::move(piece));
    at = plainStart = *end;
  }
  addPlain(value.size());
  std::u16string out;
  for (const Piece& p : pieces) out += decodeLabelled(p.bytes, p.encoded ? p.charset : std::string());
  // One line per field: whatever an encoded word smuggles in stays on it.
  for (char16_t& c : out)
    if (c < 0x20) c = u' ';
  return out;
}

// --- Structured fields: Content-Type and Content-Disposition ------------------

struct Parameter {
  std::string bytes;    // the value, percent-decoded where RFC 2231 says so
  std::string charset;  // from RFC 2231, else empty
  bool extended = false;
};

struct Structured {
  std::string value;  // "text/plain", "attachment" (lower case)
  std::map<std::string, Parameter> params;
};

std::string percentDecode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Skips blanks and (nested) comments.
void skipCfws(std::string_view s, std::size_t& i) {
  while (i < s.size()) {
    if (isSpace(s[i])) {
      ++i;
    } else if (s[i] == '(') {
      int depth = 0;
      for (; i < s.size(); ++i) {
        if (s[i] == '\\')
          ++i;
        else if (s[i] == '(')
          ++depth;
        else if (s[i] == ')' && --depth == 0)
          break;
      }
      ++i;
    } else {
      break;
    }
  }
  // A comment left open (or ending in a lone backslash) runs to the end, not past it.
  if (i > s.size()) i = s.size();
}

std::string quotedString(std::string_view s, std::size_t& i) {
  std::string out;
  for (++i; i < s.size() && s[i] != '"'; ++i) {
    if (s[i] == '\\' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  if (i < s.size()) ++i;  // past the closing quote, if there is one
  return out;
}

Structured parseStructured(std::string_view raw) {
  const std::string s = unfold(raw);
  Structured result;
  std::size_t i = 0;
  skipCfws(s, i);
  const std::size_t start = i;
  while (i < s.size() && s[i] != ';' && !isSpace(s[i]) && s[i] != '(') ++i;
  result.value = lower(s.substr(start, i - start));

  // name*N[*]=value pieces of RFC 2231, gathered before they are joined.
  struct Section {
    std::string value;
    bool encoded = false;
  };
  std::map<std::string, std::map<int, Section>> sections;
  while (i < s.size()) {
    const std::size_t semicolon = s.find(';', i);
    if (semicolon == std::string::npos) break;
    i = semicolon + 1;
    skipCfws(s, i);
    const std::size_t nameStart = i;
    while (i < s.size() && s[i] != '=' && s[i] != ';' && !isSpace(s[i])) ++i;
    std::string name = lower(s.substr(nameStart, i - nameStart));
    skipCfws(s, i);
    if (i >= s.size() || s[i] != '=' || name.empty()) continue;
    ++i;
    skipCfws(s, i);
    std::string value;
    if (i < s.size() && s[i] == '"') {
      value = quotedString(s, i);
    } else {
      // Unquoted: up to the next ";" (mailers leave blanks in file names).
      const std::size_t end = std::min(s.find(';', i), s.size());
      value = std::string(trim(std::string_view(s).substr(i, end - i)));
      i = end;
    }
    bool encoded = false;
    int section = -1;
    if (!name.empty() && name.back() == '*') {
      encoded = true;
      name.pop_back();
    }
    if (const std::size_t star = name.find('*'); star != std::string::npos) {
      const std::string digits = name.substr(star + 1);
      if (digits.empty() || digits.size() > 3 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
      section = std::stoi(digits);
      name.resize(star);
    }
    if (section < 0) {
      if (!result.params.count(name) || encoded) {
        Parameter p;
        p.extended = encoded;
        if (encoded) {
          const std::size_t q1 = value.find('\''), q2 = q1 == std::string::npos ? q1 : value.find('\'', q1 + 1);
          if (q2 != std::string::npos) {
            p.charset = value.substr(0, q1);
            value = value.substr(q2 + 1);
          }
          p.bytes = percentDecode(value);
        } else {
          p.bytes = value;
        }
        result.params[name] = std::move(p);
      }
    } else {
      sections[name][section] = Section{value, encoded};
    }
  }
  for (auto& [name, parts] : sections) {
    if (result.params.count(name) && result.params[name].extended) continue;
    Parameter p;
    p.extended = true;
    for (auto& [index, part] : parts) {
      std::string value = part.value;
      if (index == 0 && part.encoded) {
        const std::size_t q1 = value.find('\''), q2 = q1 == std::string::npos ? q1 : value.find('\'', q1 + 1);
        if (q2 != std::string::npos) {
          p.charset = value.substr(0, q1);
          value = value.substr(q2 + 1);
        }
      }
      p.bytes += part.encoded ? percentDecode(value) : value;
    }
    result.params[name] = std::move(p);
  }
  return result;
}

std::u16string parameterText(const Parameter& p) {
  if (p.extended && !p.charset.empty()) return decodeLabelled(p.bytes, p.charset);
  // Many mailers put encoded words into quoted file names.
  return headerText(p.bytes);
}

// --- Entities ------------------------------------------------------------------

struct Entity {
  std::vector<Field> fields;
  std::string_view body;
  Structured type;         // value "text/plain" when the field is missing
  Structured disposition;  // value empty when the field is missing

  const Field* field(std::string_view name) const {
    for (const Field& f : fields)
      if (f.name == name) return &f;
    return nullptr;
  }
  bool is(std::string_view mediaType) const { return type.value == mediaType; }
  bool isMultipart() const { return type.value.rfind("multipart/", 0) == 0; }
  std::string param(const std::string& name) const {
    const auto it = type.params.find(name);
    return it == type.params.end() ? std::string() : it->second.bytes;
  }
};

// Splits the header from the body at the first empty line. A line that is no
// field ends the header there (junk before the first field is skipped, such
// as an mbox "From " line).
Entity parseEntity(std::string_view bytes) {
  Entity e;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t lineEnd = std::min(bytes.find('\n', pos), bytes.size());
    std::string_view line = bytes.substr(pos, lineEnd - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t next = std::min(lineEnd + 1, bytes.size());
    if (line.empty()) {
      pos = next;
      break;
    }
    if (isWsp(line.front())) {
      if (!e.fields.empty()) {
        // A fold: the field's value runs on to the end of this line.
        Field& f = e.fields.back();
        f.value =
            std::string_view(f.value.data(), static_cast<std::size_t>(line.data() + line.size() - f.value.data()));
      }
      pos = next;
      continue;
    }
    const std::size_t colon = line.find(':');
    const std::string_view name = colon == std::string_view::npos ? std::string_view() : trim(line.substr(0, colon));
    if (name.empty() || name.find_first_of(" \t") != std::string_view::npos) {
      if (!e.fields.empty()) break;  // the body starts without an empty line
      pos = next;
      continue;
    }
    e.fields.push_back(Field{lower(name), line.substr(colon + 1)});
    pos = next;
  }
  e.body = bytes.substr(std::min(pos, bytes.size()));
  if (const Field* f = e.field("content-type")) e.type = parseStructured(f->value);
  if (e.type.value.find('/') == std::string::npos) e.type.value = "text/plain";
  if (const Field* f = e.field("content-disposition")) e.disposition = parseStructured(f->value);
  return e;
}

// The body parts of a multipart entity. The close delimiter may be missing;
// then the last part runs to the end.
std::vector<std::string_view> splitParts(std::string_view body, const std::string& boundary) {
  std::vector<std::string_view> parts;
  if (boundary.empty()) return parts;
  const std::string delimiter = "--" + boundary;
  std::size_t partStart = std::string_view::npos;
  std::size_t pos = 0;
  while (pos < body.size()) {
    const std::size_t lineEnd = std::min(body.find('\n', pos), body.size());
    std::string_view line = body.substr(pos, lineEnd - pos);
    const std::size_t next = std::min(lineEnd + 1, body.size());
    if (line.substr(0, delimiter.size()) == delimiter) {
      std::string_view rest = line.substr(delimiter.size());
      const bool close = rest.substr(0, 2) == "--";
      if (close) rest.remove_prefix(2);
      if (trim(rest).empty()) {
        if (partStart != std::string_view::npos) {
          // The line break before a delimiter belongs to the delimiter.
          std::size_t end = pos;
          if (end > partStart && body[end - 1] == '\n') --end;
          if (end > partStart && body[end - 1] == '\r') --end;
          parts.push_back(body.substr(partStart, end - partStart));
        }
        if (close) return parts;
        partStart = next;
      }
    }
    pos = next;
  }
  if (partStart != std::string_view::npos && partStart < body.size()) parts.push_back(body.substr(partStart));
  return parts;
}

std::string transferDecoded(const Entity& e) {
  std::string encoding;
  if (const Field* f = e.field("content-transfer-encoding")) encoding = lower(trim(unfold(f->value)));
  if (encoding == "base64") return decodeBase64(e.body);
  if (encoding == "quoted-printable") return decodeQuotedPrintable(e.body, false);
  return std::string(e.body);
}

// A text part's lines, each ended with CR LF.
std::u16string plainText(const Entity& e) {
  std::u16string decoded = decodeLabelled(transferDecoded(e), e.param("charset"));
  std::u16string out;
  out.reserve(decoded.size() + 2);
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const char16_t c = decoded[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < decoded.size() && decoded[i + 1] == u'\n') ++i;
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  if (!out.empty() && out.back() != u'\n') out += u"\r\n";
  return out;
}

// The part's charset comes before the page's own declaration, except the
// us-ascii that mailers put on anything.
std::u16string htmlText(const Entity& e) {
  std::string label = e.param("charset");
  if (lower(trim(label)) == "us-ascii") label.clear();
  return html::toText(transferDecoded(e), label);
}

std::u16string attachmentName(const Entity& e) {
  for (const Structured* s : {&e.disposition, &e.type}) {
    for (const char* key : {"filename", "name"}) {
      const auto it = s->params.find(key);
      if (it != s->params.end()) {
        std::u16string name = parameterText(it->second);
        if (!name.empty()) return name;
      }
    }
  }
  return {};
}

// --- The entity tree --------------------------------------------------------------

// Entities in a message at most; parts beyond are not read.
constexpr std::size_t kMaxEntities = 10000;

struct Node {
  Entity entity;
  std::vector<Node> children;  // the parts of a multipart entity
};

// Every level splits its own body once, so a message costs at most
// kMaxDepth passes over its bytes.
Node buildTree(std::string_view bytes, int depth, std::size_t& budget) {
  Node node{parseEntity(bytes), {}};
  if (!node.entity.isMultipart() || depth >= kMaxDepth) return node;
  for (std::string_view part : splitParts(node.entity.body, node.entity.param("boundary"))) {
    if (budget == 0) break;
    --budget;
    node.children.push_back(buildTree(part, depth + 1, budget));
  }
  return node;
}

Node buildTree(std::string_view bytes) {
  std::size_t budget = kMaxEntities;
  return buildTree(bytes, 0, budget);
}

bool contains(const Node& node, std::string_view mediaType) {
  const Entity& e = node.entity;
  if (e.disposition.value == "attachment") return false;
  if (e.is(mediaType)) return true;
  return std::any_of(node.children.begin(), node.children.end(),
                     [&](const Node& child) { return contains(child, mediaType); });
}

// The root of a multipart/related: the part named by its "start" parameter,
// else the first.
std::size_t relatedRoot(const Node& node) {
  const std::string start = std::string(trim(node.entity.param("start")));
  if (!start.empty()) {
    for (std::size_t i = 0; i < node.children.size(); ++i) {
      const Field* id = node.children[i].entity.field("content-id");
      if (id && unfold(id->value) == start) return i;
    }
  }
  return 0;
}

// --- Mail -----------------------------------------------------------------------

struct MailText {
  std::vector<std::u16string> plain;
  std::vector<std::u16string> html;
  std::vector<std::u16string> attachments;
};

// The part of a multipart/alternative to show: plain text where there is
// one, else the first that holds HTML, else the last.
const Node& chooseAlternative(const Node& node) {
  for (const char* wanted : {"text/plain", "text/html"})
    for (const Node& child : node.children)
      if (contains(child, wanted)) return child;
  return node.children.back();
}

void collectMail(const Node& node, MailText& mail) {
  const Entity& e = node.entity;
  if (e.isMultipart()) {
    if (node.children.empty()) return;
    if (e.is("multipart/alternative")) {
      collectMail(chooseAlternative(node), mail);
    } else if (e.is("multipart/related")) {
      // The other parts are the root's pictures and style sheets.
      collectMail(node.children[relatedRoot(node)], mail);
    } else {
      for (const Node& child : node.children) collectMail(child, mail);
    }
    return;
  }
  if (e.disposition.value != "attachment") {
    if (e.is("text/plain") || e.is("text/html")) {
      std::u16string text = e.is("text/plain") ? plainText(e) : htmlText(e);
      if (!text.empty()) (e.is("text/plain") ? mail.plain : mail.html).push_back(std::move(text));
      return;
    }
  }
  std::u16string name = attachmentName(e);
  // A forwarded message without a file name goes by its subject.
  if (name.empty() && e.is("message/rfc822")) {
    const std::string inner = transferDecoded(e);
    // The entity must outlive the field it hands out.
    const Entity message = parseEntity(inner);
    if (const Field* subject = message.field("subject")) name = headerText(subject->value);
  }
  if (!name.empty()) mail.attachments.push_back(std::move(name));
}

std::u16string mailText(std::string_view bytes) {
  const Node top = buildTree(bytes);
  std::u16string out;
  static const std::pair<const char*, const char16_t*> kShown[] = {
      {"from", u"From: "}, {"to", u"To: "}, {"cc", u"Cc: "}, {"date", u"Date: "}, {"subject", u"Subject: "}};
  for (const auto& [name, label] : kShown) {
    if (const Field* f = top.entity.field(name)) {
      out += label;
      out += headerText(f->value);
      out += u"\r\n";
    }
  }
  MailText mail;
  collectMail(top, mail);
  const std::vector<std::u16string>& bodies = mail.plain.empty() ? mail.html : mail.plain;
  if (!out.empty() && !bodies.empty()) out += u"\r\n";
  for (const std::u16string& body : bodies) out += body;
  for (const std::u16string& name : mail.attachments) {
    out += name;
    out += u"\r\n";
  }
  return out;
}

// --- Web archives ---------------------------------------------------------------

// The first part of `mediaType`, the root of a multipart/related first.
const Node* findPart(const Node& node, std::string_view mediaType) {
  if (node.children.empty()) return node.entity.is(mediaType) ? &node : nullptr;
  const std::size_t root = node.entity.is("multipart/related") ? relatedRoot(node) : 0;
  if (const Node* found = findPart(node.children[root], mediaType)) return found;
  for (std::size_t i = 0; i < node.children.size(); ++i)
    if (i != root)
      if (const Node* found = findPart(node.children[i], mediaType)) return found;
  return nullptr;
}

// The text of the main HTML part; of a plain text part where there is none.
std::u16string archiveText(std::string_view bytes) {
  const Node top = buildTree(bytes);
  if (const Node* page = findPart(top, "text/html")) return htmlText(page->entity);
  if (const Node* page = findPart(top, "text/plain")) return plainText(page->entity);
  return {};
}

std::u16string extractMail(const FileHead& file) {
  std::u16string out = mailText(text::readWhole(file.openPath()));
  text::dropNul(out);
  return out;
}

std::u16string extractArchive(const FileHead& file) {
  std::u16string out = archiveText(text::readWhole(file.openPath()));
  text::dropNul(out);
  return out;
}

const Registration kMail{Family{"mail", nullptr, {".eml"}, extractMail, 0}};
const Registration kArchive{Family{"web archive", nullptr, {".mht", ".mhtml"}, extractArchive, 0}};

}  // namespace
}  // namespace xdoc
