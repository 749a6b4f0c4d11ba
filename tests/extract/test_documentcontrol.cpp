// The hidden host of the document text control.
#include "extract/documentcontrol.h"
#include "platform/errors.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace zen::extract {
namespace {

namespace fs = std::filesystem;
using test::ScratchProgram;

// A component library of the build, copied beside the scratch program under `as`.
bool installComponent(const ScratchProgram& program, const char* built, const char* as) {
  const char* bin = std::getenv("ZEN_BIN_DIR");
  if (!bin || !fs::exists(fs::path(bin) / built)) return false;
  fs::copy_file(fs::path(bin) / built, program.dir() / as);
  return true;
}

TEST(Tocxform, WithoutItsLibraryExtractionFailsWithASentence) {
  ScratchProgram program;
  test::writeFile(program.dir() / "a.docx", "x");
  Tocxform form;
  EXPECT_FALSE(form.isLoaded());
  EXPECT_FALSE(form.isVisible());
  try {
    form.extract(program.dir() / "a.docx");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("xdoc2txt"), std::string::npos) << e.what();
  }
}

TEST(Tocxform, ALibraryWithoutTheEntryPointsIsNotTaken) {
  ScratchProgram program;
  if (!installComponent(program, "pdftool.so", "xdoc2txt.so")) GTEST_SKIP() << "built components not found";
  Tocxform form;
  EXPECT_FALSE(form.isLoaded());
  EXPECT_THROW(form.extract(program.dir() / "a.docx"), Error);
}

TEST(Tocxform, TheControlGivesAnEmptyTextForAnUnknownEmptyDocument) {
  ScratchProgram program;
  if (!installComponent(program, "xdoc2txt.so", "xdoc2txt.so")) GTEST_SKIP() << "xdoc2txt.so not built";
  test::writeFile(program.dir() / "empty.zzz", "");
  Tocxform form;
  ASSERT_TRUE(form.isLoaded());
  EXPECT_EQ(form.extract(program.dir() / "empty.zzz"), u"");
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace zen::extract
