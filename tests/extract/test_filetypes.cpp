// The file-type table, the walk masks built from it, mask matching and the
// choice of route per file.
#include "extract/filetypes.h"
#include "platform/registry.h"
#include "search/findfile.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zen::extract {
namespace {

using search::MatchesMask;
using test::ScratchProgram;

// Every label ends in its own extension in parentheses, with or without a leading dot, and
// inserting into the set catches an extension that appears twice.
TEST(FileTypes, LabelsNameTheirOwnExtension) {
  std::set<std::string> extensions;
  for (std::size_t n = 0; n < kFileTypeCount; ++n) {
    const std::string label = kFileTypes[n].label;
    const std::string ext = kFileTypes[n].extension;
    const bool named = label.ends_with("(" + ext + ")") || label.ends_with("(." + ext + ")");
    EXPECT_TRUE(named) << n << " " << label;
    EXPECT_TRUE(extensions.insert(ext).second) << "twice: " << ext;
  }
  // Four entries keep a blank after the extension, in label and extension alike.
  for (std::size_t n : {22u, 24u, 26u, 28u}) EXPECT_TRUE(std::string(kFileTypes[n].extension).ends_with(" ")) << n;
  EXPECT_STREQ(kFileTypes[0].label, "MS　Word形式 (.doc)");
  EXPECT_STREQ(kFileTypes[41].extension, "eml");
}

// MatchesMask splits a name at its last dot and ignores letter case. A name or mask with an empty
// base never matches. Hand-written masks keep the ? and * wildcards.
TEST(MaskMatching, FollowsTheBaseAndExtensionRules) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  } cases[] = {
      {"Report.DOC", "*.doc", true},  // letter case is ignored
      {"report.doc", "*.DOC", true},
      {"a.b.doc", "*.doc", true},  // split at the last dot
      {"x.docx", "*.doc", false},  // a longer extension does not match
      {"x.do", "*.doc", false},
      {"doc", "*.doc", false},
      {".doc", "*.doc", false},  // empty base never matches
      {"README", "*", true},     // "*" takes names without a dot
      {"a.txt", "*", false},
      {".profile", "*", false},
      {".profile", "*.profile", false},
      {"memo.jtw", "*.jtw ", false},  // an extension with a blank matches nothing
      {"memo.jtw", "*.jtw", true},
      {"日本語.doc", "*.doc", true},
      {"日本語.DOC", "*.doc", true},
      {"abc.txt", "a?c.txt", true},  // wildcards of hand-written masks
      {"abc.txt", "a*.t?t", true},
      {"abc.txt", "b*.txt", false},
      {"x.doc", ".doc", false},  // a mask with an empty base takes nothing
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.matches) << c.name << " vs " << c.mask;
}

// One switch per table entry, all set the same way.
std::array<bool, kFileTypeCount> allSwitches(bool on) {
  std::array<bool, kFileTypeCount> switches;
  switches.fill(on);
  return switches;
}

// Without the control registered, only entries 0 to 4 give masks, so switch 40 adds nothing. The
// second argument appends "*", which takes names without a dot, even when no switch is on.
TEST(BuildMasks, WithoutTheControlOnlyTheFirstFiveTypes) {
  ScratchProgram program;
  EXPECT_EQ(buildMasks(allSwitches(true), false),
            (std::vector<std::string>{"*.doc", "*.pdf", "*.txt", "*.htm", "*.rtf"}));
  EXPECT_EQ(buildMasks(allSwitches(true), true),
            (std::vector<std::string>{"*.doc", "*.pdf", "*.txt", "*.htm", "*.rtf", "*"}));
  auto switches = allSwitches(false);
  switches[1] = switches[40] = true;
  EXPECT_EQ(buildMasks(switches, false), std::vector<std::string>{"*.pdf"});
  EXPECT_TRUE(buildMasks(allSwitches(false), false).empty());
  EXPECT_EQ(buildMasks(allSwitches(false), true), std::vector<std::string>{"*"});
}

TEST(BuildMasks, WithTheControlEveryTypeAndTheBlankedExtensionsWork) {
  ScratchProgram program;
  auto switches = allSwitches(false);
  switches[1] = switches[22] = switches[40] = true;
  EXPECT_EQ(buildMasks(switches, false), std::vector<std::string>{"*.pdf"});
  // Registering the ProgId inside the scratch program is enough: the next buildMasks call already
  // sees the control.
  program.registerProgId(platform::kXdocProgId);  // seen at once, no restart
  // Entry 22's extension carries a trailing blank, yet its mask comes out as "*.jtw", with no
  // blank. That matters, since "*.jtw " matches nothing. Entry 40 gives "*.html".
  EXPECT_EQ(buildMasks(switches, true), (std::vector<std::string>{"*.pdf", "*.jtw", "*.html", "*"}));

  const std::vector<std::string> masks = buildMasks(allSwitches(true), false);
  // With every switch on and no "*" flag, there is exactly one mask per entry, in table order.
  ASSERT_EQ(masks.size(), kFileTypeCount);
  for (std::size_t n = 0; n < kFileTypeCount; ++n) {
    std::string ext = kFileTypes[n].extension;
    // Drops the trailing blank so the name is, for example, "document.jtw".
    if (ext.back() == ' ') ext.pop_back();
    EXPECT_TRUE(MatchesMask("document." + ext, masks[n])) << masks[n];
  }
}

// An empty file is enough for chooseRoute to find a library.
void touch(const std::filesystem::path& file) { test::writeFile(file, ""); }

// Only the exact lower-case last extension counts. ".doc" goes to the control when it is
// registered, else to WordReader. ".pdf" and ".rtf" take their library only when it is present and
// the control is not. ".txt" and ".htm" are always PlainText. Anything else goes to
// DocumentControl, even with no control registered.
TEST(ChooseRoute, ByExactExtensionControlAndLibraries) {
  struct Case {
    const char* name;
    bool control;
    bool libraries;
    Route route;
  } cases[] = {
      {"report.doc", false, false, Route::WordReader},
      {"report.doc", true, false, Route::DocumentControl},
      {"REPORT.DOC", false, true, Route::DocumentControl},  // case-sensitive: no reader takes it
      {"a.pdf", false, true, Route::PdfLibrary},
      {"a.pdf", false, false, Route::DocumentControl},
      {"a.pdf", true, true, Route::DocumentControl},
      {"a.rtf", false, true, Route::RtfLibrary},
      {"a.rtf", false, false, Route::DocumentControl},
      {"a.rtf", true, true, Route::DocumentControl},
      {"a.txt", true, true, Route::PlainText},
      {"a.htm", false, false, Route::PlainText},
      {"a.TXT", true, false, Route::DocumentControl},
      {"a.html", true, false, Route::DocumentControl},
      {"a.doc.txt", false, false, Route::PlainText},  // the last dot counts
      {"a.txt.doc", false, false, Route::WordReader},
      {"README", false, true, Route::DocumentControl},
      {"a.docx", false, true, Route::DocumentControl},
  };
  for (const Case& c : cases) {
    // A fresh scratch program per case, so no registration or library file carries over into the
    // next case.
    ScratchProgram program;
    if (c.control) program.registerProgId(platform::kXdocProgId);
    if (c.libraries) {
      touch(program.dir() / "pdftool.so");
      touch(program.dir() / "rtfconv.so");
    }
    EXPECT_EQ(chooseRoute(program.dir() / c.name, c.name), c.route)
        << c.name << " control " << c.control << " libraries " << c.libraries;
  }
}

// Each route checks only its own library file: rtfconv.so alone sends ".pdf" to the control until
// pdftool.so appears too.
TEST(ChooseRoute, EachLibraryIsLookedForOnItsOwn) {
  ScratchProgram program;
  touch(program.dir() / "rtfconv.so");
  EXPECT_EQ(chooseRoute(program.dir() / "a.pdf", "a.pdf"), Route::DocumentControl);
  EXPECT_EQ(chooseRoute(program.dir() / "a.rtf", "a.rtf"), Route::RtfLibrary);
  touch(program.dir() / "pdftool.so");
  EXPECT_EQ(chooseRoute(program.dir() / "a.pdf", "a.pdf"), Route::PdfLibrary);
}

}  // namespace
}  // namespace zen::extract
