// The encoding detector, and conversion through the component binding with
// and without the component.
#include "extract/jcode.h"
#include "extract/nkf.h"
#include "platform/encoding.h"
#include "platform/paths.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace zen::test {
namespace {

namespace fs = std::filesystem;
using namespace zen::extract;

// Padding that pushes the following bytes past the first 512.
std::string ascii(size_t n) { return std::string(n, 'a'); }

// Up to 512 bytes are pre-checked for a control byte or 0xFF before any pair is read. Such a byte
// found there makes the text binary, even if a telling pair follows. A byte further on counts only
// if no pair has decided first. A lone final byte, or a single byte, decides nothing. The first
// telling pair decides, and later bytes are not read.
TEST(DetectJcode, Codes) {
  struct Case {
    const char* name;
    std::string text;
    JCode code;
  } cases[] = {
      {"empty", "", kJcodeAscii},
      {"ASCII", "plain text\r\n", kJcodeAscii},
      {"one 8-bit byte", "\x82", kJcodeAscii},
      {"one control byte", "\x01", kJcodeAscii},
      {"control byte early",
       "ab\x01"
       "cd",
       kJcodeBinary},
      {"0xFF early",
       "ab\xFF"
       "cd",
       kJcodeBinary},
      {"control byte last (not pre-checked, never a pair start)", "abc\x01", kJcodeAscii},
      {"control byte past 512 bytes",
       ascii(600) + "\x02"
                    "a",
       kJcodeBinary},
      {"0xFF past 512 bytes",
       ascii(600) + "\xFF"
                    "a",
       kJcodeBinary},
      {"Shift_JIS decided before a later control byte",
       "\x82\xA0" + ascii(600) +
           "\x01"
           "a",
       kJcodeSjis},
      {"control byte at 512 is pre-checked", ascii(511) + "\x01" + "\x82\xA0", kJcodeBinary},
      {"JIS ESC $ B", "ab\x1b$B$\"\x1b(B", kJcodeJis},
      {"JIS ESC $ @", "\x1b$@$\"\x1b(B", kJcodeJisOld},
      {"ESC without $", "\x1b(Ia", kJcodeAscii},
      {"ESC $ cut at the end", "a\x1b$", kJcodeAscii},
      {"ESC $ B after Shift_JIS", "\x82\xA0\x1b$B", kJcodeSjis},
      {"Shift_JIS hiragana", platform::utf8ToCp932("あいう"), kJcodeSjis},
      {"EUC-JP hiragana pair", "\xA4\xA2", kJcodeEucOrSjis},
      {"EUC-JP hiragana text stays undecided", "\xA4\xA2\xA4\xA4\xA4\xA6", kJcodeEucOrSjis},
      {"EUC-only second byte", "\xB0\xF5", kJcodeEuc},
      {"0xF0 lead", "\xF0\xA1", kJcodeEuc},
      {"0x8E then Shift_JIS second byte", "\x8E\x40", kJcodeSjis},
      {"0x8E then half-width katakana", "\x8E\xB1", kJcodeEucOrSjis},
      {"0x8E then nothing telling", "\x8E\x20", kJcodeAscii},
      {"kana byte then low byte", "\xA1\x41", kJcodeSjis},
      {"kana byte then line break", "\xB1\r\n", kJcodeSjis},
      {"kana byte then 0xA0", "\xA1\xA0", kJcodeAscii},
      {"0xE0 then Shift_JIS second byte", "\xE0\x40", kJcodeSjis},
      {"0xE0 then 0xFD", "\xE0\xFD", kJcodeEuc},
      {"0xE0 then 0xA1", "\xE0\xA1", kJcodeEucOrSjis},
      {"0xE0 then control byte", "\xE0\x20", kJcodeAscii},
      {"0x80 and 0xA0 decide nothing",
       "\x80\xA0"
       "a",
       kJcodeAscii},
      {"look-ahead finds Shift_JIS", "\xB0\xE0\x41\x88\x9F", kJcodeSjis},
      {"look-ahead finds EUC-JP", "\xB0\xE0\xA1\xFE", kJcodeEuc},
      {"look-ahead stops at a low byte", "\xB0\xE0\xA1\x20\xA4\xA2", kJcodeEucOrSjis},
      {"look-ahead runs to the end", "\xB0\xE0\xA1\xA1", kJcodeEucOrSjis},
      {"first pair decides, later bytes not read", "\xB0\xF5\x82\xA0", kJcodeEuc},
  };
  // Each failure prints its case name.
  for (const Case& c : cases) EXPECT_EQ(detectJcode(c.text), c.code) << c.name;
}

TEST(DetectJcode, RealTexts) {
  const std::string text = "日本語のテキスト、カタカナ。\r\n";
  EXPECT_EQ(detectJcode(platform::utf8ToCp932(text)), kJcodeSjis);
  // ISO-2022-JP output contains ESC $ B, which gives kJcodeJis.
  EXPECT_EQ(detectJcode(platform::convert(text, "UTF-8", "ISO-2022-JP")), kJcodeJis);
  // "日" is 0xC6 0xFC in EUC-JP: a second byte only EUC-JP has.
  EXPECT_EQ(detectJcode(platform::convert(text, "UTF-8", "EUC-JP")), kJcodeEuc);
}

// Records what the fallbacks report.
class NkfBinding : public ::testing::Test {
 protected:
  // Unloads any library an earlier test left bound. Each report is recorded into shown instead of
  // being displayed.
  void SetUp() override {
    nkf::unload();
    nkf::setPanicDisplay(
        [this](const std::string& title, const std::string& text) { shown.emplace_back(title, text); });
  }
  // Unloads again and clears the display, so no test sees another's binding or recorder.
  void TearDown() override {
    nkf::unload();
    nkf::setPanicDisplay({});
  }
  static fs::path component() {
    const char* bin = std::getenv("ZEN_BIN_DIR");
    // Falls back to the parent of the program's folder when ZEN_BIN_DIR is unset.
    return (bin ? fs::path(bin) : platform::programDir().parent_path()) / "nkf32.so";
  }
  std::vector<std::pair<std::string, std::string>> shown;
};

TEST_F(NkfBinding, ConvertsThroughTheComponent) {
  ASSERT_TRUE(nkf::load(component()));
  EXPECT_TRUE(nkf::isLoaded());
  EXPECT_TRUE(nkf::converterBound());
  const std::string euc = platform::convert("かな漢字\r\nabc\r\n", "UTF-8", "EUC-JP");
  EXPECT_EQ(nkfConvert(euc, "-s"), sjis("かな漢字\r\nabc\r\n"));
  // Only the text before a NUL reaches the component.
  EXPECT_EQ(nkfConvert(std::string("ab\0cd", 5), "-s"), "ab");
  EXPECT_EQ(nkfConvert("", "-s"), "");
  char version[64] = {};
  // The component writes its version into the caller's buffer; only a non-empty result is checked.
  nkf::GetNkfVersion(version);
  EXPECT_NE(version[0], '\0');
  EXPECT_TRUE(shown.empty());
}

TEST_F(NkfBinding, WithoutTheComponentEachCallReportsAndTheTextStays) {
  // A path that cannot be loaded leaves the fallbacks bound.
  EXPECT_FALSE(nkf::load(fs::path("/nonexistent/nkf32.so")));
  EXPECT_FALSE(nkf::isLoaded());
  const std::string euc = platform::convert("かな", "UTF-8", "EUC-JP");
  // The text comes back unchanged.
  EXPECT_EQ(nkfConvert(euc, "-s"), euc);
  using Shown = std::vector<std::pair<std::string, std::string>>;
  // One conversion goes through two fallbacks, first the option call and then the converter, and
  // each reports once in that order.
  EXPECT_EQ(shown, (Shown{{"PANIC!!", "SetNkfOption: NKF32.DLL not loaded."},
                          {"PANIC!!", "NkfConvert: NKF32.DLL not loaded."}}));
  shown.clear();
  // The option fallback returns 0, and the version fallback leaves the caller's buffer as it was.
  EXPECT_EQ(nkf::SetNkfOption("-s"), 0);
  char version[8] = "x";
  nkf::GetNkfVersion(version);
  EXPECT_STREQ(version, "x");
  EXPECT_EQ(shown, (Shown{{"PANIC!!", "SetNkfOption: NKF32.DLL not loaded."},
                          {"PANIC!!", "GetNkfVersion: NKF32.DLL not loaded."}}));
  // An empty text never reaches the converter, so nothing is reported.
  shown.clear();
  EXPECT_EQ(nkfConvert("", "-s"), "");
  EXPECT_TRUE(shown.empty());
}

TEST_F(NkfBinding, ALibraryWithoutTheEntriesKeepsTheFallbacks) {
  // A real library without the entry points loads, so isLoaded is true, but the converter stays
  // unbound. One conversion then gives the same two reports as having no library.
  ASSERT_TRUE(nkf::load(fs::path("libm.so.6")));
  EXPECT_TRUE(nkf::isLoaded());
  EXPECT_FALSE(nkf::converterBound());
  EXPECT_EQ(nkfConvert("abc", "-s"), "abc");
  EXPECT_EQ(shown.size(), 2u);
}

TEST_F(NkfBinding, UnloadPutsTheFallbacksBack) {
  ASSERT_TRUE(nkf::load(component()));
  // Unloading rebinds the fallbacks, so the next conversion reports twice and returns its input.
  nkf::unload();
  EXPECT_FALSE(nkf::isLoaded());
  EXPECT_FALSE(nkf::converterBound());
  EXPECT_EQ(nkfConvert("abc", "-s"), "abc");
  EXPECT_EQ(shown.size(), 2u);
}

// With no argument, load looks for nkf32.so in the program's own folder, here the scratch folder.
TEST_F(NkfBinding, LoadsByNameBesideTheProgram) {
  ScratchProgram program;
  EXPECT_FALSE(nkf::load());  // no nkf32.so in the scratch folder
  fs::copy_file(component(), program.dir() / "nkf32.so");
  EXPECT_TRUE(nkf::load());
  EXPECT_TRUE(nkf::converterBound());
}

}  // namespace
}  // namespace zen::test
