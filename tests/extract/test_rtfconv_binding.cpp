// Binding the RTF component at start-up and converting through it.
#include "extract/filetypes.h"
#include "extract/rtfconv_binding.h"
#include "extract/textreader.h"
#include "platform/errors.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zen::extract {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::ScratchProgram;
using test::sjis;
using test::writeFile;

// Uses ZEN_BIN_DIR when it is set, otherwise the folder two levels above the running test binary;
// for example, "rtfconv" becomes that folder plus "rtfconv.so".
fs::path builtComponent(const char* name) {
  const char* bin = std::getenv("ZEN_BIN_DIR");
  const fs::path dir = bin ? fs::path(bin) : fs::read_symlink("/proc/self/exe").parent_path().parent_path();
  return dir / (std::string(name) + ".so");
}

class RtfconvBinding : public ::testing::Test {
 protected:
  // Unloading both before and after each test means no test starts with, or leaves behind, a
  // component bound by another test.
  void SetUp() override { rtfconv::unload(); }
  void TearDown() override { rtfconv::unload(); }

  // Route choice looks for the component in the program folder, so this copy is what makes ".rtf"
  // take the RTF route.
  void installBesideProgram() { fs::copy_file(builtComponent("rtfconv"), program_.dir() / "rtfconv.so"); }

  ScratchProgram program_;
};

TEST_F(RtfconvBinding, WithoutTheLibraryNothingIsBoundAndNothingWritten) {
  EXPECT_FALSE(rtfconv::load());
  EXPECT_FALSE(rtfconv::isLoaded());
  const fs::path src = program_.dir() / "a.rtf";
  const fs::path dst = program_.dir() / "a.txt";
  writeFile(src, "{\\rtf1 text\\par}");
  // With nothing bound, the conversion fails before any destination file is created.
  EXPECT_FALSE(rtfconv::convertRtf(src, dst));
  EXPECT_FALSE(fs::exists(dst));
}

TEST_F(RtfconvBinding, ConvertsIntoShiftJisLines) {
  installBesideProgram();
  ASSERT_TRUE(rtfconv::load());
  EXPECT_TRUE(rtfconv::load());  // bound already: nothing happens
  const fs::path src = program_.dir() / "doc.rtf";
  const fs::path dst = program_.dir() / "doc.txt";
  // The font table declares code page 932, so the escaped bytes pass through as Shift_JIS; each
  // \par ends a line and \tab becomes a tab.
  writeFile(src,
            "{\\rtf1\\ansi\\ansicpg932{\\fonttbl{\\f0\\fcharset128 Mincho;}}\\f0 "
            "\\'8c\\'9f\\'8d\\'f5\\par second\\tab line\\par}");
  ASSERT_TRUE(rtfconv::convertRtf(src, dst));
  EXPECT_EQ(readLinesFile(dst), (std::vector<std::string>{sjis("検索"), "second\tline"}));
}

TEST_F(RtfconvBinding, AFailedConversionLeavesNoOlderText) {
  installBesideProgram();
  ASSERT_TRUE(rtfconv::load());
  const fs::path src = program_.dir() / "fake.rtf";
  const fs::path dst = program_.dir() / "fake.txt";
  writeFile(src, "plain text, not RTF");
  // The stale destination from an earlier run must be removed by the failed conversion, so no old
  // text outlives it.
  writeFile(dst, "text of an earlier run\r\n");
  EXPECT_FALSE(rtfconv::convertRtf(src, dst));
  EXPECT_FALSE(fs::exists(dst));
}

TEST_F(RtfconvBinding, ALibraryWithoutTheEntryPointsStopsTheStart) {
  // The PDF component loads fine but has none of the twenty entry points.
  try {
    // Loading from an explicit path throws a zen::Error that starts with "Assertion failure" and
    // names RTFCONV and the missing entry point; nothing stays bound.
    rtfconv::load(builtComponent("pdftool"));
    FAIL() << "no error";
  } catch (const zen::Error& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Assertion failure", 0), 0u) << text;
    EXPECT_NE(text.find("RTFCONV"), std::string::npos) << text;
    EXPECT_NE(text.find("RtfconvA"), std::string::npos) << text;
  }
  EXPECT_FALSE(rtfconv::isLoaded());
}

TEST_F(RtfconvBinding, TheRouteNeedsTheLibraryBesideTheProgram) {
  // Bound from elsewhere, yet not beside the program: ".rtf" does not take
  // the RTF route.
  ASSERT_TRUE(rtfconv::load(builtComponent("rtfconv")));
  EXPECT_NE(chooseRoute(program_.dir() / "a.rtf", "a.rtf"), Route::RtfLibrary);
  installBesideProgram();
  EXPECT_EQ(chooseRoute(program_.dir() / "a.rtf", "a.rtf"), Route::RtfLibrary);
  // The extension is compared case-sensitively, so ".RTF" never takes the RTF route.
  EXPECT_NE(chooseRoute(program_.dir() / "a.RTF", "a.RTF"), Route::RtfLibrary);
}

}  // namespace
}  // namespace zen::extract
