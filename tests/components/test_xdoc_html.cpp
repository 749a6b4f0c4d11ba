// HTML in the document text control: the charset a browser would pick, the
// text a browser would show (lines, cells, white space, references), and
// files built to make a tokenizer loop or blow up.
#include "fixtures/msoffice/xdocrun.h"
#include "platform/encoding.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zen::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Extraction must succeed for the file, and the error names the file when it does not.
Lines linesOf(const fs::path& file) {
  const xdoc::Result r = xdoc::run(file);
  EXPECT_EQ(r.code, 0) << file << ": " << r.error;
  return xdoc::lines(r.text);
}

// Each call gets a fresh temporary folder, named page.html by default, so no earlier page affects
// the result.
Lines htmlLines(const std::string& bytes, const std::string& name = "page.html") {
  TempDir dir;
  writeFile(dir / name, bytes);
  return linesOf(dir / name);
}

std::string euc(const std::string& utf8) { return platform::convert(utf8, "UTF-8", "EUC-JP-MS"); }
std::string jis(const std::string& utf8) { return platform::convert(utf8, "UTF-8", "ISO-2022-JP"); }

// Each UTF-16 unit is written low byte first, after an optional FF FE byte-order mark, so "A"
// gives 'A' and 0.
std::string utf16le(const std::string& utf8, bool bom) {
  std::string out = bom ? "\xFF\xFE" : "";
  for (char16_t c : platform::utf8ToUtf16(utf8)) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

TEST(XdocHtml, CharsetFromMarkDeclarationOrDetection) {
  const std::string text = "日本語の文書①";
  const std::string kana = "ひらがなとカタカナの日本語";
  // The padding is 1107 bytes long, so any declaration after it starts past the first 1024 bytes.
  const std::string padding = "<!--" + std::string(1100, '-') + "-->";
  struct Case {
    const char* what;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"meta charset, Shift_JIS read as CP932", "<meta charset=\"Shift_JIS\"><p>" + sjis(text), text},
      {"meta http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=EUC-JP\"><p>" + euc(text),
       text},
      {"single quotes, upper case",
       "<HEAD><META HTTP-EQUIV='content-type' CONTENT='text/html;charset=x-sjis'>" + sjis(text), text},
      {"XML declaration", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<html><p>" + euc(text), text},
      {"BOM over a contrary meta", "\xEF\xBB\xBF<meta charset=\"shift_jis\">" + text, text},
      {"UTF-16 with BOM", utf16le("<p>" + text + "</p>", true), text},
      {"UTF-16 without BOM, by its zero bytes", utf16le("<html><body><p>ascii page " + text, false),
       "ascii page " + text},
      {"meta claiming UTF-16 in ASCII bytes is UTF-8", "<meta charset=\"utf-16\"><p>" + text, text},
      {"detected Shift_JIS", "<p>" + sjis(text), text},
      {"detected EUC-JP", "<p>" + euc(kana), kana},
      {"detected UTF-8", "<p>" + kana, kana},
      {"detected ISO-2022-JP", "<p>" + jis(kana), kana},
      // A declaration in a comment, or past the first 1024 bytes, is not read.
      {"meta in a comment", "<!-- <meta charset=\"iso-8859-1\"> --><p>" + sjis(text), text},
      {"meta too late", padding + "<meta charset=\"iso-8859-1\"><p>" + sjis(text), text},
      {"unknown label", "<meta charset=\"no-such-charset\"><p>" + sjis(text), text},
  };
  // Every case must give the one line. In the iso-8859-1 and unknown-label cases, the expected
  // text shows the declaration was ignored and the Shift_JIS bytes were still read as Shift_JIS.
  for (const Case& c : cases) EXPECT_EQ(htmlLines(c.bytes), Lines({c.text})) << c.what;
}

TEST(XdocHtml, ScriptsStylesCommentsAndDeclarationsShowNothing) {
  const Lines lines = htmlLines(
      "<!DOCTYPE html><?xml-stylesheet x?><html><head><style>p { content: '<b>no</b>' }</style>"
      "<script type=\"text/javascript\">if (a < b && c > d) document.write(\"</p>no\");</SCRIPT >"
      "</head><body>one<!-- <p>hidden</p> -->two<!---->three<!-->four<!-- a -- b --!>five"
      "<noscript>shown</noscript><template><p>inert</p></template><iframe>fallback</iframe>six</body>");
  // None of the text shown here is broken into lines, so the visible pieces run together into one.
  EXPECT_EQ(lines, Lines({"onetwothreefourfiveshownsix"}));
}

TEST(XdocHtml, CharacterReferences) {
  struct Case {
    std::string html;
    std::string text;
  } cases[] = {
      {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
      {"&#x41;&#66;&#12354;&#X3044;", "ABあい"},
      {"&copy 2024 &AMP &notit; &ngE;", "© 2024 & ¬it; ≧̸"},  // legacy names need no ";"
      {"&#128;&#x9F;", "€Ÿ"},                                // C1 codes are Windows-1252
      {"&#0;&#xD800;&#x110000;&#99999999999;", "\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"&#x1F600;&#128512", "\U0001F600\U0001F600"},
      {"a&nbsp;&nbsp;b", "a  b"},  // not collapsed, and a plain space in Shift_JIS
      {"& &; &#; &#x; &unknown; &amp", "& &; &#; &#x; &unknown; &"},
  };
  // Each reference string is wrapped in its own paragraph, so each case yields exactly one line.
  for (const Case& c : cases) EXPECT_EQ(htmlLines("<p>" + c.html + "</p>"), Lines({c.text})) << c.html;
}

TEST(XdocHtml, LinesCellsAndWhiteSpace) {
  const Lines lines = htmlLines(
      "<html><head><title> Page  title </title></head>\n<body>\n"
      "<h1>Heading</h1><p>Some   <b>bold</b>\n\t text.</p><div>one<br>two<br><br>three</div>"
      "<p>日本語の\n文章は改行を詰める。Latin\nwords get a space; 日本 語 keeps its blank.</p>"
      "<ul><li>first</li><li>second<li>third</ul>"
      "<table>\n<tr>\n <th>name</th>\n <th>count</th>\n</tr>\n<tr><td>apple</td><td></td><td>3</td></tr>"
      "<tr><td>nested<table><tr><td>x</td><td>y</td></tr></table></td><td>after</td></tr></table>"
      "<pre>\n  two  spaces\n\tand a tab\n</pre><textarea>\n a &amp; <b>b</b></textarea>"
      "<xmp><i>&amp;</i></xmp>inline<span> end </span>.");
  // Per these lines, the title comes first, and cells of a row join with tabs, an empty cell
  // leaving an empty field. A nested table's cells get a line of their own. <pre> keeps spaces and
  // tabs but drops the newline right after its tag. <textarea> decodes references but shows tags
  // as text, and <xmp> shows both as written.
  EXPECT_EQ(lines, Lines({
                       "Page title",
                       "Heading",
                       "Some bold text.",
                       "one",
                       "two",
                       "",
                       "three",
                       "日本語の文章は改行を詰める。Latin words get a space; 日本 語 keeps its blank.",
                       "first",
                       "second",
                       "third",
                       "name\tcount",
                       "apple\t\t3",
                       "nested",
                       "x\ty",
                       "after",
                       "  two  spaces",
                       "\tand a tab",
                       " a & <b>b</b>",
                       "<i>&amp;</i>",
                       "inline end .",
                   }));
}

TEST(XdocHtml, ChosenByExtensionInAnyCaseOrByContent) {
  TempDir dir;
  const std::string page = "<!DOCTYPE html><html><body><p>" + sjis("本文") + "</p></body></html>";
  // Every name, whether the extension is in any case, missing or unrelated, must give the same
  // page text.
  for (const char* name : {"a.html", "b.HTM", "c.Html", "no-extension", "d.dat"}) {
    writeFile(dir / name, page);
    EXPECT_EQ(linesOf(dir / name), Lines({"本文"})) << name;
  }
  // The content is still found to be HTML past a byte-order mark, a space, an XML declaration and
  // a comment ahead of <html>.
  writeFile(dir / "e", "\xEF\xBB\xBF <?xml version=\"1.0\"?>\n<!-- x --><html><p>xhtml</p></html>");
  EXPECT_EQ(linesOf(dir / "e"), Lines({"xhtml"}));
}

TEST(XdocHtml, NoCharacterOfTheTextIsNul) {
  // The lambda's folder is removed when it returns, while the result it returns keeps the
  // extracted text.
  const xdoc::Result r = [] {
    TempDir dir;
    // The length 6 makes the literal include its NUL byte. Per the expected line, the raw NUL is
    // dropped and &#0; becomes U+FFFD.
    writeFile(dir / "nul.html", std::string("<p>a\0b", 6) + "&#0;c</p>");
    return xdoc::run(dir / "nul.html");
  }();
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(r.text.find(u'\0'), std::u16string::npos);
  EXPECT_EQ(xdoc::lines(r.text), Lines({"ab\uFFFDc"}));
}

// Unfinished constructs run to the end of the file once, never back.
TEST(XdocHtml, HostileFilesEndInBoundedTime) {
  TempDir dir;
  const std::size_t big = std::size_t{50} << 20;
  const std::size_t some = std::size_t{1} << 20;  // quadratic work on this would never end
  struct Case {
    const char* what;
    std::string bytes;
    Lines text;
  } cases[] = {
      {"50 MB tag without >", "<p>before</p><a href=x " + std::string(big, 'x'), {"before"}},
      {"50 MB of <", "<p>before</p>" + std::string(some, '<'), {"before", std::string(some, '<')}},
      {"comment never ended", "kept<!--" + std::string(some, '-'), {"kept"}},
      {"script never ended", "kept<script>" + std::string(some, '<') + "/scrip", {"kept"}},
      {"quote never closed", "kept<a title=\"" + std::string(some, '>'), {"kept"}},
      {"end tags that are not",
       "kept<style>" +
           [] {
             std::string s;
             // 100,000 repetitions give 1.1 MB of text that starts like a </style> end tag but
             // never finishes one.
             for (int i = 0; i < 100000; ++i) s += "</styl</sty";
             return s;
           }(),
       {"kept"}},
  };
  // Lengths are compared with EXPECT_EQ and contents with EXPECT_TRUE, so a failure does not print
  // strings megabytes long.
  for (const Case& c : cases) {
    writeFile(dir / "hostile.html", c.bytes);
    const Lines lines = linesOf(dir / "hostile.html");
    EXPECT_EQ(lines.size(), c.text.size()) << c.what;
    EXPECT_TRUE(lines == c.text) << c.what;
  }

  std::string nested;
  // 40,000 repetitions open 200,000 elements and close none.
  for (int i = 0; i < 40000; ++i) nested += "<table><tr><td><div><pre>";
  writeFile(dir / "deep.html", nested + "deep");
  EXPECT_EQ(linesOf(dir / "deep.html"), Lines({"deep"}));
}

}  // namespace
}  // namespace zen::test
