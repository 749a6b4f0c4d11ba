// Writes the starting corpus of every fuzz target: the files under
// tests/fixtures, the documents the tests build in code (compound files, PDFs,
// worksheets, property sets), and the kinds of text the tests feed the
// readers, each in the input layout of its target.
//
//   fuzz_seeds OUT_DIR      writes OUT_DIR/<target>/<name>
#include "platform/encoding.h"
#include "platform/handoff.h"

#include "cfb/cfb.h"
#include "cfb/summary.h"
#include "fixtures/msoffice/cfbwriter.h"
#include "fixtures/pdf/makepdf.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zen;

namespace {

fs::path gOut;
int gWritten = 0;

void put(const std::string& target, const std::string& name, const std::string& bytes) {
  const fs::path dir = gOut / target;
  fs::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", (dir / name).c_str());
    std::exit(1);
  }
  ++gWritten;
}

std::string fixture(const std::string& relative) {
  const fs::path file = fs::path(ZEN_SOURCE_DIR) / "tests" / "fixtures" / relative;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "missing fixture %s\n", file.c_str());
    std::exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every fixture file with one of these extensions, by name.
std::vector<std::pair<std::string, std::string>> fixtures(const std::vector<std::string>& extensions) {
  std::vector<std::pair<std::string, std::string>> found;
  const fs::path root = fs::path(ZEN_SOURCE_DIR) / "tests" / "fixtures";
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    for (const std::string& wanted : extensions)
      if (ext == wanted)
        found.emplace_back(entry.path().filename().string(), fixture(fs::relative(entry.path(), root).string()));
  }
  return found;
}

std::string choice(unsigned c) { return std::string(1, static_cast<char>(c)); }

std::string le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}
std::string be16(std::uint32_t v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }
std::string chunk(const std::string& bytes) { return le32(static_cast<std::uint32_t>(bytes.size())) + bytes; }

std::string sjis(const char* utf8) { return platform::utf8ToCp932(utf8); }
std::string utf16le(const std::string& utf8, bool bom) {
  std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char16_t u : platform::utf8ToUtf16(utf8)) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

// A sample of the Japanese the readers meet: kana, kanji, half-width katakana
// with voicing marks, NEC and IBM extension characters, ASCII.
const char* const kJapanese =
    "検索の練習です。かな漢字とカタカナ、ｶﾞｷﾞｸﾞｳﾞﾊﾟ。①②㈱髙﨑 ABC abc 123\r\n"
    "二行目：ソ表能（５C問題）～―‖−\r\n";

// The streams of the compound-file fixtures, for the targets that fuzz the
// streams apart from their container.
std::string stream(const std::string& fixtureName, const char* path) {
  const cfb::CompoundFile doc = cfb::CompoundFile::fromBytes(fixture(fixtureName));
  return doc.hasStream(path) ? doc.read(path) : std::string();
}

void textSeeds() {
  const std::string sj = sjis(kJapanese);
  const std::string euc = platform::convert(kJapanese, "UTF-8", "EUC-JP");
  const std::string jis = platform::convert("かな漢字\r\nＡＢＣ\r\n", "UTF-8", "ISO-2022-JP");
  const std::string u8 = kJapanese;
  const std::string u16 = utf16le(kJapanese, true);
  const std::string binary("\x01\x02\xFF\x00text", 8);
  const std::vector<std::pair<std::string, std::string>> texts = {{"sjis", sj}, {"euc", euc},   {"jis", jis},
                                                                  {"utf8", u8}, {"utf16", u16}, {"binary", binary}};

  unsigned c = 0;
  for (const auto& [name, text] : texts) {
    put("fuzz_encoding", name, choice(c++) + text);
    put("fuzz_textdoc", name + ".txt", choice(0) + text);
    put("fuzz_lines", name, choice(c * 37) + text);
    put("fuzz_recovery", name, choice(0x07) + text);
    put("fuzz_widthfold", name, choice(c * 29) + text);
  }
  put("fuzz_encoding", "labelled", choice(0x80) + "Shift_JIS\n" + sj);
  put("fuzz_encoding", "labelled-jis", choice(0x80) + "iso-2022-jp\n" + jis);

  const std::string html = "<html><head><meta charset=\"shift_jis\"><title>" + sjis("題名") +
                           "</title><style>p{}</style></head><body><p>" + sj +
                           "<br>&amp;&lt;&#x3042;&nbsp;</p><table><tr><td>a</td><td>b</td></tr></table>"
                           "<!-- comment --><script>x<y</script></body></html>\r\n";
  put("fuzz_textdoc", "page.htm", choice(1) + html);
  put("fuzz_html", "page", choice(0) + html);
  put("fuzz_html", "labelled", choice(1) + "euc-jp\n" + "<p>" + euc + "</p>");
  put("fuzz_html", "xml", choice(0) + "<?xml version=\"1.0\" encoding=\"UTF-8\"?><html><body>" + u8 + "</body></html>");
  put("fuzz_html", "utf16", choice(0) + utf16le("<p>テキスト</p><pre>a\tb</pre>", true));
  put("fuzz_lines", "tags", choice(3) + "a<b>c</b>\r\nd\n\re\rf<unfinished\r\n\r\n");
  put("fuzz_lines", "nul", choice(200) + std::string("line\r\nnext\0after", 16));

  const std::string halfwidth = sjis("ｶﾞｷﾞｳﾞﾊﾟﾎﾟｱｲｳｴｵ ABCxyz 0123 !\"#$%&'()=~|`{}*+<>?_-^\\@[;:],./ ｰ｡｢｣､･");
  put("fuzz_widthfold", "halfwidth", choice(3) + halfwidth);
  put("fuzz_widthfold", "mixed", choice(255) + halfwidth + sj);
}

void matcherSeeds() {
  struct Case {
    const char* name;
    unsigned mode;  // choice bits: mode (0 plain, 1 AWK, 2 Perl), 4 casesense, 8 zenhansense
    std::string keyword;
    std::string text;
  };
  const std::string sj = sjis(kJapanese);
  const std::vector<Case> cases = {
      {"plain", 4 | 8, sjis("漢字"), sj},     {"plain-folded", 0, sjis("ｶﾞｷﾞ"), sj + sjis("ガギ ｶﾞｷﾞ ＡＢＣ")},
      {"plain-case", 8, "abc", sj},           {"plain-listing", 4 | 8 | 16, "", sj},
      {"awk", 1, "[0-9]+|ABC", sj},           {"awk-class", 1 | 32, sjis("^[あ-ん]+|漢.$"), sj},
      {"perl", 2, "(?i)abc|\\d{2,}", sj},     {"perl-sjis", 2, sjis("(練習|問題)\\s*"), sj},
      {"perl-empty-hit", 2, "x*", "abc\r\n"},
  };
  for (const Case& k : cases) put("fuzz_matcher", k.name, choice(k.mode) + k.keyword + "\n" + k.text);
}

void rtfSeeds() {
  const std::string fonts = "{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}{\\f1\\fswiss\\fcharset0 Arial;}}";
  const std::vector<std::pair<std::string, std::string>> docs = {
      {"paragraphs", "{\\rtf1\\ansi Hello\\par World\\line x\\par}"},
      {"sjis", "{\\rtf1\\ansi\\ansicpg932\\deff0" + fonts + "\\f0 \\'82\\'a0\\'82\\'a2" + sjis("あい") + "\\par}"},
      {"unicode", "{\\rtf1\\ansi\\uc1\\u26085?\\u26412?{\\uc2\\u26085\\'93\\'fa}\\u-10174\\u-8265 \\par}"},
      {"destinations",
       "{\\rtf1{\\info{\\title t}}{\\*\\generator x}{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}"
       "{\\pict\\bin6 ABCDEF} A\\tab b\\par\\trowd\\cellx1000\\cellx2000 \\intbl x\\cell y\\cell\\row}"},
      {"mac", "{\\rtf1\\mac \\'a1\\'b0\\par}"},
      {"escapes", "{\\rtf1 a\\{b\\}c\\\\d\\~e\\emdash f\\-g\\_h\\'00\\u0?\\sect s\\page p}"},
      {"unbalanced", "{\\rtf1 Hello{\\b bold\\par}}}} B{{{\\uc99999999999\\u99999999999 A}{\\f-99999999 B}"},
  };
  unsigned c = 0;
  for (const auto& [name, rtf] : docs) put("fuzz_rtf", name, choice(c++) + rtf);
}

void compoundSeeds() {
  for (const auto& [name, bytes] : fixtures({".doc", ".xls", ".ppt"})) {
    put("fuzz_cfb", name, bytes);
    put("fuzz_xdoc2txt", name, choice(name.ends_with(".doc") ? 0 : name.ends_with(".xls") ? 1 : 2) + bytes);
    if (name.ends_with(".doc")) put("fuzz_wordreader", name, bytes);
    const cfb::CompoundFile doc = cfb::CompoundFile::fromBytes(bytes);
    if (doc.hasStream("\005SummaryInformation")) put("fuzz_summary", name, doc.read("\005SummaryInformation"));
  }
  for (const char* name : {"doc_en.doc", "doc_ja.doc"}) {
    const std::string f = std::string("msoffice/") + name;
    put("fuzz_msdoc", name, chunk(stream(f, "WordDocument")) + chunk(stream(f, "0Table")) + stream(f, "1Table"));
  }
  for (const char* name : {"xls_en.xls", "xls_ja.xls"}) {
    const std::string f = std::string("msoffice/") + name;
    std::string book = stream(f, "Workbook");
    if (book.empty()) book = stream(f, "Book");
    put("fuzz_xls", name, book);
  }
  for (const char* name : {"ppt_en.ppt", "ppt_ja.ppt"}) {
    const std::string f = std::string("msoffice/") + name;
    put("fuzz_ppt", name, chunk(stream(f, "PowerPoint Document")) + stream(f, "Current User"));
  }

  // A compound file with a storage, a mini stream and a large stream, as the
  // compound-file tests build them.
  namespace w = test::cfbw;
  put("fuzz_cfb", "built",
      w::build({{"WordDocument", std::string(5000, 'w')}, {"1Table", "table"}, {"ObjectPool/_1234/WordDocument", "x"}})
          .bytes);

  // A summary property set as the property-set tests build one.
  std::string values, index;
  auto prop = [&](std::uint32_t id, std::uint16_t type, const std::string& value) {
    index += le32(id) + le32(static_cast<std::uint32_t>(8 + 8 * 4 + values.size()));
    std::string v = std::string{static_cast<char>(type & 0xFF), static_cast<char>(type >> 8), 0, 0} + value;
    v.resize((v.size() + 3) / 4 * 4, '\0');
    values += v;
  };
  const std::string title = sjis("検索テスト");
  prop(1, cfb::kVtI2, std::string("\xA4\x03", 2));  // 932
  prop(2, cfb::kVtLpstr, le32(static_cast<std::uint32_t>(title.size() + 1)) + title + '\0');
  prop(12, cfb::kVtFiletime, le32(0x89ABCDEF) + le32(0x01D00000));
  prop(14, cfb::kVtI4, le32(3));
  const std::string section =
      le32(static_cast<std::uint32_t>(8 + index.size() + values.size())) + le32(4) + index + values;
  put("fuzz_summary", "built",
      std::string("\xFE\xFF\x00\x00\x06\x00\x02\x00", 8) + std::string(16, '\0') + le32(1) +
          std::string(cfb::kSummaryFormatId) + le32(48) + section);

  // The Word reader's own heuristic: a compound-file header and a file
  // information block whose fcMin and fcMac name the text.
  std::string word(1024, '\0');
  word.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  word.replace(512 + 24, 4, le32(100));
  word.replace(512 + 28, 4, le32(100 + 40));
  word.replace(512 + 100, 40, "Hello\rWorld\x0B" + sjis("漢字") + std::string(24, ' '));
  put("fuzz_wordreader", "heuristic", word);

  // An Ichitaro 8+ "DocumentText" container with one text segment.
  std::string units;
  for (char16_t u : platform::utf8ToUtf16("一太郎の本文\n表\x0E")) units += be16(u);
  std::string segment = "TextV.01" + be32(static_cast<std::uint32_t>(units.size() / 2)) + units;
  const std::uint32_t blockSize = 64;
  const std::uint32_t blocks = static_cast<std::uint32_t>((segment.size() + blockSize - 1) / blockSize);
  std::string blockBytes = segment;
  blockBytes.resize(std::size_t{blocks} * blockSize, '\0');
  std::string dir = be32(1) + be32(0) + be32(static_cast<std::uint32_t>(segment.size())) + be32(blocks) + be32(blocks);
  for (std::uint32_t b = 0; b < blocks; ++b) dir += be32(b);
  const std::string container = "SsmgV.01" + be32(1) + be32(blockSize) + be32(blocks) + blockBytes + dir;
  put("fuzz_recovery", "ichitaro8", choice(0x80) + container);
  put("fuzz_xdoc2txt", "ichitaro8.jtd", choice(3) + w::build({{"DocumentText", container}}).bytes);
  put("fuzz_recovery", "oasys-like",
      choice(0x07) + std::string(64, '\0') + sjis("本文の行です") + "\r\n" + std::string("\x01\x02", 2) +
          utf16le("ユニコード", false));
}

void documentSeeds() {
  const char* const zipNames[] = {".docx", ".xlsx", ".pptx", ".odt", ".ods", ".odp"};
  for (const auto& [name, bytes] : fixtures({".docx", ".xlsx", ".pptx", ".odt", ".ods", ".odp", ".odg"})) {
    unsigned index = 3;
    for (unsigned i = 0; i < 6; ++i)
      if (name.ends_with(zipNames[i])) index = i;
    put("fuzz_zipxml", name, choice(index) + bytes);
    put("fuzz_xdoc2txt", name, choice(index < 3 ? 15 : 16) + bytes);
  }
  for (const auto& [name, bytes] : fixtures({".eml", ".mht"})) {
    const bool archive = name.ends_with(".mht");
    put("fuzz_mime", name, choice(archive ? 1 : 0) + bytes);
    put("fuzz_xdoc2txt", name, choice(archive ? 14 : 13) + bytes);
  }
  for (const auto& [name, bytes] : fixtures({".fodt", ".fods", ".fodp"})) put("fuzz_html", name, choice(0) + bytes);

  test::pdf::Spec latin;
  latin.pages = {{"Hello PDF", "second line"}, {"page two"}};
  latin.info = "/Title (A title) /Author <FEFF5C7175305E2F> /CreationDate (D:20240102030405+09'00')";
  test::pdf::Spec japanese;
  japanese.cidFont = true;
  japanese.pages = {{"日本語のPDF", "二行目"}};
  const std::string pdfs[] = {test::pdf::make(latin), test::pdf::make(japanese), test::pdf::locked()};
  for (std::size_t i = 0; i < 3; ++i) {
    put("fuzz_pdf", "built" + std::to_string(i), pdfs[i]);
    put("fuzz_xdoc2txt", "built" + std::to_string(i) + ".pdf", choice(11) + pdfs[i]);
  }

  // A Lotus 1-2-3 worksheet (WK1) as the Lotus tests build one.
  auto le16 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  };
  auto record = [&](std::uint16_t op, const std::string& data) {
    return le16(op) + le16(static_cast<std::uint32_t>(data.size())) + data;
  };
  const std::string wk1 = record(0x00, le16(0x0406)) +
                          record(0x0F, std::string(1, '\xFF') + le16(0) + le16(0) + "'" + sjis("見出し") + '\0') +
                          record(0x0D, std::string(1, '\xFF') + le16(1) + le16(0) + le16(42)) + record(0x01, "");
  put("fuzz_xdoc2txt", "sheet.wk1", choice(7) + wk1);
  put("fuzz_xdoc2txt", "text.rtf", choice(10) + "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\par}");
  put("fuzz_xdoc2txt", "page.htm", choice(12) + "<p>" + sjis(kJapanese) + "</p>");
}

void settingsSeeds() {
  const std::string ini =
      "[Option]\r\nCasesense=1\r\nZenhansense=0\r\nRegtype=2\r\nSentakukey=$1\r\nShokifol=C:\\Users\r\n"
      "previewsize=0x120\r\n[Font]\r\nName=\"IPAGothic\"\r\nSize=-12\r\n[ext]\r\next0=1\r\next41=0\r\n";
  put("fuzz_ini", "settings", choice(0) + "Option\nCasesense\n" + ini);
  put("fuzz_ini", "bom", choice(1) + "Font\nSize\n" + "\xEF\xBB\xBF" + ini);
  put("fuzz_ini", "duplicates", choice(3) + "a\nk\n" + "[A]\nk=1\n[a]\nk=2\nK = 3\n[ A ]\n=x\nnokey\n");

  put("fuzz_settings", "settings", choice(0) + ini);
  put("fuzz_settings", "keywords", choice(1) + sjis("検索語\r\nｶﾀｶﾅ\r\n[0-9]+\r\n\r\n"));
  put("fuzz_settings", "folders",
      choice(2) +
          "/home/user/Documents\r\n/mnt/share/a\x08"
          "b \r\n C:\\Users\r\n");

  platform::CopyData message;
  message.kind = 1;
  message.data = QByteArray::fromStdString(sjis("検索語"));
  const QByteArray wire = platform::encodeCopyData(message);
  put("fuzz_handoff", "keyword", wire.toStdString());
  message.kind = 2;
  message.data.clear();
  put("fuzz_handoff", "empty", platform::encodeCopyData(message).toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds OUT_DIR\n");
    return 2;
  }
  gOut = argv[1];
  textSeeds();
  matcherSeeds();
  rtfSeeds();
  compoundSeeds();
  documentSeeds();
  settingsSeeds();
  std::printf("%d seeds in %s\n", gWritten, gOut.c_str());
  return 0;
}
