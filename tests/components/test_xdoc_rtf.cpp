// RTF in the document text control: the reader of the RTF component, so both
// give the same lines; chosen by content; not RTF and hostile nesting.
#include "fixtures/msoffice/xdocrun.h"
#include "platform/encoding.h"
#include "platform/library.h"
#include "rtfconv.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace zen::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const std::string kJapaneseRtf =
    "{\\rtf1\\ansi\\ansicpg932\\deff0{\\fonttbl{\\f0\\fnil\\fcharset128 MS Mincho;}{\\f1\\fswiss Arial;}}"
    "{\\info{\\title hidden title}{\\author someone}}{\\*\\generator Writer;}"
    "\\pard\\f0 \\'93\\'fa\\'96\\'7b\\'8c\\'ea\\'82\\'cc\\'95\\'b6\\'8f\\'cd\\'87\\'40\\par"
    "\\f1 Unicode \\u12354?\\u12356? and a\\tab tab\\line next\\par"
    "\\trowd\\cellx1000\\cellx2000 \\intbl A1\\cell B1\\cell\\row}";

// EXPECT rather than ASSERT, so the lines are still returned and compared when the control fails,
// and the message names the file and its error.
Lines linesOf(const fs::path& file) {
  const xdoc::Result r = xdoc::run(file);
  EXPECT_EQ(r.code, 0) << file << ": " << r.error;
  return xdoc::lines(r.text);
}

TEST(XdocRtf, TextOfParagraphsLinesAndCells) {
  TempDir dir;
  writeFile(dir / "a.rtf", kJapaneseRtf);
  EXPECT_EQ(linesOf(dir / "a.rtf"), Lines({"日本語の文章①", "Unicode あい and a\ttab", "next", "A1\tB1"}));
}

// The component's CP932 output file is compared byte for byte with the control's UTF-16 text after
// that text is converted to CP932. So a character either side renders differently shows up as a
// mismatch.
TEST(XdocRtf, SameTextAsTheRtfComponent) {
  TempDir dir;
  writeFile(dir / "a.rtf", kJapaneseRtf);
  // Without ZEN_BIN_DIR the library is looked for in the current directory.
  const char* bin = std::getenv("ZEN_BIN_DIR");
  platform::Library rtfconv(fs::path(bin ? bin : ".") / "rtfconv.so");
  const auto convert = rtfconv.function<decltype(&::RtfconvA)>("RtfconvA");
  ASSERT_NE(convert, nullptr) << rtfconv.error();
  ASSERT_EQ(convert((dir / "a.rtf").c_str(), (dir / "a.txt").c_str(), 0, 932, 0), RTFCONV_OK);

  const xdoc::Result r = xdoc::run(dir / "a.rtf");
  ASSERT_EQ(r.code, 0) << r.error;
  EXPECT_EQ(platform::utf16ToCp932(r.text), readFile(dir / "a.txt"));
}

// The RTF is recognised by its opening group whatever the name, with a foreign extension, an
// upper-case one or none.
TEST(XdocRtf, ChosenByContentWhateverTheName) {
  TempDir dir;
  const std::string rtf = "{\\rtf1\\ansi plain \\b bold\\b0\\par}";
  for (const char* name : {"letter.doc", "MEMO.RTF", "no-extension"}) {
    writeFile(dir / name, rtf);
    EXPECT_EQ(linesOf(dir / name), Lines({"plain bold"})) << name;
  }
  // Leading whitespace, here " \r\n\t", before the group still counts as RTF.
  writeFile(dir / "spaced.txt2", " \r\n\t" + rtf);
  EXPECT_EQ(linesOf(dir / "spaced.txt2"), Lines({"plain bold"}));
}

// Text with no opening group must fail with a non-zero code, and the message must name the file.
TEST(XdocRtf, NotRtfIsAnError) {
  TempDir dir;
  writeFile(dir / "fake.rtf", "just text, no group");
  const xdoc::Result r = xdoc::run(dir / "fake.rtf");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.error.find("fake.rtf"), std::string::npos) << r.error;
}

TEST(XdocRtf, NulBytesAndDeepNestingStayHarmless) {
  TempDir dir;
  // The \'00 byte is dropped rather than kept as a NUL, so the text on either side joins into one
  // word.
  writeFile(dir / "nul.rtf", "{\\rtf1\\ansi before\\'00after\\par}");
  const xdoc::Result nul = xdoc::run(dir / "nul.rtf");
  ASSERT_EQ(nul.code, 0) << nul.error;
  EXPECT_EQ(nul.text.find(u'\0'), std::u16string::npos);
  EXPECT_EQ(xdoc::lines(nul.text), Lines({"beforeafter"}));

  // A million nested groups: the reader must come back with a result rather than exhaust the
  // stack; only the text before the nesting is checked.
  const std::size_t depth = 1000000;
  writeFile(dir / "deep.rtf",
            "{\\rtf1\\ansi start " + std::string(depth, '{') + "inside" + std::string(depth, '}') + " end}");
  const Lines deep = linesOf(dir / "deep.rtf");
  ASSERT_FALSE(deep.empty());
  EXPECT_EQ(deep.front().substr(0, 6), "start ");
}

}  // namespace
}  // namespace zen::test
