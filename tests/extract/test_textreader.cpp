// Line lists, the tag stripper and the reader of ".txt" and ".htm" files.
#include "extract/extractor.h"
#include "extract/jcode.h"
#include "extract/nkf.h"
#include "extract/textreader.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "support/testutil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace zen::test {
namespace {

namespace fs = std::filesystem;
using namespace zen::extract;
using Lines = std::vector<std::string>;
using ::testing::HasSubstr;

TEST(SplitLines, Rule) {
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR: a line, then an empty one
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n\r\n", {"", ""}},
      {"\n", {""}},
      {std::string("ab\0cd\nef", 8), {"ab"}},  // the first NUL ends the text
      {std::string("\0abc", 4), {}},
      {"\x82\n\x82\xA0", {"\x82", "\x82\xA0"}},  // a lone lead byte ends nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitLines(c.text), c.lines) << testing::PrintToString(c.text);
    EXPECT_EQ(countLines(c.text), c.lines.size());
    EXPECT_EQ(normalizeLineBreaks(c.text), joinLines(c.lines));
    // A text held as one buffer with its line starts gives the same lines, and
    // every byte of the buffer maps back to the line it belongs to.
    for (const LineText& text : {LineText::fromText(c.text), linesOfText(c.text, "t.txt"), LineText(c.lines)}) {
      EXPECT_EQ(text, c.lines) << testing::PrintToString(c.text);
      EXPECT_EQ(text.joined(), joinLines(c.lines));
      for (std::size_t i = 0; i < text.size(); ++i)
        for (std::size_t at = text.lineStart(i); at < text.lineEnd(i) + 2; ++at) EXPECT_EQ(text.lineOf(at), i);
    }
  }
}

TEST(JoinLines, EveryLineEndsWithCrLf) {
  EXPECT_EQ(joinLines({}), "");
  EXPECT_EQ(joinLines({""}), "\r\n");
  EXPECT_EQ(joinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  const Lines lines = {"x", "", "yz"};
  EXPECT_EQ(splitLines(joinLines(lines)), lines);
}

TEST(StripTags, Spans) {
  struct Case {
    std::string text, stripped;
  } cases[] = {
      {"a<b>c</b>d", "acd"},
      {"before<p\r\nclass=x>after", "beforeafter"},  // a tag across lines joins them
      {"a>b<i>c", "a>bc"},                           // a stray ">" stays, nothing repeats
      {"no tags here\r\n", "no tags here\r\n"},
      {"text<unfinished tag", "text"},
      {"a<b>c<", "ac"},
      {"<>", ""},
      {"x<!-- note -->y", "xy"},
      {"<script>var a = 1;</script>", "var a = 1;"},  // script text stays
      {"&amp; &lt;", "&amp; &lt;"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(stripTags(c.text), c.stripped) << c.text;
  // Shift_JIS: "表" is 0x95 0x5C and "ソ" 0x83 0x5C; the scan is not fooled.
  EXPECT_EQ(stripTags(sjis("<b>表ソ</b>か")), sjis("表ソか"));
}

class TextReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const char* bin = std::getenv("ZEN_BIN_DIR");
    fs::path dir = bin ? fs::path(bin) : platform::programDir().parent_path();
    ASSERT_TRUE(nkf::load(dir / "nkf32.so"));
  }
  static void TearDownTestSuite() { nkf::unload(); }
  void SetUp() override {
    nkf::setPanicDisplay([this](const std::string&, const std::string& text) { panics.push_back(text); });
  }
  void TearDown() override { nkf::setPanicDisplay({}); }

  // Writes `utf8` through the iconv command in `encoding`.
  fs::path encoded(const std::string& name, const std::string& utf8, const std::string& encoding) {
    const fs::path src = dir / (name + ".utf8");
    const fs::path out = dir / name;
    writeFile(src, utf8);
    std::string cmd = "iconv -f UTF-8 -t " + encoding + " '" + src.string() + "' > '" + out.string() + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return out;
  }

  Lines read(const std::string& name, const std::string& bytes, const char* ext = ".txt",
             const TextLimits& limits = {}) {
    writeFile(dir / name, bytes);
    return readTextDocument(dir / name, ext, limits).toVector();
  }

  TempDir dir;
  std::vector<std::string> panics;
};

const std::string kText = "日本語のテキスト、カタカナとひらがな。\n検索できる漢字\nASCII line 123\n";
const Lines kLines = {platform::utf8ToCp932("日本語のテキスト、カタカナとひらがな。"),
                      platform::utf8ToCp932("検索できる漢字"), "ASCII line 123"};

TEST_F(TextReader, EveryJapaneseEncodingGivesTheSameShiftJisLines) {
  struct Case {
    const char* encoding;
    const char* bom;
  } cases[] = {
      {"SHIFT_JIS", ""},
      {"CP932", ""},
      {"EUC-JP", ""},
      {"ISO-2022-JP", ""},
      {"UTF-8", ""},
      {"UTF-8", "\xEF\xBB\xBF"},
      {"UTF-16", ""},  // iconv's UTF-16 leads with a BOM
      {"UTF-16LE", "\xFF\xFE"},
      {"UTF-16BE", "\xFE\xFF"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "doc" + std::to_string(n++) + ".txt";
    fs::path file = encoded(name, kText, c.encoding);
    if (*c.bom) writeFile(file, c.bom + readFile(file));
    EXPECT_EQ(readTextDocument(file, ".txt"), kLines) << c.encoding << (*c.bom ? " with BOM" : "");
  }
  EXPECT_TRUE(panics.empty());
}

TEST_F(TextReader, ShiftJisStaysByteForByteWithCrLfBreaks) {
  // "ソ表" hold 0x5C second bytes; a lone lead byte ends the second line.
  const std::string text = sjis("ソ表示\nabc") + "\x82" + "\nlast";
  Lines lines = read("a.txt", text);
  EXPECT_EQ(lines, (Lines{sjis("ソ表示"), "abc\x82", "last"}));
  EXPECT_EQ(joinLines(lines), sjis("ソ表示\r\nabc") + "\x82\r\nlast\r\n");
}

TEST_F(TextReader, HtmIsStrippedAfterConversion) {
  fs::path file = encoded("page.htm", "<html><body>\n<p>見出し</p>本<b\n>文</body></html>\n", "EUC-JP");
  EXPECT_EQ(readTextDocument(file, ".htm"), (Lines{"", sjis("見出し本文")}));
  // The extension is compared exactly: other spellings keep their tags.
  EXPECT_EQ(readTextDocument(file, ".HTM"),
            (Lines{"<html><body>", sjis("<p>見出し</p>本<b"), sjis(">文</body></html>")}));
  EXPECT_EQ(read("plain.htm", "no tags\r\nat all", ".htm"), (Lines{"no tags", "at all"}));
  EXPECT_EQ(read("cut.htm", "text<a href=", ".htm"), (Lines{"text"}));
}

TEST_F(TextReader, OddInputs) {
  EXPECT_EQ(read("empty.txt", ""), Lines{});
  EXPECT_TRUE(panics.empty());  // the converter is not asked about an empty text
  EXPECT_EQ(read("nul.txt", std::string("abc\0def\nghi", 11)), (Lines{"abc"}));
  EXPECT_EQ(read("lead.txt", "abc\x82"), (Lines{"abc\x82"}));
  EXPECT_EQ(read("crs.txt", "a\r\r\rb"), (Lines{"a", "", "", "b"}));
  // Bytes that are neither valid Shift_JIS nor EUC-JP still give lines.
  EXPECT_EQ(read("junk.txt", "\xA4\xFF\xFE\xFD\n\xA4").size(), 2u);
  // A UTF-16 NUL character ends the text after conversion.
  EXPECT_EQ(read("u16nul.txt", std::string("\xFF\xFE"
                                           "a\0\0\0b\0",
                                           8)),
            (Lines{"a"}));
  // Not UTF-8 (a broken sequence): taken for a Japanese byte encoding.
  EXPECT_EQ(read("broken.txt", "\xE3\x81"), (Lines{"\xE3\x81"}));
}

TEST_F(TextReader, ConvertedWhenTheDetectorIsNotSure) {
  // Pure EUC-JP hiragana stays undecided for the detector; the component
  // recognises it.
  EXPECT_EQ(read("kana.txt", platform::convert("あいう\n", "UTF-8", "EUC-JP")), (Lines{sjis("あいう")}));
}

TEST_F(TextReader, WithoutTheComponentTheTextIsReadUnconverted) {
  nkf::unload();
  const std::string euc = platform::convert("漢字", "UTF-8", "EUC-JP");
  EXPECT_EQ(read("euc.txt", euc), (Lines{euc}));
  EXPECT_EQ(panics, (Lines{"SetNkfOption: NKF32.DLL not loaded.", "NkfConvert: NKF32.DLL not loaded."}));
  // Unicode and Shift_JIS texts never need it.
  panics.clear();
  EXPECT_EQ(read("utf8.txt", "漢字"), (Lines{sjis("漢字")}));
  EXPECT_EQ(read("sjis.txt", sjis("漢字")), (Lines{sjis("漢字")}));
  EXPECT_TRUE(panics.empty());
  SetUpTestSuite();
}

TEST_F(TextReader, ErrorsNameTheFile) {
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const Error& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  const fs::path missing = dir / "missing.txt";
  EXPECT_THAT(message([&] { readTextDocument(missing, ".txt"); }), HasSubstr(missing.string()));
  EXPECT_THAT(message([&] { readTextDocument(dir.path(), ".txt"); }), HasSubstr(dir.path().string()));
  // A pipe without a writer and a device are refused at once, not read (which
  // would wait for ever or never end).
  const fs::path pipe = dir / "pipe.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  for (const fs::path& odd : {pipe, fs::path("/dev/zero")}) {
    EXPECT_THAT(message([&] { readTextDocument(odd, ".txt"); }),
                AllOf(HasSubstr(odd.string()), HasSubstr("通常のファイルではありません")));
    EXPECT_THAT(message([&] { readLinesFile(odd); }), HasSubstr(odd.string()));
  }

  // Past the limits: an error, not a machine out of memory.
  TextLimits small{16, 4};
  EXPECT_EQ(read("fits.txt", "\n\n\n\n", ".txt", small).size(), 4u);
  EXPECT_THAT(message([&] { read("long.txt", std::string(17, 'x'), ".txt", small); }),
              HasSubstr((dir / "long.txt").string()));
  EXPECT_THAT(message([&] { read("lines.txt", "\n\n\n\n\n", ".txt", small); }),
              HasSubstr((dir / "lines.txt").string()));
  EXPECT_THAT(message([&] { readLinesFile(dir / "lines.txt", small); }), HasSubstr((dir / "lines.txt").string()));
  // Line breaks after the first NUL are no text and do not count.
  EXPECT_EQ(read("nul.txt", std::string("ab\0", 3) + std::string(13, '\n'), ".txt", small), (Lines{"ab"}));
  // CR LF in UTF-16 counts once per line.
  EXPECT_EQ(read("u16.txt",
                 std::string("\xFF\xFE"
                             "a\0\r\0\n\0b\0",
                             10),
                 ".txt", small),
            (Lines{"a", "b"}));
}

// UTF-8 without overlong forms, surrogates or code points past U+10FFFF.
bool isStrictUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80                 ? 1
                 : c >= 0xC2 && c <= 0xDF ? 2
                 : c >= 0xE0 && c <= 0xEF ? 3
                 : c >= 0xF0 && c <= 0xF4 ? 4
                                          : 0;
    if (len == 0 || s.size() - i < len) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    const auto c1 = static_cast<unsigned char>(len > 1 ? s[i + 1] : 0);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
      return false;
    i += len;
  }
  return true;
}

// The reader's rules spelled out step by step, each step over the whole text:
// Unicode (a UTF-16 byte-order mark, a UTF-8 one, or valid UTF-8 with non-ASCII
// bytes) becomes Shift_JIS, the first NUL ends the text, the line breaks are
// normalised, anything the detector does not find to be Shift_JIS goes through
// the converter, ".htm" loses its tags, and the result is split.
Lines linesByTheRules(std::string text, std::string_view ext) {
  auto cutAtNul = [](std::string& t) { t.resize(std::min(t.size(), t.find('\0'))); };
  auto hasNonAscii = [](const std::string& t) {
    return std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  };
  bool unicode = true;
  if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    const bool big = text[0] == '\xFE';
    std::u16string units;
    for (size_t k = 2; k + 1 < text.size(); k += 2) {
      const auto b0 = static_cast<unsigned char>(text[k]), b1 = static_cast<unsigned char>(text[k + 1]);
      units += static_cast<char16_t>(big ? (b0 << 8) | b1 : (b1 << 8) | b0);
    }
    const bool odd = text.size() % 2 != 0;
    text = platform::utf16ToCp932(units) + (odd ? "?" : "");
    cutAtNul(text);
  } else {
    cutAtNul(text);
    if (text.starts_with("\xEF\xBB\xBF"))
      text = platform::utf8ToCp932(text.substr(3));
    else if (hasNonAscii(text) && isStrictUtf8(text))
      text = platform::utf8ToCp932(text);
    else
      unicode = false;
  }
  text = normalizeLineBreaks(text);
  if (!unicode && detectJcode(text) != kJcodeSjis) text = nkfConvert(text, "-s");
  if (ext == ".htm") text = stripTags(normalizeLineBreaks(text));
  return splitLines(text);
}

// Every line-break form and encoding the reader meets: the lines, and the
// cache file the plain-text route writes from them, are what the rules give.
TEST_F(TextReader, LinesAndCacheBytesFollowTheRulesForEveryBreakAndEncoding) {
  const std::string sj = sjis("ソ表示の能力");  // 0x5C second bytes
  const std::string euc = platform::convert("漢字とかな", "UTF-8", "EUC-JP");
  const std::string jis = platform::convert("漢字とかな", "UTF-8", "ISO-2022-JP");
  auto u16 = [](const std::string& utf8, bool big) {
    std::string out = big ? "\xFE\xFF" : "\xFF\xFE";
    std::string units = platform::convert(utf8, "UTF-8", big ? "UTF-16BE" : "UTF-16LE");
    return out + units;
  };
  // Every character of the Basic Multilingual Plane in UTF-8 (U+0000, the
  // line breaks and the surrogates left out), then one beyond it.
  std::string everyChar;
  for (char32_t c = 1; c < 0x10000; ++c) {
    if (c == '\r' || c == '\n' || (c >= 0xD800 && c <= 0xDFFF)) continue;
    if (c < 0x80) {
      everyChar += static_cast<char>(c);
    } else if (c < 0x800) {
      everyChar += static_cast<char>(0xC0 | (c >> 6));
      everyChar += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      everyChar += static_cast<char>(0xE0 | (c >> 12));
      everyChar += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      everyChar += static_cast<char>(0x80 | (c & 0x3F));
    }
    if (c % 64 == 0) everyChar += "\r\n";
  }
  const std::string beyond = "\xF0\x9F\x98\x80";  // U+1F600
  // A CR LF split over the reader's blocks, far into a long text.
  std::string longText(4 << 20, 'x');
  longText[(4 << 20) - 1] = '\r';
  longText += "\nafter\n\r" + sj + "\r";
  struct Case {
    std::string bytes;
    const char* ext;
  } cases[] = {
      {"", ".txt"},
      {"a", ".txt"},
      {"a\r\nb\r\n", ".txt"},
      {"a\nb", ".txt"},
      {"a\rb\r", ".txt"},
      {"a\n\rb\n\r", ".txt"},
      {"\r\n\r\n\n\r\r", ".txt"},
      {"a\r\r\nb\r\n\n", ".txt"},
      {std::string("ab\0cd\nef", 8), ".txt"},
      {std::string("\r\n\0", 3), ".txt"},
      {sj + "\n" + sj + "\r" + sj, ".txt"},
      {sj + "\x82", ".txt"},
      {sj + "\x82\r\n\x82", ".txt"},
      {euc + "\n\r" + euc + "\r\n", ".txt"},
      {jis + "\r" + jis, ".txt"},
      {"\xEF\xBB\xBF"
       "漢字\rかな\n\r",
       ".txt"},
      {"漢字\nかな\r\n", ".txt"},
      {"\xE3\x81\n", ".txt"},
      {"\xED\xA0\x80\n\xC0\xAF", ".txt"},  // a surrogate, an overlong form: no UTF-8
      {u16("一\r二\n\r三\r\n", false), ".txt"},
      {u16("一\r二\n三", true), ".txt"},
      {u16("一\n", false) + "\x41", ".txt"},
      {std::string("\xFF\xFE"
                   "a\0\0\0b\0",
                   8),
       ".txt"},
      {"\xA4\xFF\xFE\xFD\n\xA4", ".txt"},
      {"<p\r\nclass=x>" + sj + "</p>\n<b>x", ".htm"},
      {"<html>\r漢字<br\n>かな", ".htm"},
      {euc + "<i>\n</i>" + euc, ".htm"},
      {"a<b>c\n", ".HTM"},
      {longText, ".txt"},
      {everyChar, ".txt"},
      {"\xEF\xBB\xBF"
       "\xE3\x81"
       "a\n",
       ".txt"},  // a byte-order mark before broken UTF-8
      {"漢字" + beyond + "\n", ".txt"},
      {"漢字" + beyond + "\xC0\xAF\n", ".txt"},  // broken after a character beyond the plane
      {"漢字\r\nかな\xE3\x81", ".txt"},          // broken at the very end
      {"\xEF\xBB\xBF" + beyond + "\n", ".txt"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "case" + std::to_string(n++) + c.ext;
    writeFile(dir / name, c.bytes);
    const Lines expected = linesByTheRules(c.bytes, c.ext);
    const std::string what = name + " " + testing::PrintToString(c.bytes.substr(0, 40));
    EXPECT_EQ(readTextDocument(dir / name, c.ext), expected) << what;
    const fs::path cacheFile = dir / ("cache-" + name);
    const auto lines = extractDocument(Route::PlainText, dir / name, name, cacheFile, {});
    ASSERT_TRUE(lines.has_value()) << what;
    EXPECT_EQ(*lines, expected) << what;
    EXPECT_EQ(readFile(cacheFile), joinLines(expected)) << what;
  }
  EXPECT_TRUE(panics.empty());
}

TEST_F(TextReader, LongSingleLineThroughTheConverter) {
  // 8 MB of EUC-JP on one line: the converter's output buffer is six times as
  // large and the line arrives whole.
  std::string line;
  for (int i = 0; i < 1 << 20; ++i) line += "\xA4\xA2\xB4\xC1";  // あ漢 in EUC-JP
  Lines lines = read("big.txt", line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), line.size());
  EXPECT_EQ(lines[0].substr(0, 4), sjis("あ漢"));
}

}  // namespace
}  // namespace zen::test
