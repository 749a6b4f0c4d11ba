// The document text control's wrapper: loading its library and its one call.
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
  // An unset ZEN_BIN_DIR or a missing built file returns false, so the caller skips the test
  // instead of failing it.
  const char* bin = std::getenv("ZEN_BIN_DIR");
  if (!bin || !fs::exists(fs::path(bin) / built)) return false;
  // Without overwrite options copy_file fails if the target exists. Each caller uses a fresh
  // ScratchProgram, so the target is always new.
  fs::copy_file(fs::path(bin) / built, program.dir() / as);
  return true;
}

// With no library beside the program the wrapper stays unloaded, and extract throws an Error whose
// message names the library instead of returning text.
TEST(DocumentControl, WithoutItsLibraryExtractionFailsWithASentence) {
  ScratchProgram program;
  test::writeFile(program.dir() / "a.docx", "x");
  DocumentControl form;
  EXPECT_FALSE(form.isLoaded());
  try {
    form.extract(program.dir() / "a.docx");
    FAIL() << "no error";
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("xdoc2txt"), std::string::npos) << e.what();
  }
}

TEST(DocumentControl, ALibraryWithoutTheEntryPointsIsNotTaken) {
  ScratchProgram program;
  // A different built library is copied in under the control's file name. Loading must see that
  // its entry points are missing, so isLoaded stays false and extract still throws.
  if (!installComponent(program, "pdftool.so", "xdoc2txt.so")) GTEST_SKIP() << "built components not found";
  DocumentControl form;
  EXPECT_FALSE(form.isLoaded());
  EXPECT_THROW(form.extract(program.dir() / "a.docx"), Error);
}

TEST(DocumentControl, TheControlGivesAnEmptyTextForAnUnknownEmptyDocument) {
  ScratchProgram program;
  if (!installComponent(program, "xdoc2txt.so", "xdoc2txt.so")) GTEST_SKIP() << "xdoc2txt.so not built";
  test::writeFile(program.dir() / "empty.zzz", "");
  DocumentControl form;
  ASSERT_TRUE(form.isLoaded());
  // The real library answers an empty file of an unknown extension with an empty UTF-16 text
  // rather than an error.
  EXPECT_EQ(form.extract(program.dir() / "empty.zzz"), u"");
}

}  // namespace
}  // namespace zen::extract
