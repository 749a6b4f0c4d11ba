// The document text control on Office Open XML: packages built here to show
// each rule, files written by LibreOffice, and hostile archives.
#include "fixtures/ooxml/zipfixture.h"
#include "support/testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using zen::test::TempDir;
using zen::test::writeFile;
namespace zipfix = zen::test::zipfix;
using Lines = std::vector<std::string>;

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* kS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kP = "http://schemas.openxmlformats.org/presentationml/2006/main";
constexpr const char* kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr const char* kMC = "http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr const char* kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

struct Rel {
  std::string id, type, target;
};

std::string relsXml(const std::vector<Rel>& rels) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (const Rel& r : rels)
    xml += "<Relationship Id=\"" + r.id + "\" Type=\"" + kRelType + r.type + "\" Target=\"" + r.target + "\"/>";
  return xml + "</Relationships>";
}

// A package: [Content_Types].xml naming the main part, the package's own
// relationship to it, and whatever parts a test adds.
struct Package {
  std::vector<zipfix::Entry> entries;

  Package(const std::string& main, const std::string& contentType) {
    part("[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/" +
             main + "\" ContentType=\"" + contentType + "\"/></Types>");
    part("_rels/.rels", relsXml({{"rId1", "officeDocument", main}}));
  }
  Package& part(std::string name, std::string xml) {
    entries.push_back(zipfix::deflated(std::move(name), xml));
    return *this;
  }
  fs::path write(const fs::path& file) const {
    writeFile(file, zipfix::zip(entries));
    return file;
  }
};

const std::string kWordType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
const std::string kExcelType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
const std::string kPptType = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";

std::string wordXml(const std::string& root, const std::string& body, const std::string& prefix = "w") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" + prefix + ":" + root + " xmlns:" + prefix +
         "=\"" + kW + "\" xmlns:r=\"" + kR + "\" xmlns:mc=\"" + kMC + "\">" + body + "</" + prefix + ":" + root + ">";
}

std::string para(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

Package wordPackage(const std::string& body) {
  Package p("word/document.xml", kWordType);
  p.part("word/document.xml", wordXml("document", "<w:body>" + body + "</w:body>"));
  return p;
}

// ---------------------------------------------------------------- Word

TEST(XdocOoxml, WordBodyThenHeadersFootersNotesAndComments) {
  TempDir dir;
  const std::string body =
      para("本文の一段落目") +
      // Tab stops of the paragraph are no tabs; tabs and breaks in runs are.
      "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
      "<w:r><w:t>左</w:t><w:tab/><w:t>右</w:t><w:br/><w:t>改行後</w:t></w:r></w:p>"
      "<w:tbl><w:tr><w:tc>" +
      para("A1") + "</w:tc><w:tc>" + para("B1") +
      "</w:tc></w:tr>"
      "<w:tr><w:tc>" +
      para("上") + para("下") + "</w:tc><w:tc><w:p/></w:tc><w:tc>" + para("C2") +
      "</w:tc></w:tr></w:tbl>"
      // Phonetic guide, field code, deleted text: none of them is text.
      "<w:p><w:r><w:ruby><w:rt><w:r><w:t>かんじ</w:t></w:r></w:rt><w:rubyBase><w:r><w:t>漢字</w:t></w:r>"
      "</w:rubyBase></w:ruby></w:r><w:r><w:t>を読む</w:t></w:r></w:p>"
      "<w:p><w:r><w:t>ページ</w:t></w:r><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
      "<w:r><w:instrText> PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>"
      "<w:r><w:t>3</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
      "<w:p><w:del><w:r><w:delText>削除</w:delText></w:r></w:del><w:ins><w:r><w:t>挿入</w:t></w:r></w:ins></w:p>"
      // A text box is read once (its fallback copy is skipped), after its paragraph.
      "<w:p><w:r><w:t>箱の前</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:drawing>"
      "<w:txbxContent>" +
      para("箱の中") +
      "</w:txbxContent></w:drawing></mc:Choice><mc:Fallback><w:pict>"
      "<w:txbxContent>" +
      para("箱の中") +
      "</w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r>"
      "<w:r><w:t>箱の後</w:t></w:r></w:p>"
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/><w:headerReference w:type=\"first\" "
      "r:id=\"rIdH\"/><w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr>";
  Package p = wordPackage(body);
  p.part("word/_rels/document.xml.rels", relsXml({{"rIdC", "comments", "comments.xml"},
                                                  {"rIdN", "footnotes", "footnotes.xml"},
                                                  {"rIdF", "footer", "footer1.xml"},
                                                  {"rIdH", "header", "header1.xml"},
                                                  {"rIdE", "endnotes", "endnotes.xml"}}))
      .part("word/header1.xml", wordXml("hdr", para("ヘッダー")))
      .part("word/footer1.xml", wordXml("ftr", para("フッター")))
      .part("word/footnotes.xml",
            wordXml("footnotes", "<w:footnote w:type=\"separator\" w:id=\"-1\">" + para("区切り") +
                                     "</w:footnote><w:footnote w:id=\"1\">" + para("脚注です") + "</w:footnote>"))
      .part("word/endnotes.xml", wordXml("endnotes", "<w:endnote w:id=\"1\">" + para("文末脚注") + "</w:endnote>"))
      .part("word/comments.xml", wordXml("comments", "<w:comment w:id=\"0\">" + para("コメント") + "</w:comment>"));

  const zipfix::Result r = zipfix::read(p.write(dir / "a.docx"));
  ASSERT_EQ(r.rc, 0) << r.error;
  EXPECT_THAT(r.lines, ElementsAre("本文の一段落目", "左\t右", "改行後", "A1\tB1", "上 下\t\tC2", "漢字を読む",
                                   "ページ3", "挿入", "箱の前箱の後", "箱の中", "ヘッダー", "フッター", "脚注です",
                                   "文末脚注", "コメント"));
}

TEST(XdocOoxml, NamespacesAreKnownByTheirUriNotTheirPrefix) {
  struct Case {
    const char* what;
    std::string document;
    Lines expected;
  };
  const std::string strict = "http://purl.oclc.org/ooxml/wordprocessingml/main";
  const std::vector<Case> cases = {
      {"any prefix",
       wordXml("document", "<x:body><x:p><x:r><x:t>接頭辞x</x:t></x:r></x:p></x:body>", "x"),
       {"接頭辞x"}},
      {"default namespace",
       std::string("<document xmlns=\"") + kW + "\"><body><p><r><t>既定の名前空間</t></r></p></body></document>",
       {"既定の名前空間"}},
      {"strict",
       "<w:document xmlns:w=\"" + strict + "\"><w:body>" + para("Strict 形式") + "</w:body></w:document>",
       {"Strict 形式"}},
      {"prefix w bound elsewhere",
       std::string("<x:document xmlns:x=\"") + kW + "\" xmlns:w=\"urn:example:other\"><x:body>" +
           "<w:p><w:r><w:t>偽物</w:t></w:r></w:p><x:p><x:r><x:t>本物</x:t></x:r></x:p></x:body></x:document>",
       {"本物"}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    Package p("word/document.xml", kWordType);
    p.part("word/document.xml", c.document);
    const zipfix::Result r = zipfix::read(p.write(dir / "ns.docx"));
    ASSERT_EQ(r.rc, 0) << c.what << ": " << r.error;
    EXPECT_EQ(r.lines, c.expected) << c.what;
  }
}

// ---------------------------------------------------------------- Excel

std::string sheetXml(const std::string& rows) {
  return std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") + kS + "\" xmlns:r=\"" + kR + "\"><sheetData>" +
         rows + "</sheetData></worksheet>";
}

TEST(XdocOoxml, SheetsInWorkbookOrderWithSharedAndInlineStrings) {
  TempDir dir;
  Package p("xl/workbook.xml", kExcelType);
  p.part("xl/workbook.xml",
         std::string("<workbook xmlns=\"") + kS + "\" xmlns:r=\"" + kR + "\"><sheets>" +
             "<sheet name=\"二枚目\" sheetId=\"2\" r:id=\"rId2\"/><sheet name=\"一枚目\" sheetId=\"1\" r:id=\"rId1\"/>"
             "</sheets></workbook>")
      .part("xl/_rels/workbook.xml.rels", relsXml({{"rId1", "worksheet", "worksheets/sheet1.xml"},
                                                   {"rId2", "worksheet", "/xl/worksheets/sheet2.xml"},
                                                   {"rId3", "sharedStrings", "sharedStrings.xml"}}))
      .part("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kS +
                                        "\">"
                                        "<si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>カンジ</t></rPh></si>"
                                        "<si><r><t>太字</t></r><r><rPr><b/></rPr><t>と細字</t></r></si>"
                                        "<si><t>一行目_x000D__x000A_二行目</t></si></sst>")
      .part("xl/worksheets/sheet1.xml",
            sheetXml("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                     "<c r=\"C1\" t=\"s\"><v>2</v></c></row>"
                     "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>直接</t><rPh><t>チョクセツ</t></rPh></is></c>"
                     "<c r=\"B2\" t=\"str\"><f>A2&amp;\"!\"</f><v>直接!</v></c><c r=\"C2\" t=\"b\"><v>1</v></c>"
                     "<c r=\"D2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"E2\"><v>0.30000000000000004</v></c></row>"
                     "<row r=\"3\"><c r=\"A3\" s=\"0\"/></row>"
                     "<row r=\"4\"><c r=\"C4\" t=\"s\"><v>99</v></c><c r=\"D4\"><v>-42</v></c></row>"))
      .part("xl/worksheets/sheet2.xml", sheetXml("<row r=\"1\"><c r=\"B1\"><v>2</v></c></row>"));

  const zipfix::Result r = zipfix::read(p.write(dir / "book.xlsx"));
  ASSERT_EQ(r.rc, 0) << r.error;
  EXPECT_THAT(r.lines, ElementsAre("二枚目", "\t2", "一枚目", "漢字\t太字と細字\t一行目  二行目",
                                   "直接\t直接!\tTRUE\t#DIV/0!\t0.3", "\t\t\t-42"));
}

TEST(XdocOoxml, NumbersAsTheirFormatShowsThem) {
  struct Case {
    const char* value;
    const char* format;  // a format code, or "#14" for a built-in number
    const char* shown;
  };
  const std::vector<Case> cases = {
      {"0.30000000000000004", "General", "0.3"},
      {"1E+20", "General", "1E+20"},
      {"1234567.891", "#,##0.00", "1,234,567.89"},
      {"0.256", "0.0%", "25.6%"},
      {"1500", "\"¥\"#,##0", "¥1,500"},
      {"-1234", "#,##0;[Red]\\-#,##0", "-1,234"},
      {"-1234", "#,##0", "-1,234"},
      {"0", "#,##0;-#,##0;\"-\"", "-"},
      {"45383", "#14", "2024/4/1"},
      {"45383.75", "#22", "2024/4/1 18:00"},
      {"45383", "yyyy\"年\"m\"月\"d\"日\"(aaa)", "2024年4月1日(月)"},
      {"45383", "[$-411]ggge\"年\"m\"月\"d\"日\"", "令和6年4月1日"},
      {"32516", "#28", "平成1年1月8日"},
      {"45383", "mmm d, yyyy", "Apr 1, 2024"},
      {"0.5", "h:mm AM/PM", "12:00 PM"},
      {"1.5", "[h]:mm", "36:00"},
      {"60", "#14", "1900/2/29"},
      {"12345678", "000-0000", "12345678"},
      {"3", "0.00E+00", "3"},
      {"12.5", "@", "12.5"},
  };
  std::string numFmts, xfs, rows;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const bool builtin = cases[i].format[0] == '#' && std::isdigit(static_cast<unsigned char>(cases[i].format[1]));
    const std::string id = builtin ? std::string(cases[i].format + 1) : std::to_string(164 + i);
    if (!builtin) {
      std::string code;
      for (const char* c = cases[i].format; *c; ++c) code += *c == '"' ? std::string("&quot;") : std::string(1, *c);
      numFmts += "<numFmt numFmtId=\"" + id + "\" formatCode=\"" + code + "\"/>";
    }
    xfs += "<xf numFmtId=\"" + id + "\"/>";
    rows += "<row><c s=\"" + std::to_string(i) + "\"><v>" + cases[i].value + "</v></c></row>";
  }
  TempDir dir;
  Package p("xl/workbook.xml", kExcelType);
  p.part("xl/workbook.xml", std::string("<workbook xmlns=\"") + kS + "\" xmlns:r=\"" + kR +
                                "\"><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>")
      .part("xl/_rels/workbook.xml.rels",
            relsXml({{"rId1", "worksheet", "sheet.xml"}, {"rId2", "styles", "styles.xml"}}))
      .part("xl/styles.xml", std::string("<styleSheet xmlns=\"") + kS + "\"><numFmts>" + numFmts +
                                 "</numFmts><cellStyleXfs><xf numFmtId=\"10\"/></cellStyleXfs><cellXfs>" + xfs +
                                 "</cellXfs></styleSheet>")
      .part("xl/sheet.xml", sheetXml(rows));

  const zipfix::Result r = zipfix::read(p.write(dir / "numbers.xlsx"));
  ASSERT_EQ(r.rc, 0) << r.error;
  ASSERT_EQ(r.lines.size(), cases.size() + 1);
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(r.lines[i + 1], cases[i].shown) << cases[i].value << " as " << cases[i].format;
}

// ---------------------------------------------------------------- PowerPoint

std::string slideXml(const std::string& shapes) {
  return std::string("<p:sld xmlns:p=\"") + kP + "\" xmlns:a=\"" + kA + "\" xmlns:r=\"" + kR + "\" xmlns:mc=\"" + kMC +
         "\"><p:cSld><p:spTree>" + shapes + "</p:spTree></p:cSld></p:sld>";
}

std::string shape(const std::string& paragraphs, const std::string& placeholder = "") {
  return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"s\"/><p:cNvSpPr/><p:nvPr>" + placeholder +
         "</p:nvPr></p:nvSpPr><p:txBody><a:bodyPr/>" + paragraphs + "</p:txBody></p:sp>";
}

std::string apara(const std::string& text) {
  return "<a:p><a:r><a:rPr lang=\"ja-JP\"/><a:t>" + text + "</a:t></a:r></a:p>";
}

TEST(XdocOoxml, SlidesInPresentationOrderEachFollowedByItsNotes) {
  TempDir dir;
  Package p("ppt/presentation.xml", kPptType);
  p.part("ppt/presentation.xml",
         std::string("<p:presentation xmlns:p=\"") + kP + "\" xmlns:r=\"" + kR +
             "\"><p:sldIdLst><p:sldId id=\"256\" r:id=\"rId1\"/><p:sldId id=\"257\" r:id=\"rId3\"/>"
             "<p:sldId id=\"258\" r:id=\"rId2\"/></p:sldIdLst></p:presentation>")
      .part("ppt/_rels/presentation.xml.rels", relsXml({{"rId1", "slide", "slides/slide1.xml"},
                                                        {"rId2", "slide", "slides/slide2.xml"},
                                                        {"rId3", "slide", "slides/slide3.xml"}}))
      .part("ppt/slides/slide1.xml", slideXml(shape(apara("表紙"))))
      .part("ppt/slides/slide2.xml", slideXml(shape(apara("まとめ"))))
      .part(
          "ppt/slides/slide3.xml",
          slideXml(shape(apara("本題") + "<a:p><a:r><a:t>一行目</a:t></a:r><a:br/><a:r><a:t>二行目</a:t></a:r></a:p>") +
                   "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tr><a:tc><a:txBody>" + apara("項目") +
                   "</a:txBody></a:tc><a:tc><a:txBody>" + apara("値") +
                   "</a:txBody></a:tc></a:tr></a:tbl>"
                   "</a:graphicData></a:graphic></p:graphicFrame>" +
                   "<mc:AlternateContent><mc:Choice Requires=\"p14\">" + shape(apara("新しい図形")) +
                   "</mc:Choice><mc:Fallback>" + shape(apara("新しい図形")) + "</mc:Fallback></mc:AlternateContent>" +
                   shape("<a:p><a:fld type=\"slidenum\"><a:t>3</a:t></a:fld></a:p>", "<p:ph type=\"sldNum\"/>")))
      .part("ppt/slides/_rels/slide3.xml.rels", relsXml({{"rId9", "notesSlide", "../notesSlides/notesSlide7.xml"}}))
      .part("ppt/notesSlides/notesSlide7.xml", std::string("<p:notes xmlns:p=\"") + kP + "\" xmlns:a=\"" + kA +
                                                   "\"><p:cSld><p:spTree>" + shape("", "<p:ph type=\"sldImg\"/>") +
                                                   shape(apara("本題のノート"), "<p:ph type=\"body\"/>") +
                                                   "</p:spTree></p:cSld></p:notes>");

  const zipfix::Result r = zipfix::read(p.write(dir / "deck.pptx"));
  ASSERT_EQ(r.rc, 0) << r.error;
  EXPECT_THAT(r.lines,
              ElementsAre("表紙", "本題", "一行目", "二行目", "項目\t値", "新しい図形", "本題のノート", "まとめ"));
}

// ---------------------------------------------------------------- packages

TEST(XdocOoxml, ContentDecidesTheApplicationWhateverTheExtension) {
  TempDir dir;
  Package book("xl/workbook.xml", kExcelType);
  book.part("xl/workbook.xml", std::string("<workbook xmlns=\"") + kS + "\" xmlns:r=\"" + kR +
                                   "\"><sheets><sheet name=\"表\" r:id=\"rId1\"/></sheets></workbook>")
      .part("xl/_rels/workbook.xml.rels", relsXml({{"rId1", "worksheet", "s.xml"}}))
      .part("xl/s.xml", sheetXml("<row><c t=\"inlineStr\"><is><t>セル</t></is></c></row>"));
  Package doc = wordPackage(para("文書"));
  for (const char* name : {"book.docx", "book.pptx", "book", "book.odt"})
    EXPECT_EQ(zipfix::read(book.write(dir / name)).lines, Lines({"表", "セル"})) << name;
  EXPECT_EQ(zipfix::read(doc.write(dir / "doc.xlsx")).lines, Lines{"文書"});

  // A package whose own relationship was lost is still found by its usual part name.
  Package lost = wordPackage(para("関係なし"));
  lost.entries.erase(lost.entries.begin() + 1);
  EXPECT_EQ(zipfix::read(lost.write(dir / "lost.docx")).lines, Lines{"関係なし"});
}

TEST(XdocOoxml, EntryNamesAreMatchedAsRawBytes) {
  // A header part named in Shift_JIS without the UTF-8 flag; the relationship
  // names the same bytes percent-encoded. Re-decoding the name as CP437 would
  // lose the header.
  TempDir dir;
  const std::string sjisName = "word/" + zen::test::sjis("表題") + ".xml";
  std::string encoded = "word/";
  for (unsigned char c : zen::test::sjis("表題")) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    encoded += hex;
  }
  Package p = wordPackage(para("本文") + "<w:sectPr><w:headerReference r:id=\"rId1\"/></w:sectPr>");
  p.part("word/_rels/document.xml.rels", relsXml({{"rId1", "header", "/" + encoded + ".xml"}}))
      .part(sjisName, wordXml("hdr", para("生の名前のヘッダー")));
  const zipfix::Result r = zipfix::read(p.write(dir / "raw.docx"));
  ASSERT_EQ(r.rc, 0) << r.error;
  EXPECT_THAT(r.lines, ElementsAre("本文", "生の名前のヘッダー"));
}

// ---------------------------------------------------------------- LibreOffice

TEST(XdocOoxml, FilesWrittenByLibreOffice) {
  const fs::path fixtures = fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/ooxml";
  struct Case {
    const char* file;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"sample.docx",
       {"第1章 はじめに", "全文検索のテスト文書です。ASCII text 123.", "A   B", "列1\t列2", "一行目", "二行目",
        "本文に脚注がある。", "品名\t価格", "りんご\t100", "漢字の読み", "注釈つき段落", "枠の前枠の後",
        "テキストボックスの中", "最後の段落 End.", "ヘッダーの文字", "フッターの文字", "\t脚注の本文",
        "コメントの本文"}},
      {"sample.xlsx",
       {"売上", "商品\t数量\t日付\t割合\t金額", "みかん\t12\t2024/04/01\t25%\t1,234,567", "合計\t12",
        "ASCII only\t\tC6", "冬の果物", "Sheet2", "\t\t第二シート"}},
      {"sample.pptx",
       {"最初のスライド", "箇条書き一", "Bullet two", "一枚目のノート", "表のスライド", "項目\t値", "速度\t42",
        "図形の中の文字", "三枚目のノート"}},
  };
  for (const Case& c : cases) {
    const zipfix::Result r = zipfix::read(fixtures / c.file);
    ASSERT_EQ(r.rc, 0) << c.file << ": " << r.error;
    EXPECT_THAT(r.lines, ElementsAreArray(c.expected)) << c.file;
  }
}

TEST(XdocOoxml, SeveralThreadsAtOnceGiveTheSameText) {
  const fs::path fixtures = fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/ooxml";
  const std::vector<fs::path> files = {fixtures / "sample.docx", fixtures / "sample.xlsx", fixtures / "sample.pptx"};
  std::vector<Lines> alone;
  for (const fs::path& f : files) alone.push_back(zipfix::read(f).lines);
  std::vector<std::vector<Lines>> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 5; ++round)
        for (const fs::path& f : files) seen[t].push_back(zipfix::read(f).lines);
    });
  for (std::thread& t : threads) t.join();
  for (const auto& results : seen)
    for (std::size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], alone[i % files.size()]);
}

// ---------------------------------------------------------------- hostile

TEST(XdocOoxml, BrokenPackagesGiveTheTextSoFarOrAnError) {
  TempDir dir;
  // Malformed XML: what was read before the fault stays.
  Package cut = wordPackage(para("読めた") + "<w:p><w:r><w:t>途中</w:t></w:r><w:p></w:body></w:document>");
  EXPECT_THAT(zipfix::read(cut.write(dir / "cut.docx")).lines, ElementsAre("読めた", "途中"));

  // Missing parts: a header the section names but the package lacks, and a
  // package whose main part is gone.
  Package noHeader = wordPackage(para("本文だけ") + "<w:sectPr><w:headerReference r:id=\"rId1\"/></w:sectPr>");
  noHeader.part("word/_rels/document.xml.rels", relsXml({{"rId1", "header", "header9.xml"}}));
  EXPECT_THAT(zipfix::read(noHeader.write(dir / "noheader.docx")).lines, ElementsAre("本文だけ"));
  Package noMain("word/document.xml", kWordType);
  noMain.part("word/other.xml", wordXml("document", para("孤児")));
  const zipfix::Result empty = zipfix::read(noMain.write(dir / "nomain.docx"));
  EXPECT_EQ(empty.rc, 0) << empty.error;
  EXPECT_TRUE(empty.lines.empty());

  // A truncated archive has no directory to read from; not a zip at all.
  const fs::path sample = fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/ooxml/sample.docx";
  const std::string bytes = zen::test::readFile(sample);
  writeFile(dir / "half.docx", bytes.substr(0, bytes.size() / 2));
  writeFile(dir / "text.docx", "これは ZIP ではありません");
  for (const char* name : {"half.docx", "text.docx"}) {
    const zipfix::Result r = zipfix::read(dir / name);
    EXPECT_NE(r.rc, 0) << name;
    EXPECT_THAT(r.error, ::testing::HasSubstr(name));
    EXPECT_THAT(r.error, ::testing::HasSubstr("読めません"));
  }
}

TEST(XdocOoxml, HostileArchivesStayWithinBoundedMemory) {
  TempDir dir;
  const long before = zipfix::peakMiB();
  const std::string head = std::string("<w:document xmlns:w=\"") + kW + "\"><w:body>" + para("前");
  const std::string tail = para("後") + "</w:body></w:document>";

  // A bomb: 64 MiB of blanks between two paragraphs, packed a thousand to
  // one. Reading stops at the entry's bound, so the paragraph after the blanks
  // is never reached; the one before stays.
  {
    // Its checksum is never reached, so none is computed.
    zipfix::Entry bomb{"word/document.xml", zipfix::deflate(head + std::string(std::size_t{64} << 20, ' ') + tail), 8};
    ASSERT_LT(bomb.data.size(), std::size_t{1} << 17);
    for (const std::uint32_t claimed : {std::uint32_t{64} << 20, 0xFFFFFFF0u, 100u}) {  // honest, 4 GiB, too small
      Package p("word/document.xml", kWordType);
      bomb.size = claimed;
      p.entries.push_back(bomb);
      const zipfix::Result r = zipfix::read(p.write(dir / "bomb.docx"));
      ASSERT_EQ(r.rc, 0) << claimed << ": " << r.error;
      EXPECT_EQ(r.lines, Lines({"前"})) << claimed;
    }
  }

  // A start tag of 24 MiB: expat would hold it whole, so the walk stops
  // while it is still open (the entry itself is within its bound).
  {
    Package p("word/document.xml", kWordType);
    p.entries.push_back(
        {"word/document.xml",
         zipfix::deflate(head + "<w:p w:rsidR=\"" + std::string(std::size_t{24} << 20, 'A') + "\"/>" + tail), 8,
         std::uint32_t{24} << 20});
    const zipfix::Result r = zipfix::read(p.write(dir / "tag.docx"));
    ASSERT_EQ(r.rc, 0) << r.error;
    EXPECT_EQ(r.lines, Lines({"前"}));
  }

  // Billion laughs: entity declarations are refused, nothing is expanded.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY l0 \"ははは\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += std::string("]><w:document xmlns:w=\"") + kW +
            "\"><w:body><w:p><w:r><w:t>&l9;</w:t></w:r></w:p></w:body></w:document>";
  Package lol("word/document.xml", kWordType);
  lol.part("word/document.xml", laughs);
  const zipfix::Result laughed = zipfix::read(lol.write(dir / "laughs.docx"));
  EXPECT_EQ(laughed.rc, 0) << laughed.error;
  EXPECT_TRUE(laughed.lines.empty());

  // Deep nesting: 10,000 levels are read through; 100,000 stop the walk
  // with the text before them.
  for (const int depth : {10000, 100000}) {
    std::string deep = std::string("<w:document xmlns:w=\"") + kW + "\"><w:body>" + para("浅い");
    for (int i = 0; i < depth; ++i) deep += "<w:sdt>";
    deep += para("深い");
    for (int i = 0; i < depth; ++i) deep += "</w:sdt>";
    deep += "</w:body></w:document>";
    Package p("word/document.xml", kWordType);
    p.part("word/document.xml", deep);
    const zipfix::Result r = zipfix::read(p.write(dir / "deep.docx"));
    ASSERT_EQ(r.rc, 0) << depth << ": " << r.error;
    EXPECT_EQ(r.lines, depth == 10000 ? Lines({"浅い", "深い"}) : Lines({"浅い"})) << depth;
  }
  EXPECT_LT(zipfix::peakMiB() - before, 512);
}

}  // namespace
