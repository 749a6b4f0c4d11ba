// The document text control on OpenDocument and OpenOffice.org 1 files:
// packages built here to show each rule, files written by LibreOffice, and
// hostile packages.
#include "fixtures/ooxml/zipfixture.h"
#include "support/testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using zen::test::TempDir;
using zen::test::writeFile;
namespace zipfix = zen::test::zipfix;
using Lines = std::vector<std::string>;

const std::string kNamespaces =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:presentation=\"urn:oasis:names:tc:opendocument:xmlns:presentation:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\"";

const std::string kOoo1Namespaces =
    " xmlns:office=\"http://openoffice.org/2000/office\" xmlns:text=\"http://openoffice.org/2000/text\""
    " xmlns:table=\"http://openoffice.org/2000/table\" xmlns:draw=\"http://openoffice.org/2000/drawing\""
    " xmlns:presentation=\"http://openoffice.org/2000/presentation\" xmlns:style=\"http://openoffice.org/2000/style\"";

// mimetype first and stored, the manifest, content.xml and optional styles.xml.
fs::path writePackage(const fs::path& file, const std::string& mimetype, const std::string& content,
                      const std::string& styles = "") {
  std::vector<zipfix::Entry> entries = {
      zipfix::stored("mimetype", mimetype),
      zipfix::deflated("META-INF/manifest.xml",
                       "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\"/>"),
      zipfix::deflated("content.xml", content)};
  if (!styles.empty()) entries.push_back(zipfix::deflated("styles.xml", styles));
  writeFile(file, zipfix::zip(entries));
  return file;
}

std::string textDocument(const std::string& body, const std::string& ns = kNamespaces) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content" + ns + "><office:body><office:text>" +
         body + "</office:text></office:body></office:document-content>";
}

const std::string kText = "application/vnd.oasis.opendocument.text";

TEST(XdocOdf, ParagraphTextSpacesTabsBreaksAndWhatIsNoText) {
  TempDir dir;
  const std::string body =
      "<text:h text:outline-level=\"1\">見出し</text:h>"
      "<text:p>A<text:s text:c=\"3\"/>B<text:s/>C</text:p>"
      "<text:p>\n   先頭の空白は   詰める\n   改行も  </text:p>"
      "<text:p>列1<text:tab/>列2<text:line-break/>次の行</text:p>"
      "<text:p><text:span>部分</text:span>と<text:a>リンク</text:a></text:p>"
      "<text:p><text:ruby><text:ruby-base>漢字</text:ruby-base><text:ruby-text>かんじ</text:ruby-text></text:ruby></"
      "text:p>"
      "<text:p>脚注<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
      "<text:note-body><text:p>脚注の中</text:p></text:note-body></text:note>のあと</text:p>"
      "<text:tracked-changes><text:changed-region><text:deletion><text:p>消した文</text:p></text:deletion>"
      "</text:changed-region></text:tracked-changes>"
      "<text:p>注釈<office:annotation><dc:creator>山田</dc:creator><dc:date>2024-01-01</dc:date>"
      "<text:p>注釈の中</text:p></office:annotation>つき</text:p>"
      "<text:table-of-content><text:table-of-content-source><text:index-title-template>目次の型</"
      "text:index-title-template>"
      "</text:table-of-content-source><text:index-body><text:p>目次の項目</text:p></text:index-body></"
      "text:table-of-content>"
      "<text:p>X<text:s text:c=\"999999999\"/>Y</text:p>"
      "<text:p><draw:frame><svg:title>枠の題</svg:title><svg:desc>枠の説明</svg:desc><draw:text-box>"
      "<text:p>枠の文字</text:p></draw:text-box></draw:frame></text:p>"
      "<text:p/>";
  const zipfix::Result r = zipfix::read(writePackage(dir / "a.odt", kText, textDocument(body)));
  ASSERT_EQ(r.rc, 0) << r.error;
  EXPECT_THAT(r.lines, ElementsAre("見出し", "A   B C", "先頭の空白は 詰める 改行も", "列1\t列2", "次の行",
                                   "部分とリンク", "漢字", "脚注のあと", "脚注の中", "注釈つき", "注釈の中",
                                   "目次の項目", "X" + std::string(1024, ' ') + "Y", "枠の文字", ""));
}

TEST(XdocOdf, NamespacesAreKnownByTheirUriNotTheirPrefix) {
  TempDir dir;
  const std::string ns =
      " xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
      " xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:text=\"urn:example:not-text\"";
  const std::string content = "<o:document-content" + ns +
                              "><o:body><o:text><t:p>本物<t:s t:c=\"2\"/>です</t:p><text:p>偽物</text:p>"
                              "</o:text></o:body></o:document-content>";
  EXPECT_THAT(zipfix::read(writePackage(dir / "ns.odt", kText, content)).lines, ElementsAre("本物  です"));
}

TEST(XdocOdf, TextDocumentsEndWithTheirHeadersAndFooters) {
  TempDir dir;
  const std::string styles = "<office:document-styles" + kNamespaces +
                             "><office:master-styles><style:master-page style:name=\"Standard\">"
                             "<style:header><text:p>柱の文字</text:p></style:header><style:footer-left><text:p>左の脚</"
                             "text:p></style:footer-left>"
                             "</style:master-page><style:master-page style:name=\"Slide\"><draw:frame><draw:text-box>"
                             "<text:p>タイトルを入力</text:p></draw:text-box></draw:frame></style:master-page>"
                             "</office:master-styles></office:document-styles>";
  EXPECT_THAT(zipfix::read(writePackage(dir / "h.odt", kText, textDocument("<text:p>本文</text:p>"), styles)).lines,
              ElementsAre("本文", "柱の文字", "左の脚"));
  // A presentation's styles hold master pages with placeholder texts: not read.
  EXPECT_THAT(zipfix::read(writePackage(dir / "h.odp", "application/vnd.oasis.opendocument.presentation",
                                        textDocument("<text:p>本文</text:p>"), styles))
                  .lines,
              ElementsAre("本文"));
}

TEST(XdocOdf, SheetsWithRepeatedRowsAndCells) {
  TempDir dir;
  const std::string content =
      "<office:document-content" + kNamespaces +
      "><office:body><office:spreadsheet>"
      "<table:table table:name=\"一枚目\">"
      "<table:table-row><table:table-cell table:number-columns-repeated=\"3\"><text:p>同じ</text:p>"
      "</table:table-cell><table:covered-table-cell/><table:table-cell><text:p>末尾</text:p></table:table-cell>"
      "<table:table-cell table:number-columns-repeated=\"16000\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048000\"><table:table-cell "
      "table:number-columns-repeated=\"1024\"/>"
      "</table:table-row>"
      "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"2\"/>"
      "<table:table-cell><text:p>二度</text:p><text:p>二段落</text:p></table:table-cell></table:table-row>"
      "</table:table><table:table table:name=\"Sheet2\"><table:table-row><table:table-cell>"
      "<text:p>a<text:tab/>b</text:p></table:table-cell></table:table-row></table:table>"
      "</office:spreadsheet></office:body></office:document-content>";
  const zipfix::Result r =
      zipfix::read(writePackage(dir / "s.ods", "application/vnd.oasis.opendocument.spreadsheet", content));
  ASSERT_EQ(r.rc, 0) << r.error;
  EXPECT_THAT(r.lines,
              ElementsAre("一枚目", "同じ\t同じ\t同じ\t\t末尾", "\t\t二度 二段落", "\t\t二度 二段落", "Sheet2", "a b"));
}

TEST(XdocOdf, OpenOffice1Documents) {
  TempDir dir;
  // Writer 1: its own namespaces, an external DTD and text:tab-stop for tabs.
  const std::string writer =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><!DOCTYPE office:document-content PUBLIC "
      "\"-//OpenOffice.org//DTD OfficeDocument 1.0//EN\" \"office.dtd\"><office:document-content" +
      kOoo1Namespaces +
      " office:class=\"text\"><office:body><text:p>旧形式<text:tab-stop/>タブ</text:p>"
      "<text:p>空白<text:s text:c=\"2\"/>二つ</text:p></office:body></office:document-content>";
  EXPECT_THAT(zipfix::read(writePackage(dir / "w.sxw", "application/vnd.sun.xml.writer", writer)).lines,
              ElementsAre("旧形式\tタブ", "空白  二つ"));

  // Calc 1: the tables sit straight in the body; the class names a spreadsheet.
  const std::string calc = "<office:document-content" + kOoo1Namespaces +
                           " office:class=\"spreadsheet\"><office:body><table:table table:name=\"表1\">"
                           "<table:table-row><table:table-cell><text:p>旧表</text:p></table:table-cell>"
                           "<table:table-cell><text:p>1</text:p></table:table-cell></table:table-row>"
                           "<table:table-row table:number-rows-repeated=\"31999\"><table:table-cell/></table:table-row>"
                           "</table:table></office:body></office:document-content>";
  EXPECT_THAT(zipfix::read(writePackage(dir / "c.sxc", "application/vnd.sun.xml.calc", calc)).lines,
              ElementsAre("表1", "旧表\t1"));

  // Impress 1: pages in order, notes after each.
  const std::string impress =
      "<office:document-content" + kOoo1Namespaces +
      " office:class=\"presentation\"><office:body>"
      "<draw:page><draw:text-box><text:p>一枚目</text:p></draw:text-box><presentation:notes><draw:text-box>"
      "<text:p>一枚目の覚え書き</text:p></draw:text-box></presentation:notes></draw:page>"
      "<draw:page><draw:text-box><text:p>二枚目</text:p></draw:text-box></draw:page></office:body></"
      "office:document-content>";
  EXPECT_THAT(zipfix::read(writePackage(dir / "i.sxi", "application/vnd.sun.xml.impress", impress)).lines,
              ElementsAre("一枚目", "一枚目の覚え書き", "二枚目"));
}

TEST(XdocOdf, FoundByContentWhateverTheExtension) {
  TempDir dir;
  const std::string content = textDocument("<text:p>中身で判断</text:p>");
  for (const char* name : {"a.docx", "a.sxc", "noext"})
    EXPECT_THAT(zipfix::read(writePackage(dir / name, kText, content)).lines, ElementsAre("中身で判断")) << name;
  // A zip of another kind that happens to hold a content.xml is no document.
  writeFile(dir / "book.epub", zipfix::zip({zipfix::stored("mimetype", "application/epub+zip"),
                                            zipfix::deflated("content.xml", content)}));
  const zipfix::Result other = zipfix::read(dir / "book.epub");
  EXPECT_EQ(other.rc, 0) << other.error;
  EXPECT_TRUE(other.lines.empty());
}

TEST(XdocOdf, FilesWrittenByLibreOffice) {
  const fs::path fixtures = fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/odf";
  struct Case {
    const char* file;
    Lines expected;
  };
  const std::vector<Case> cases = {
      {"sample.odt",
       {"第1章 はじめに", "全文検索のテスト文書です。ASCII text 123.", "A   B", "列1\t列2", "一行目", "二行目",
        "本文に脚注がある。", "脚注の本文", "品名\t価格", "りんご\t100", "漢字の読み", "注釈つき段落", "コメントの本文",
        "枠の前枠の後", "テキストボックスの中", "最後の段落 End.", "ヘッダーの文字", "フッターの文字"}},
      {"sample.ods",
       {"売上", "商品\t数量\t日付\t割合\t金額", "みかん 冬の果物\t12\t2024/04/01\t25%\t1,234,567", "合計\t12",
        "ASCII only\t\tC6", "Sheet2", "\t\t第二シート"}},
      {"sample.odp",
       {"最初のスライド", "箇条書き一", "Bullet two", "一枚目のノート", "表のスライド", "項目\t値", "速度\t42",
        "図形の中の文字", "三枚目のノート"}},
      {"sample.odg", {"四角の中の文字", "Text box on a drawing"}},
  };
  for (const Case& c : cases) {
    const zipfix::Result r = zipfix::read(fixtures / c.file);
    ASSERT_EQ(r.rc, 0) << c.file << ": " << r.error;
    EXPECT_THAT(r.lines, ElementsAreArray(c.expected)) << c.file;
  }
}

TEST(XdocOdf, HostilePackages) {
  TempDir dir;
  // Billion laughs: the entity declarations end the walk, nothing expands.
  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE office:document-content [<!ENTITY l0 \"わはは\">";
  for (int i = 1; i < 10; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs +=
      "]>" +
      textDocument("<text:p>&l9;</text:p>").substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>").size());
  const long before = zipfix::peakMiB();
  const zipfix::Result laughed = zipfix::read(writePackage(dir / "laughs.odt", kText, laughs));
  EXPECT_EQ(laughed.rc, 0) << laughed.error;
  EXPECT_TRUE(laughed.lines.empty());

  // 100,000 nested spans: the walk stops with the paragraphs before them.
  std::string deep = "<text:p>手前</text:p><text:p>";
  for (int i = 0; i < 100000; ++i) deep += "<text:span>";
  deep += "奥";
  for (int i = 0; i < 100000; ++i) deep += "</text:span>";
  deep += "</text:p>";
  EXPECT_THAT(zipfix::read(writePackage(dir / "deep.odt", kText, textDocument(deep))).lines, ElementsAre("手前", ""));
  EXPECT_LT(zipfix::peakMiB() - before, 256);

  // A password-protected package keeps content.xml as ciphertext.
  writeFile(
      dir / "locked.odt",
      zipfix::zip({zipfix::stored("mimetype", kText),
                   zipfix::deflated("META-INF/manifest.xml",
                                    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:"
                                    "xmlns:manifest:1.0\"><manifest:file-entry manifest:full-path=\"content.xml\">"
                                    "<manifest:encryption-data/></manifest:file-entry></manifest:manifest>"),
                   zipfix::stored("content.xml", std::string("\x8e\x01\xf3\x7f\x00\x92garbage", 13))}));
  const zipfix::Result locked = zipfix::read(dir / "locked.odt");
  EXPECT_NE(locked.rc, 0);
  EXPECT_THAT(locked.error, ::testing::HasSubstr("パスワード"));

  // A truncated package.
  const std::string bytes =
      zen::test::readFile(fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/fixtures/odf/sample.odt");
  writeFile(dir / "half.odt", bytes.substr(0, bytes.size() - 200));
  const zipfix::Result half = zipfix::read(dir / "half.odt");
  EXPECT_NE(half.rc, 0);
  EXPECT_THAT(half.error, ::testing::HasSubstr("half.odt"));
}

}  // namespace
