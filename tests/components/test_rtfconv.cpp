// The RTF component, loaded the way the program loads it (by file name, with
// dlopen): RTF snippets in, Shift_JIS lines out, and hostile input.
#include "fifo.h"
#include "rtfconv.h"

#include "platform/library.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zen::test::makeFifo;
using zen::test::readFile;
using zen::test::returnsWithin;
using zen::test::sjis;
using zen::test::TempDir;
using zen::test::writeFile;

// The component is looked up in the folder named by ZEN_BIN_DIR when that variable is set.
// Otherwise it is looked up one folder above the running test binary's folder, found through
// /proc/self/exe, so the fallback only works where that link exists.
fs::path componentPath() {
  if (const char* bin = std::getenv("ZEN_BIN_DIR")) return fs::path(bin) / "rtfconv.so";
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "rtfconv.so";
}

// The entry points, looked up by name as the binding does.
struct Api {
  // The library member must stay first. Members are initialized in declaration order, and every
  // lookup below uses the loaded library. Each name is looked up once, when the object is built.
  zen::platform::Library library{componentPath()};
  decltype(&::RtfconvA) convert = library.function<decltype(&::RtfconvA)>("RtfconvA");
  decltype(&::RtfconvW) convertW = library.function<decltype(&::RtfconvW)>("RtfconvW");
  decltype(&::RtfconvString) convertString = library.function<decltype(&::RtfconvString)>("RtfconvString");
  decltype(&::SetDefaultCodePage) setDefaultCodePage =
      library.function<decltype(&::SetDefaultCodePage)>("SetDefaultCodePage");
  decltype(&::GetRtfconvLastError) lastError =
      library.function<decltype(&::GetRtfconvLastError)>("GetRtfconvLastError");
  decltype(&::AbortRtfconv) abort = library.function<decltype(&::AbortRtfconv)>("AbortRtfconv");
};

// This is a function-local static, built on first use and kept until the process ends. Every test
// therefore shares one loaded component and any setting it holds, such as the default code page,
// from one test to the next.
const Api& api() {
  static Api a;
  return a;
}

class Rtfconv : public ::testing::Test {
 protected:
  void SetUp() override {
    // When loading failed, the test stops here with the loader's message instead of calling
    // through entry points that were never found.
    ASSERT_TRUE(api().library.isLoaded()) << api().library.error();
    ASSERT_NE(api().convert, nullptr);
  }

  // Converts `rtf` with the program's own call; the destination's bytes, or
  // "<no file>" when none was written.
  std::string convert(const std::string& rtf, int codePage = 932, int* result = nullptr) {
    const fs::path src = dir_ / "in.rtf";
    const fs::path dst = dir_ / "out.txt";
    // Removing an earlier destination first makes "<no file>" mean that this call wrote nothing,
    // not that an older output was still there.
    fs::remove(dst);
    writeFile(src, rtf);
    const int r = api().convert(src.c_str(), dst.c_str(), 0, codePage, 0);
    if (result) *result = r;
    if (!fs::exists(dst)) return "<no file>";
    // The result code is checked only when a file appeared. Callers that expect a failure read the
    // code through `result` instead.
    EXPECT_EQ(r, RTFCONV_OK);
    return readFile(dst);
  }

  // Nothing but the destination may be left in the folder.
  std::vector<std::string> leftovers() const {
    // Every entry except the source and destination is listed, so any temporary or partial file a
    // conversion leaves behind makes the list non-empty.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_.path()))
      if (e.path().filename() != "in.rtf" && e.path().filename() != "out.txt")
        names.push_back(e.path().filename().string());
    return names;
  }

  TempDir dir_;
};

// Every line gets CR LF, the last one included, and an empty list gives "". For example, {"a",
// "b"} gives "a\r\nb\r\n".
std::string lines(std::initializer_list<std::string> ls) {
  std::string joined;
  for (const std::string& l : ls) joined += l + "\r\n";
  return joined;
}

TEST_F(Rtfconv, AllTwentyEntryPointsExist) {
  // The test only checks that each of the twenty names resolves to a symbol in the loaded library,
  // not what the function does.
  for (const char* name : {"RtfconvA",
                           "RtfconvW",
                           "RtfconvString",
                           "RtfconvChar",
                           "SetUnicodeFormat",
                           "SetFontName",
                           "SetFontNameEx",
                           "SetFontSize",
                           "SetLangId",
                           "SetDefaultCodePage",
                           "SetAdditionalMode",
                           "IsAvailableCodePage",
                           "PrintFileStartA",
                           "PrintFileStartW",
                           "PrintFileEndA",
                           "PrintFileEndW",
                           "GetRtfconvLastError",
                           "SetRtfconvWindow",
                           "AbortRtfconv",
                           "GetDllVersion"})
    EXPECT_NE(api().library.symbol(name), nullptr) << name;
}

TEST_F(Rtfconv, SnippetsGiveShiftJisLines) {
  // The shared font table declares font 0 with \fcharset0 and font 11 with \fcharset128. Cases
  // that switch to \f11 rely on that character set when their escaped bytes come out as
  // double-byte text.
  const std::string fonts =
      "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}"
      "{\\f11\\fmodern\\fcharset128\\fprq1{\\*\\panose 02020609040205080304}"
      "\\'82\\'6c\\'82\\'72 \\'96\\'be\\'92\\'a9;}}";
  struct Case {
    const char* what;
    std::string rtf;
    std::string text;
  } cases[] = {
      {"paragraphs", "{\\rtf1\\ansi Hello\\par World\\par}", lines({"Hello", "World"})},
      {"last line without \\par still ends with CR LF", "{\\rtf1\\ansi Hello}", lines({"Hello"})},
      {"line breaks in the file are no text", "{\\rtf1\\ansi Hel\r\nlo\nWorld\\line x}", lines({"HelloWorld", "x"})},
      {"\\fcharset128 run in a Western document",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0" + fonts + "\\f11 \\'93\\'fa\\'96\\'7b\\'8c\\'ea\\f0  \\'b0C\\par}",
       lines({sjis("日本語 °C")})},
      {"\\ansicpg932 without font character sets", "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2\\par}",
       lines({sjis("あい")})},
      {"Word's \\loch/\\hich/\\dbch runs",
       "{\\rtf1\\ansi\\ansicpg932\\deff0" + fonts +
           "\\pard\\plain \\hich\\af0\\dbch\\af11\\loch\\f0 Word \\'93\\'fa\\'96\\'7b "
           "\\hich\\f0 \\'b0\\'85\\loch\\f0 C\\par}",
       lines({sjis("Word 日本 °…C")})},
      {"\\plain returns to the default font",
       "{\\rtf1\\ansi\\ansicpg1252\\deff0" + fonts + "\\f11 \\'93\\'fa\\plain \\'b0\\par}", lines({sjis("日°")})},
      {"lead byte escaped, trail byte raw or escaped symbol",
       "{\\rtf1\\ansi\\ansicpg932 \\'81[\\'83\\\\\\'83\\'5c\\par}", lines({sjis("ーソソ")})},
      {"raw double-byte text", "{\\rtf1\\ansi\\ansicpg932 " + sjis("あい") + "\\par}", lines({sjis("あい")})},
      {"\\mac code page", "{\\rtf1\\mac \\'a1\\par}", lines({sjis("°")})},
      {"\\u with \\uc1", "{\\rtf1\\ansi\\uc1\\u26085?\\u26412?\\par}", lines({sjis("日本")})},
      {"\\u with \\uc0", "{\\rtf1\\ansi\\uc0\\u26085\\u26412 x\\par}", lines({sjis("日本x")})},
      {"\\uc2 with double-byte fallback, negative \\u",
       "{\\rtf1\\ansi\\ansicpg932\\uc2\\u26085\\'93\\'fa\\u-162\\'81\\'60\\par}", lines({sjis("日～")})},
      {"\\uc ends with its group", "{\\rtf1\\ansi\\uc1{\\uc2\\u26085\\'93\\'fa}\\u26412?\\par}", lines({sjis("日本")})},
      {"a fallback is cut short by a brace", "{\\rtf1\\ansi\\uc3\\u26085{x}\\par}", lines({sjis("日x")})},
      {"surrogate pair CP932 lacks is one ?", "{\\rtf1\\ansi\\uc0\\u-10174\\u-8265 \\par}", lines({"?"})},
      {"skipped destinations",
       "{\\rtf1\\ansi" + fonts +
           "{\\colortbl;\\red0\\green0\\blue0;}{\\stylesheet{\\s0 Normal;}}"
           "{\\info{\\title Secret title}{\\author Me}}{\\*\\generator Gen 1.0;}"
           "{\\pict\\wmetafile8 0102abcdef}{\\object\\objemb{\\*\\objdata 0102}{\\result Obj}}"
           "{\\*\\unknowndest hidden}{\\*\\bkmkstart mark}Body\\par}",
       lines({"Body"})},
      {"fields keep their result",
       "{\\rtf1{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}} "
       "{\\field{\\fldinst PAGE}{\\fldrslt 3}}\\par}",
       lines({"link 3"})},
      {"\\bin data is no RTF", "{\\rtf1 A{\\pict\\bin6 }{\\'x}}B\\par}", lines({"AB"})},
      {"tabs, cells and rows",
       "{\\rtf1 a\\tab b\\par\\trowd\\cellx1000\\cellx2000 \\intbl x\\cell y\\cell\\row "
       "\\intbl p\\cell \\cell\\row}",
       lines({"a\tb", "x\ty", "p\t"})},
      {"symbols and special characters", "{\\rtf1 a\\{b\\}c\\\\d\\~e\\emdash f\\-g\\_h\\par}",
       lines({"a{b}c\\d e" + sjis("—") + "fg-h"})},
      {"NUL bytes and \\u0 do not end the text", "{\\rtf1 a\\'00b\\u0?c\\par}", lines({"abc"})},
      {"sections and pages end lines", "{\\rtf1 a\\sect b\\page c}", lines({"a", "b", "c"})},
  };
  // Every case reuses in.rtf and out.txt; convert() removes the old output in between, and the
  // case's label names any failure.
  for (const Case& c : cases) EXPECT_EQ(convert(c.rtf), c.text) << c.what;
}

TEST_F(Rtfconv, BrokenStructureNeverCrashes) {
  // A nesting depth of 1000 is expected to keep its text. 5000 levels go past the depth limit:
  // "lost" inside them is dropped, while "kept" after the last closing brace still comes out.
  const std::string deep = std::string(1000, '{') + "deep" + std::string(1000, '}');
  const std::string tooDeep = std::string(5000, '{') + "lost" + std::string(5000, '}');
  struct Case {
    const char* what;
    std::string rtf;
    std::string text;
  } cases[] = {
      {"groups never closed", "{\\rtf1 Hello{\\b bold\\par", lines({"Hellobold"})},
      {"extra closing braces end the document", "{\\rtf1 A\\par}}}} B", lines({"A"})},
      {"text after the document", "{\\rtf1 A}\\par junk", lines({"A"})},
      {"closing before opening", "{\\rtf1 }}{{ A", ""},
      {"1000 nested groups", "{\\rtf1 " + deep + "\\par}", lines({"deep"})},
      {"groups past the depth limit", "{\\rtf1 " + tooDeep + "kept\\par}", lines({"kept"})},
      {"10 MB of {", "{\\rtf1 " + std::string(10 << 20, '{'), ""},
      {"10 MB of }", "{\\rtf1 x" + std::string(10 << 20, '}'), lines({"x"})},
      {"\\bin longer than the file", "{\\rtf1 A\\bin999999999 xyz", lines({"A"})},
      {"escape at the very end", "{\\rtf1 A\\'8", lines({"A"})},
      {"backslash at the very end", "{\\rtf1 A\\", lines({"A"})},
      {"lone lead byte", "{\\rtf1\\ansicpg932 A\\'82\\par}", lines({"A?"})},
      {"huge parameters", "{\\rtf1{\\uc99999999999999\\u99999999999999 A}{\\f-99999999999 B}\\par}", lines({"?B"})},
  };
  // An expected "" means an empty destination file was written. A missing file would compare as
  // "<no file>" and fail.
  for (const Case& c : cases) EXPECT_EQ(convert(c.rtf), c.text) << c.what;
}

TEST_F(Rtfconv, ErrorsWriteNoFile) {
  int result = 0;
  EXPECT_EQ(convert("This is a text file renamed to .rtf\r\n", 932, &result), "<no file>");
  EXPECT_EQ(result, RTFCONV_ERR_FORMAT);
  // The last-error call must report the same code that the conversion returned.
  EXPECT_EQ(api().lastError(), RTFCONV_ERR_FORMAT);
  // Unlike the 10 MB case in BrokenStructureNeverCrashes, this input has no leading "{\rtf1 ".
  // Without it the result is a format error and no file at all.
  EXPECT_EQ(convert(std::string(10 << 20, '{'), 932, &result), "<no file>");
  EXPECT_EQ(result, RTFCONV_ERR_FORMAT);
  EXPECT_EQ(convert("", 932, &result), "<no file>");
  EXPECT_EQ(result, RTFCONV_ERR_FORMAT);
  EXPECT_EQ(convert("{\\rtf1 A}", 12345, &result), "<no file>");
  EXPECT_EQ(result, RTFCONV_ERR_CODEPAGE);

  const fs::path dst = dir_ / "out.txt";
  EXPECT_EQ(api().convert((dir_ / "missing.rtf").c_str(), dst.c_str(), 0, 932, 0), RTFCONV_ERR_OPEN);
  EXPECT_EQ(api().convert(dir_.path().c_str(), dst.c_str(), 0, 932, 0), RTFCONV_ERR_OPEN);
  // A FIFO or a device is refused at once instead of being waited on.
  TempDir other;
  makeFifo(other / "pipe.rtf");
  EXPECT_EQ(returnsWithin(other / "pipe.rtf",
                          [&] { return api().convert((other / "pipe.rtf").c_str(), dst.c_str(), 0, 932, 0); }),
            RTFCONV_ERR_OPEN);
  EXPECT_EQ(api().convert("/dev/zero", dst.c_str(), 0, 932, 0), RTFCONV_ERR_OPEN);
  // Every call so far failed at its source or its code page, so none of them may have created the
  // destination.
  EXPECT_FALSE(fs::exists(dst));
  writeFile(dir_ / "in.rtf", "{\\rtf1 A}");
  // The source is valid here, so the failure can only come from the destination, whose parent
  // folders do not exist.
  EXPECT_EQ(api().convert((dir_ / "in.rtf").c_str(), (dir_ / "no" / "such" / "x.txt").c_str(), 0, 932, 0),
            RTFCONV_ERR_WRITE);
  // A null source name and an empty destination name are both argument errors, not open or write
  // errors.
  EXPECT_EQ(api().convert(nullptr, dst.c_str(), 0, 932, 0), RTFCONV_ERR_ARGUMENT);
  EXPECT_EQ(api().convert((dir_ / "in.rtf").c_str(), "", 0, 932, 0), RTFCONV_ERR_ARGUMENT);
  // No failed call may leave a partial or temporary file behind in the folder.
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Rtfconv, ReplacesAnOlderDestinationWhole) {
  // The older destination is far longer than the new output. Any bytes left over from writing in
  // place would show after "new\r\n", so the exact comparison below proves the file was replaced
  // whole.
  writeFile(dir_ / "out.txt", std::string(100000, 'x'));
  const fs::path src = dir_ / "in.rtf";
  writeFile(src, "{\\rtf1 new\\par}");
  EXPECT_EQ(api().convert(src.c_str(), (dir_ / "out.txt").c_str(), 0, 932, 0), RTFCONV_OK);
  EXPECT_EQ(readFile(dir_ / "out.txt"), lines({"new"}));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(Rtfconv, OutputAndDefaultCodePages) {
  const std::string doc = "{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b\\par}";
  // Output code page 0 gives the same Shift_JIS bytes as 932, while 65001 gives UTF-8.
  EXPECT_EQ(convert(doc, 0), lines({sjis("日本")}));
  EXPECT_EQ(convert(doc, 65001), lines({"日本"}));

  // A document without \ansicpg reads its bytes in the default code page.
  const std::string undeclared = "{\\rtf1 \\'82\\'a0\\par}";
  EXPECT_EQ(convert(undeclared), lines({"??"}));  // 1252: U+201A and U+00A0, neither in CP932
  // setDefaultCodePage returns the previous setting, or -1 for a page it refuses. Here 99999 is
  // refused and leaves the setting alone, 932 then replaces the earlier 0, and the last call
  // restores 0 and returns 932.
  EXPECT_EQ(api().setDefaultCodePage(99999), -1);
  EXPECT_EQ(api().setDefaultCodePage(932), 0);
  EXPECT_EQ(convert(undeclared), lines({sjis("あ")}));
  // A declared \ansicpg1252 still wins over a default of 932.
  EXPECT_EQ(convert("{\\rtf1\\ansicpg1252 \\'b0\\par}"), lines({sjis("°")}));
  // Restoring 0 matters because api() is shared, so later tests would otherwise read undeclared
  // bytes as CP932.
  EXPECT_EQ(api().setDefaultCodePage(0), 932);
}

TEST_F(Rtfconv, StringAndWideForms) {
  const std::string doc = "{\\rtf1\\ansi\\ansicpg932 \\'82\\'a0\\'82\\'a2}";
  char buf[4];
  // "あい" CR LF is 6 bytes; 3 fit, and the cut keeps whole characters.
  EXPECT_EQ(api().convertString(doc.c_str(), buf, sizeof buf, 932), 6);
  EXPECT_EQ(std::string(buf), sjis("あ"));
  // Input without an RTF header gives -1 from the string form and leaves the format error as the
  // last error.
  EXPECT_EQ(api().convertString("plain text", buf, sizeof buf, 932), -1);
  EXPECT_EQ(api().lastError(), RTFCONV_ERR_FORMAT);

  writeFile(dir_ / "w.rtf", doc);
  // The wide entry point takes UTF-16 paths, which u16string() of each path supplies.
  const std::u16string src = (dir_.path() / "w.rtf").u16string();
  const std::u16string dst = (dir_.path() / "w.txt").u16string();
  EXPECT_EQ(api().convertW(src.c_str(), dst.c_str(), 0, 932, 0), RTFCONV_OK);
  EXPECT_EQ(readFile(dir_ / "w.txt"), lines({sjis("あい")}));
}

TEST_F(Rtfconv, AnAbortBeforeAConversionDoesNotStopIt) {
  // This abort arrives while no conversion is running; the next call must still finish with its
  // full text.
  api().abort();
  EXPECT_EQ(convert("{\\rtf1 after\\par}"), lines({"after"}));
}

TEST_F(Rtfconv, ConversionsOnSeveralThreadsAtOnce) {
  const std::string doc = "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f1\\fcharset128 M;}}\\f1 \\'93\\'fa\\'96\\'7b\\par}";
  writeFile(dir_ / "in.rtf", doc);
  std::vector<std::thread> threads;
  // Each thread counts into its own slot and writes its own destination, t0.txt to t3.txt. Only
  // in.rtf is read by all four threads.
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const fs::path dst = dir_ / ("t" + std::to_string(t) + ".txt");
        if (api().convert((dir_ / "in.rtf").c_str(), dst.c_str(), 0, 932, 0) != RTFCONV_OK ||
            readFile(dst) != lines({sjis("日本")}))
          ++failures[t];
      }
    });
  for (auto& th : threads) th.join();
  // Comparing the whole vector shows which threads failed and how many of their 25 runs.
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
