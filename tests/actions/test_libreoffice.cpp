// The word processor for real: LibreOffice Writer driven through the helper
// beside the program. Skipped where the build did not register it (no
// LibreOffice Writer or no python3-uno).
//
// Set ZEN_LO_SHOW=1 (with a display) to run LibreOffice with its window and
// leave it open at the last hit, to look at it.
#include "actions/actionfixture.h"
#include "actions/libreoffice.h"
#include "actions/opening.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>

namespace zen::test {
namespace {

namespace fs = std::filesystem;

fs::path binDir() {
  const char* bin = std::getenv("ZEN_BIN_DIR");
  return bin ? fs::path(bin) : fs::path();
}

class LibreOffice : public ::testing::Test, public ActionFixture {
 protected:
  void SetUp() override {
    if (binDir().empty() || !fs::is_directory(binDir() / "HKEY_CLASSES_ROOT" / "Word.Application"))
      GTEST_SKIP() << "LibreOffice Writer with python3-uno is not installed, so the build did not register "
                      "Word.Application (apt-get install libreoffice-writer python3-uno, then build again)";
    show_ = std::getenv("ZEN_LO_SHOW") != nullptr;
    options_.script = binDir() / "word_automation.py";
    options_.pipeName = "zenbrix-test-" + std::to_string(::getpid());
    options_.headless = !show_;
    options_.profile = profile_.path();
  }

  void TearDown() override {
    if (options_.script.empty() || show_) return;
    try {
      actions::LibreOfficeAutomation(options_).call("Quit");
    } catch (const Error&) {
    }
  }

  // openAtHitInWordProcessor with the stand-in behind the factory; the application object
  // stays reachable for a look at the selection.
  actions::ActionContext wordContext() {
    auto ctx = context();
    ctx.getOrCreateObject = [this](const std::string& progId) {
      EXPECT_EQ(progId, "Word.Application");
      auto app = std::make_shared<actions::LibreOfficeAutomation>(options_);
      starts_ += app->startedLibreOffice() ? 1 : 0;
      app_ = app;
      return app;
    };
    return ctx;
  }

  TempDir profile_;
  actions::LibreOfficeOptions options_;
  std::shared_ptr<actions::Automation> app_;
  int starts_ = 0;
  bool show_ = false;
};

TEST_F(LibreOffice, SelectsTheRowsHitWithTheFindOptions) {
  // A folder name no shell string would survive.
  const fs::path folder = docs / "名前 \"引用\" $(false) 'x';";
  fs::create_directories(folder);
  fs::copy_file(fs::path(std::getenv("ZEN_SOURCE_DIR")) / "tests/actions/fixtures/hits.doc", folder / "hits.doc");
  // The text: "Cat one: the cat sat." / "Second CAT and a ｃａｔ here." /
  // "Third cat, fourth cat." / "吾輩は猫である。名前の無い猫。"; positions
  // count characters from 1, a paragraph end is one.
  const struct {
    const char* keyword;
    const char* hit;
    bool casesense, zenhansense;
    const char* selected;
    int start;
  } cases[] = {
      {"cat", "3", true, true, "cat", 68},       // cat, cat, cat: "fourth cat"
      {"cat", "4", false, false, "ｃａｔ", 40},  // full width counts when widths are not told apart
      {"猫", "2", true, true, "猫", 86},
      {"cat", "3", false, true, "CAT", 30},  // Cat, cat, CAT
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " #" + c.hit);
    list.clear();
    addRow("hits.doc", c.hit, {}, folder);
    select(0);
    auto ctx = wordContext();
    ctx.keyword = QString::fromUtf8(c.keyword);
    ctx.casesense = c.casesense;
    ctx.zenhansense = c.zenhansense;
    actions::openAtHitInWordProcessor(ctx);
    ASSERT_TRUE(app_);
    auto selection = app_->object("Selection");
    EXPECT_EQ(selection->get("Text").toString(), c.selected);
    EXPECT_EQ(selection->get("Start").toInt(), c.start);
    EXPECT_TRUE(app_->get("Visible").toBool());
    app_.reset();
  }
  // The first command started LibreOffice; the others found it running.
  EXPECT_EQ(starts_, 1);
}

TEST_F(LibreOffice, FailuresComeBackAsErrorsAtTheFailingCall) {
  actions::LibreOfficeAutomation app(options_);
  EXPECT_THROW(app.object("Documents")->call("Open", {(docs / "missing.doc").string()}), Error);
  EXPECT_THROW(app.object("Selection")->call("SetRange", {std::int32_t{1}, std::int32_t{1}}), Error);  // no document
  EXPECT_THROW(app.get("NoSuchMember"), Error);
  EXPECT_THROW(app.object("documents")->call("open", {std::int32_t{3}}), Error);  // names ignore case, types do not
}

}  // namespace
}  // namespace zen::test
