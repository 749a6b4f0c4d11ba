// PDF in the document text control: every version, the same lines as the PDF
// component, locked and damaged files, and several threads at once.
#include "fixtures/msoffice/xdocrun.h"
#include "fixtures/pdf/bomb.h"
#include "fixtures/pdf/makepdf.h"
#include "pdftool.h"
#include "platform/encoding.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace zen::test {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

std::string latinTwoPages(const std::string& version = "1.4") {
  pdf::Spec spec;
  spec.version = version;
  spec.pages = {{"Hello World", "Second line"}, {"Page two"}};
  return pdf::make(spec);
}

std::string japanese() {
  pdf::Spec spec;
  spec.cidFont = true;
  spec.pages = {{"日本語のテキスト", "ｶﾀｶﾅと①㈱"}, {"二頁目"}};
  return pdf::make(spec);
}

Lines linesOf(const fs::path& file) {
  const xdoc::Result r = xdoc::run(file);
  EXPECT_EQ(r.code, 0) << file << ": " << r.error;
  return xdoc::lines(r.text);
}

TEST(XdocPdf, EveryVersionInReadingOrder) {
  TempDir dir;
  for (const char* version : {"1.2", "1.4", "1.5", "1.7", "2.0"}) {
    const fs::path file = dir / (std::string("v") + version + ".pdf");
    writeFile(file, latinTwoPages(version));
    EXPECT_EQ(linesOf(file), Lines({"Hello World", "Second line", "Page two"})) << version;
  }
  writeFile(dir / "jp.pdf", japanese());
  EXPECT_EQ(linesOf(dir / "jp.pdf"), Lines({"日本語のテキスト", "ｶﾀｶﾅと①㈱", "二頁目"}));
}

TEST(XdocPdf, SameLinesAsThePdfComponent) {
  TempDir dir;
  for (const std::string& bytes : {latinTwoPages(), japanese()}) {
    writeFile(dir / "a.pdf", bytes);
    ASSERT_EQ(GetPDFText((dir / "a.pdf").c_str(), (dir / "a.txt").c_str()), 0);
    const xdoc::Result r = xdoc::run(dir / "a.pdf");
    ASSERT_EQ(r.code, 0) << r.error;
    EXPECT_EQ(platform::utf16ToCp932(r.text), readFile(dir / "a.txt"));
  }
}

// A PDF past what one document may cost is an error that names the file and
// the limit, never a text cut short; a smaller one reads whole.
TEST(XdocPdf, ABombIsAnErrorNamingTheFile) {
  TempDir dir;
  // Past the limit of 32 MiB of decoded content for one page.
  writeFile(dir / "form.pdf", pdf::bomb(pdf::Bomb::Form, (std::size_t{32} << 20) + 1));
  const xdoc::Result r = xdoc::run(dir / "form.pdf");
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(r.text, u"");
  EXPECT_NE(r.error.find((dir / "form.pdf").string() + " は大きすぎる PDF 文書のため読み込みを中止しました (" +
                         "1 ページ目の内容が展開すると 33554432 バイトを超えます)"),
            std::string::npos)
      << r.error;
  writeFile(dir / "small.pdf", pdf::bomb(pdf::Bomb::Form, 1 << 20));
  EXPECT_EQ(linesOf(dir / "small.pdf"), Lines{"Hello bomb"});
}

TEST(XdocPdf, ChosenByContentWhateverTheName) {
  TempDir dir;
  for (const char* name : {"scan.dat", "REPORT.PDF", "no-extension"}) {
    writeFile(dir / name, latinTwoPages());
    EXPECT_EQ(linesOf(dir / name), Lines({"Hello World", "Second line", "Page two"})) << name;
  }
}

// Everything written to standard error while `work` runs.
template <class F>
std::string stderrOf(F&& work) {
  TempDir dir;
  std::fflush(stderr);
  const int saved = ::dup(2);
  const int file = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(file, 2);
  ::close(file);
  work();
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  return readFile(dir / "err");
}

TEST(XdocPdf, LockedGivesNoTextDamagedGivesAnError) {
  TempDir dir;
  writeFile(dir / "locked.pdf", pdf::locked());
  const xdoc::Result locked = xdoc::run(dir / "locked.pdf");
  EXPECT_EQ(locked.code, 0) << locked.error;
  EXPECT_TRUE(locked.text.empty());

  const std::string good = latinTwoPages();
  for (const std::string& bytes : {good.substr(0, 40), "%PDF-1.4\n" + std::string(500, '\x7f'), std::string()}) {
    writeFile(dir / "broken.pdf", bytes);
    xdoc::Result r;
    // poppler's own complaints about the file stay off the console.
    EXPECT_EQ(stderrOf([&] { r = xdoc::run(dir / "broken.pdf"); }), "");
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.text.empty());
    EXPECT_NE(r.error.find("broken.pdf"), std::string::npos) << r.error;
  }
}

TEST(XdocPdf, SeveralThreadsAtOnce) {
  TempDir dir;
  writeFile(dir / "jp.pdf", japanese());
  const std::u16string expected = xdoc::run(dir / "jp.pdf").text;
  ASSERT_FALSE(expected.empty());
  std::vector<int> wrong(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 20; ++i)
        if (xdoc::run(dir / "jp.pdf").text != expected) ++wrong[t];
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// poppler is loaded with the PDF back end beside the control, at the first
// PDF; without it a PDF is an error that names what is missing, the other
// formats still read, and the back end is found once it is put in place.
TEST(XdocPdf, TheBackEndIsLoadedFromBesideTheControlWhenNeeded) {
  TempDir dir;
  const fs::path bin = std::getenv("ZEN_BIN_DIR");
  fs::copy_file(bin / "xdoc2txt.so", dir / "xdoc2txt.so");
  writeFile(dir / "doc.pdf", latinTwoPages());
  writeFile(dir / "page.html", "<p>Hello page</p>");
  platform::Library alone(dir / "xdoc2txt.so");
  ASSERT_TRUE(alone.isLoaded()) << alone.error();
  auto extract = alone.function<Xdoc2TxtExtractFn>("Xdoc2TxtExtract");
  auto release = alone.function<Xdoc2TxtFreeFn>("Xdoc2TxtFree");
  auto run = [&](const fs::path& file, std::string& error) {
    uint16_t* text = nullptr;
    size_t length = 0;
    char message[512] = "";
    const int code = extract(file.c_str(), &text, &length, message, sizeof message);
    std::u16string out = text ? std::u16string(reinterpret_cast<const char16_t*>(text), length) : u"";
    if (text) release(text);
    error = message;
    return code == 0 ? xdoc::lines(out) : Lines{"error"};
  };
  std::string error;
  EXPECT_EQ(run(dir / "doc.pdf", error), Lines{"error"});
  EXPECT_NE(error.find("xdoc2txt-pdf.so"), std::string::npos) << error;
  EXPECT_EQ(run(dir / "page.html", error), Lines{"Hello page"});
  fs::create_symlink(bin / "xdoc2txt-pdf.so", dir / "xdoc2txt-pdf.so");
  EXPECT_EQ(run(dir / "doc.pdf", error), Lines({"Hello World", "Second line", "Page two"})) << error;
}

}  // namespace
}  // namespace zen::test
