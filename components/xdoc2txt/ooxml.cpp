// Office Open XML packages: found by their entries whatever the extension, and
// read by the application their main part belongs to, so a .docx that is
// really a workbook gives the workbook's text.
#include "ooxml.h"

#include "platform/encoding.h"

#include <algorithm>

namespace xdoc::ooxml {

namespace {

using zipxml::Attrs;
using zipxml::Ns;
using zipxml::Zip;

// The relationships part of `part`: "word/document.xml" -> "word/_rels/document.xml.rels".
std::string relsPartOf(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(dir) + "_rels/" + std::string(file) + ".rels";
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class RelsPart : public zipxml::XmlHandler {
 public:
  RelsPart(std::string_view source, Relationships& rels) : source_(source), rels_(rels) {}

  bool start(Ns ns, std::string_view local, const Attrs& a) override {
    if (ns != Ns::Rels || local != "Relationship") return true;
    if (rels_.size() >= 100000) return false;  // more than any real part has
    Relationship r;
    r.id = a.get(Ns::None, "Id");
    const std::string_view type = a.get(Ns::None, "Type");
    r.type = type.substr(type.rfind('/') + 1);
    if (a.get(Ns::None, "TargetMode") != "External") r.target = resolveTarget(source_, a.get(Ns::None, "Target"));
    rels_.push_back(std::move(r));
    return false;
  }
  void end(Ns, std::string_view) override {}
  void text(std::string_view) override {}

 private:
  std::string_view source_;
  Relationships& rels_;
};

// The content type given to one part by an Override of [Content_Types].xml.
class ContentTypes : public zipxml::XmlHandler {
 public:
  explicit ContentTypes(std::string_view part) : part_(zipxml::lowerAscii(part)) { part_.insert(part_.begin(), '/'); }

  bool start(Ns ns, std::string_view local, const Attrs& a) override {
    if (ns == Ns::ContentTypes && local == "Override" && zipxml::lowerAscii(a.get(Ns::None, "PartName")) == part_)
      type = zipxml::lowerAscii(a.get(Ns::None, "ContentType"));
    return ns != Ns::ContentTypes || local == "Types";
  }
  void end(Ns, std::string_view) override {}
  void text(std::string_view) override {}
  bool done() const override { return !type.empty(); }

  std::string type;

 private:
  std::string part_;
};

enum class App { Unknown, Word, Excel, PowerPoint };

App appOfContentType(std::string_view type) {
  auto has = [&](std::string_view s) { return type.find(s) != std::string_view::npos; };
  if (has("binary")) return App::Unknown;  // a binary workbook holds no XML to read
  if (has("wordprocessingml") || has("ms-word")) return App::Word;
  if (has("spreadsheetml") || has("ms-excel")) return App::Excel;
  if (has("presentationml") || has("ms-powerpoint")) return App::PowerPoint;
  return App::Unknown;
}

App appOfPartName(std::string_view part) {
  const std::string lower = zipxml::lowerAscii(part);
  if (lower.rfind("word/", 0) == 0) return App::Word;
  if (lower.rfind("xl/", 0) == 0) return App::Excel;
  if (lower.rfind("ppt/", 0) == 0) return App::PowerPoint;
  return App::Unknown;
}

struct MainPart {
  std::string name;
  App app = App::Unknown;
};

// The package's own relationship names the main part; its content type tells
// the application. Packages that lost either fall back to the usual names.
MainPart findMainPart(Zip& zip) {
  MainPart main;
  const Relationships rels = readRelationships(zip, "");
  if (const Relationship* r = findType(rels, "officeDocument"); r && zip.has(r->target)) main.name = r->target;
  if (main.name.empty()) {
    for (const char* usual : {"word/document.xml", "xl/workbook.xml", "ppt/presentation.xml"})
      if (zip.has(usual)) {
        main.name = usual;
        break;
      }
  }
  if (main.name.empty()) return main;
  ContentTypes types(main.name);
  zipxml::parsePart(zip, "[Content_Types].xml", types);
  main.app = types.type.empty() ? appOfPartName(main.name) : appOfContentType(types.type);
  return main;
}

bool detect(const FileHead& file) {
  if (!zipxml::looksLikeZip(file.head)) return false;
  try {
    const Zip zip(file.openPath());
    return zip.has("[Content_Types].xml") && (zip.hasPrefix("word/") || zip.hasPrefix("xl/") || zip.hasPrefix("ppt/"));
  } catch (const std::exception&) {
    return false;
  }
}

std::u16string extract(const FileHead& file) {
  Zip zip(file.openPath());
  zipxml::TextOut out;
  const MainPart main = findMainPart(zip);
  switch (main.app) {
    case App::Word: readWord(zip, main.name, out); break;
    case App::Excel: readWorkbook(zip, main.name, out); break;
    case App::PowerPoint: readPresentation(zip, main.name, out); break;
    case App::Unknown: return {};
  }
  return zen::platform::utf8ToUtf16(out.finish());
}

// Above OpenDocument, so a zip that shows both is read as the Office package.
const Registration reg{
    Family{"Office Open XML", detect, {".docx", ".docm", ".xlsx", ".xlsm", ".pptx", ".pptm"}, extract, 21}};

}  // namespace

std::string resolveTarget(std::string_view source, std::string_view target) {
  std::string path;
  for (std::size_t i = 0; i < target.size(); ++i) {
    const char c = target[i];
    if (c == '#') break;  // a fragment names a place inside the part
    if (c == '%' && i + 2 < target.size() && hexValue(target[i + 1]) >= 0 && hexValue(target[i + 2]) >= 0) {
      path += static_cast<char>(hexValue(target[i + 1]) * 16 + hexValue(target[i + 2]));
      i += 2;
    } else {
      path += c == '\\' ? '/' : c;
    }
  }
  if (path.empty() || path[0] != '/') {
    const std::size_t slash = source.rfind('/');
    if (slash != std::string_view::npos) path.insert(0, source.substr(0, slash + 1));
  }
  // Fold "." and ".." segments; ".." never climbs above the root.
  std::vector<std::string_view> segments;
  std::string_view rest(path);
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view seg = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (seg.empty() || seg == ".") continue;
    if (seg == "..") {
      if (!segments.empty()) segments.pop_back();
      continue;
    }
    segments.push_back(seg);
  }
  std::string name;
  for (std::string_view seg : segments) {
    if (!name.empty()) name += '/';
    name += seg;
  }
  return name;
}

Relationships readRelationships(Zip& zip, std::string_view part) {
  Relationships rels;
  const std::string relsPart = part.empty() ? std::string("_rels/.rels") : relsPartOf(part);
  RelsPart handler(part, rels);
  zipxml::parsePart(zip, relsPart, handler);
  return rels;
}

const Relationship* findId(const Relationships& rels, std::string_view id) {
  const auto it = std::find_if(rels.begin(), rels.end(), [&](const Relationship& r) { return r.id == id; });
  return it == rels.end() || it->target.empty() ? nullptr : &*it;
}

const Relationship* findType(const Relationships& rels, std::string_view type) {
  const auto it = std::find_if(rels.begin(), rels.end(),
                               [&](const Relationship& r) { return r.type == type && !r.target.empty(); });
  return it == rels.end() ? nullptr : &*it;
}

}  // namespace xdoc::ooxml
