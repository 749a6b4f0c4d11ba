// Word 2007+ extraction through the document text control, in process: a
// corpus of generated .docx files (Japanese and ASCII paragraphs in the
// verbose markup Word writes, tables, headers, footnotes; deflated), read one
// after another: files/s and MB/s of .docx read.
//
//   bench_xdoc_ooxml                      runs the benchmark
//   bench_xdoc_ooxml --generate DIR [N]   writes the corpus (N files, default 300)
//                                         for bench_xdoc_ooxml.sh
#include "fixtures/ooxml/zipfixture.h"
#include "support/testutil.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>

namespace {

namespace fs = std::filesystem;
namespace zipfix = zen::test::zipfix;

const char* const kWords[] = {"全文検索",       "の",           "文書",        "を",       "吾輩は猫である",
                              "名前はまだ無い", "見当がつかぬ", "ファイル",    "テキスト", "抽出",
                              "Zenbrix",        " report ",     " quarterly ", "売上",     "１２３",
                              "ｶﾀｶﾅ",           "、",           "令和六年",    "株式会社", " 2024 "};

const std::string kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const std::string kR = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

std::string sentence(std::mt19937& rng, int words) {
  std::string s;
  for (int i = 0; i < words; ++i) s += kWords[rng() % std::size(kWords)];
  return s + "。";
}

// A paragraph the way Word writes one: revision ids, run properties, the
// sentence split over a few runs.
std::string paragraph(std::mt19937& rng) {
  std::string p =
      "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\"><w:pPr><w:pStyle w:val=\"Body\"/>"
      "<w:rPr><w:rFonts w:hint=\"eastAsia\"/></w:rPr></w:pPr>";
  const int runs = 1 + static_cast<int>(rng() % 4);
  for (int r = 0; r < runs; ++r)
    p += "<w:r w:rsidRPr=\"00112233\"><w:rPr><w:rFonts w:ascii=\"游明朝\" w:eastAsia=\"游明朝\" w:hint=\"eastAsia\"/>"
         "<w:sz w:val=\"21\"/></w:rPr><w:t xml:space=\"preserve\">" +
         sentence(rng, 3 + static_cast<int>(rng() % 12)) + "</w:t></w:r>";
  return p + "</w:p>";
}

std::string table(std::mt19937& rng) {
  std::string t = "<w:tbl><w:tblPr><w:tblStyle w:val=\"Grid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
  const int rows = 3 + static_cast<int>(rng() % 10);
  for (int r = 0; r < rows; ++r) {
    t += "<w:tr w:rsidR=\"00A1B2C3\">";
    for (int c = 0; c < 4; ++c)
      t += "<w:tc><w:tcPr><w:tcW w:w=\"2000\" w:type=\"dxa\"/></w:tcPr><w:p><w:r><w:t>" + sentence(rng, 2) +
           "</w:t></w:r></w:p></w:tc>";
    t += "</w:tr>";
  }
  return t + "</w:tbl>";
}

std::string part(const std::string& root, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><w:" + root + " xmlns:w=\"" + kW +
         "\" xmlns:r=\"" + kR + "\">" + body + "</w:" + root + ">";
}

// Document `index` of the corpus; the same bytes on every run.
std::string document(int index) {
  std::mt19937 rng(static_cast<std::mt19937::result_type>(index) * 7919u + 17u);
  const int paragraphs = 30 + static_cast<int>(rng() % 1200);
  std::string body;
  for (int i = 0; i < paragraphs; ++i) {
    body += paragraph(rng);
    if (i % 80 == 79) body += table(rng);
  }
  body +=
      "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rId2\"/><w:pgSz w:w=\"11906\" w:h=\"16838\"/>"
      "</w:sectPr>";
  std::string notes = "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>";
  for (int i = 1; i <= 5; ++i)
    notes += "<w:footnote w:id=\"" + std::to_string(i) + "\">" + paragraph(rng) + "</w:footnote>";

  const std::vector<zipfix::Entry> entries = {
      zipfix::deflated(
          "[Content_Types].xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types xmlns=\"http://schemas.openxmlformats.org/"
          "package/2006/content-types\"><Default Extension=\"rels\" ContentType=\"application/"
          "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
          "ContentType=\"application/xml\"/><Override PartName=\"/word/document.xml\" "
          "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
          "</Types>"),
      zipfix::deflated("_rels/.rels",
                       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                           kRel +
                           "officeDocument\" "
                           "Target=\"word/document.xml\"/></Relationships>"),
      zipfix::deflated("word/document.xml", part("document", "<w:body>" + body + "</w:body>")),
      zipfix::deflated("word/_rels/document.xml.rels",
                       "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "relationships\"><Relationship Id=\"rId2\" Type=\"" +
                           kRel +
                           "header\" Target=\"header1.xml\"/>"
                           "<Relationship Id=\"rId3\" Type=\"" +
                           kRel +
                           "footnotes\" Target=\"footnotes.xml\"/>"
                           "</Relationships>"),
      zipfix::deflated("word/header1.xml", part("hdr", paragraph(rng))),
      zipfix::deflated("word/footnotes.xml", part("footnotes", notes)),
  };
  return zipfix::zip(entries);
}

std::vector<fs::path> generate(const fs::path& dir, int count) {
  fs::create_directories(dir);
  std::vector<fs::path> files;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "doc%04d.docx", i);
    files.push_back(dir / name);
    if (!fs::exists(files.back())) zen::test::writeFile(files.back(), document(i));
  }
  return files;
}

struct Corpus {
  zen::test::TempDir dir;
  std::vector<fs::path> files = generate(dir.path(), 300);
  std::uint64_t bytes = [this] {
    std::uint64_t n = 0;
    for (const fs::path& f : files) n += fs::file_size(f);
    return n;
  }();
};

const Corpus& corpus() {
  static const Corpus c;
  return c;
}

void BM_DocxCorpus(benchmark::State& state) {
  const Corpus& c = corpus();
  if (!zen::test::xdoc::control().extract) {
    state.SkipWithError("xdoc2txt.so not found beside bench/");
    return;
  }
  std::size_t units = 0;
  for (auto _ : state) {
    for (const fs::path& f : c.files) {
      std::uint16_t* text = nullptr;
      std::size_t length = 0;
      char error[256];
      if (zen::test::xdoc::control().extract(f.c_str(), &text, &length, error, sizeof error) != 0) {
        state.SkipWithError(error);
        return;
      }
      units += length;
      zen::test::xdoc::control().release(text);
    }
  }
  const double files = static_cast<double>(state.iterations() * c.files.size());
  state.counters["files_per_s"] = benchmark::Counter(files, benchmark::Counter::kIsRate);
  state.counters["corpus_MB"] = static_cast<double>(c.bytes) / 1e6;
  state.counters["text_units_per_file"] = static_cast<double>(units) / files;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.bytes));
}
BENCHMARK(BM_DocxCorpus)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0) {
    const auto files = generate(argv[2], argc >= 4 ? std::atoi(argv[3]) : 300);
    std::printf("%zu files in %s\n", files.size(), argv[2]);
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
