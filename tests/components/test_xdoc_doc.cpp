// Word 97-2003 (and Word 6/95) documents in the document text control:
// LibreOffice files compared line by line, piece tables and fields built
// here, and damaged documents. Also the choice of the compound-file family
// by content and by the streams inside.
#include "cfb/cfb.h"
#include "fixtures/msoffice/cfbwriter.h"
#include "fixtures/msoffice/xdocrun.h"
#include "platform/encoding.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <thread>

namespace {

namespace fs = std::filesystem;
namespace w = zen::test::cfbw;
namespace x = zen::test::xdoc;
using Lines = std::vector<std::string>;

class WordDocuments : public ::testing::Test {
 protected:
  // Every test in the file goes through x::control(), so a component that did not load stops each
  // test with the loader's message.
  void SetUp() override { ASSERT_TRUE(x::control().library.isLoaded()) << x::control().library.error(); }

  // The bytes are written under the given name into the fixture's folder and run through the
  // control. Tests pass a name to choose the extension or to find it in error messages.
  x::Result extract(const std::string& bytes, const std::string& name = "t.doc") {
    const fs::path file = dir_ / name;
    zen::test::writeFile(file, bytes);
    return x::run(file);
  }
  // Extraction must succeed; the control's error text is shown when it does not.
  Lines linesOf(const std::string& bytes) {
    const x::Result r = extract(bytes);
    EXPECT_EQ(r.code, 0) << r.error;
    return x::lines(r.text);
  }

  zen::test::TempDir dir_;
};

// Each UTF-16 code unit is written little-endian through w::le16, so u"A" gives the two bytes 'A'
// and 0.
std::string utf16(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out += w::le16(c);
  return out;
}

struct Piece {
  std::string bytes;  // UTF-16LE, or 8-bit when `eightBit`
  bool eightBit = false;
  // An 8-bit piece has one byte per character and a UTF-16 piece has two, so wide(u"ab") holds 4
  // bytes and 2 characters.
  std::size_t chars() const { return eightBit ? bytes.size() : bytes.size() / 2; }
};

Piece wide(std::u16string_view s) { return {utf16(s), false}; }
Piece narrow(std::string s) { return {std::move(s), true}; }

// A Word 97 document: the FIB, the pieces' text after it, the piece table in
// the table stream. `parts` are the character counts of main text,
// footnotes, headers, macros, comments, endnotes, text boxes and header text
// boxes; by default everything is main text.
struct Word97 {
  std::vector<Piece> pieces;
  std::vector<std::uint32_t> parts;
  std::uint16_t flags = 0x0200;  // the table stream is 1Table
  std::uint16_t lid = 0x0411;
  bool withTable = true;

  // The stream is built as a 1024-byte header of fixed values followed by each piece's bytes, in
  // order. The CLX is handed back through `clx` for the table stream. When `parts` is empty, one
  // count equal to the sum of all pieces' characters is written; otherwise each count goes at byte
  // 76 + 4*i.
  std::string wordStream(std::string& clx) const {
    std::string word(1024, '\0');
    w::put16(word, 0, 0xA5EC);
    w::put16(word, 2, 0x00C1);
    w::put16(word, 6, lid);
    w::put16(word, 10, flags);
    w::put16(word, 32, 14);
    w::put16(word, 62, 22);
    w::put16(word, 152, 0x5D);
    std::uint32_t total = 0;
    for (const Piece& p : pieces) total += static_cast<std::uint32_t>(p.chars());
    std::vector<std::uint32_t> counts = parts.empty() ? std::vector<std::uint32_t>{total} : parts;
    for (std::size_t i = 0; i < counts.size(); ++i) w::put32(word, 64 + 12 + 4 * i, counts[i]);
    std::string cps, pcds;
    std::uint32_t cp = 0;
    // `cps` gets each piece's first character position and, after the loop, the total. n pieces
    // therefore give n+1 positions followed by n 8-byte descriptors.
    for (const Piece& p : pieces) {
      cps += w::le32(cp);
      cp += static_cast<std::uint32_t>(p.chars());
      const std::uint32_t at = static_cast<std::uint32_t>(word.size());
      word += p.bytes;
      // An 8-bit piece stores twice its byte offset with bit 30 set; a UTF-16 piece stores the
      // offset as is. For example, a piece at byte 1024 gives 0x40000800 if 8-bit and 1024
      // otherwise.
      const std::uint32_t fc = p.eightBit ? (at * 2) | 0x40000000u : at;
      pcds += w::le16(0) + w::le32(fc) + w::le16(0);
    }
    cps += w::le32(cp);
    const std::string plc = cps + pcds;
    // The CLX is five leading bytes, the byte 0x02, the PLC's 32-bit size and the PLC. The size
    // therefore sits at CLX byte 6 and the PLC starts at byte 10, the offsets the damage test
    // overwrites.
    clx = std::string("\x01\x02\x00\xAA\xBB", 5) + '\x02' + w::le32(static_cast<std::uint32_t>(plc.size())) + plc;
    // The CLX offset is written as 16 because file() puts 16 zero bytes ahead of the CLX in the
    // table stream. The next field holds its size.
    w::put32(word, 154 + 33 * 8, 16);
    w::put32(word, 154 + 33 * 8 + 4, static_cast<std::uint32_t>(clx.size()));
    return word;
  }

  std::string file() const {
    std::string clx;
    const std::string word = wordStream(clx);
    std::vector<w::Stream> streams = {{"WordDocument", word}};
    // The table stream's name follows bit 0x0200 of `flags`, so changing the flag alone moves the
    // CLX to the other stream name.
    if (withTable) streams.push_back({(flags & 0x0200) ? "1Table" : "0Table", std::string(16, '\0') + clx});
    return w::build(streams).bytes;
  }
};

TEST_F(WordDocuments, LibreOfficeFilesGiveTheirTextLineByLine) {
  for (const char* name : {"doc_ja", "doc_en"}) {
    const x::Result r = x::run(x::fixtureDir() / (std::string(name) + ".doc"));
    ASSERT_EQ(r.code, 0) << r.error;
    EXPECT_EQ(x::lines(r.text), x::expectedLines(std::string(name) + ".txt")) << name;
  }
}

TEST_F(WordDocuments, CompoundFilesAreReadByTheirStreamsWhateverTheExtension) {
  const std::string doc = zen::test::readFile(x::fixtureDir() / "doc_ja.doc");
  const std::string xls = zen::test::readFile(x::fixtureDir() / "xls_ja.xls");
  const std::string ppt = zen::test::readFile(x::fixtureDir() / "ppt_ja.ppt");
  // A Word file named .docx or given no extension, an Excel file named .doc and a PowerPoint file
  // named .xls are each read by what their streams hold.
  EXPECT_EQ(x::lines(extract(doc, "report.docx").text), x::expectedLines("doc_ja.txt"));
  EXPECT_EQ(x::lines(extract(doc, "noextension").text), x::expectedLines("doc_ja.txt"));
  EXPECT_EQ(x::lines(extract(xls, "sheet.doc").text), x::expectedLines("xls_ja.txt"));
  EXPECT_EQ(x::lines(extract(ppt, "slides.xls").text), x::expectedLines("ppt_ja.txt"));
  // A compound file of none of these kinds has no text, and that is no error.
  const x::Result other = extract(w::build({{"Contents", "whatever"}}).bytes, "other.doc");
  EXPECT_EQ(other.code, 0) << other.error;
  EXPECT_TRUE(other.text.empty());
}

TEST_F(WordDocuments, PiecesIn8BitAndUtf16) {
  Word97 ja;
  // The 8-bit Shift_JIS piece and the UTF-16 piece join into one line, since a piece boundary adds
  // no break; only "\r" ends a line.
  ja.pieces = {narrow(zen::test::sjis("半角ｶﾅと漢字")), wide(u"、ＵＴＦ-16の部分\r"), narrow("ascii\r")};
  EXPECT_EQ(linesOf(ja.file()), (Lines{"半角ｶﾅと漢字、ＵＴＦ-16の部分", "ascii"}));
  Word97 en;
  en.lid = 0x0409;
  en.flags = 0;  // table stream 0Table
  en.pieces = {narrow("caf\xE9 \x93quoted\x94\r")};
  EXPECT_EQ(linesOf(en.file()), (Lines{"café “quoted”"}));
  // Other single-byte languages too: 8-bit pieces of Word 97 are Windows Latin.
  Word97 ru = en;
  ru.lid = 0x0419;
  EXPECT_EQ(linesOf(ru.file()), (Lines{"café “quoted”"}));
}

TEST_F(WordDocuments, FieldCodesDroppedMarksBecomeLines) {
  // In the expected lines, text between 0x13 and 0x14 is dropped and text between 0x14 and 0x15 is
  // kept. A field with no 0x14, as in "x\x13 PAGE \x15y", loses everything inside. An outer
  // field's code drops a nested field whole.
  const std::vector<std::pair<std::u16string, Lines>> cases = {
      {u"See \x13 HYPERLINK \"https://x\" \x14site\x15.\r", {"See site."}},
      {u"\x13 IF \x13 MERGEFIELD a \x14"
       u"A\x15 = 1 \"yes\" \x14yes\x15!\r",
       {"yes!"}},
      {u"x\x13 PAGE \x15y\r", {"xy"}},
      {u"\x15\x14z\x14\r", {"z"}},  // stray separators and ends
      {u"a\x07"
       u"b\x07\x07"
       u"\x07"
       u"c\x07\x07\r",
       {"a", "b", "c", ""}},
      {u"x\x01y\x08z\x1Eq\x1Fr\xA0s\x0Bt\x0Cu\x0Ev\tw\r", {"xyz-qr s", "t", "u", "v\tw"}},
      {u"\r\rafter two empty paragraphs\r", {"", "", "after two empty paragraphs"}},
  };
  for (const auto& [text, expected] : cases) {
    Word97 d;
    d.pieces = {wide(text)};
    // The UTF-16 case is converted to UTF-8 so that a failure message can show it.
    EXPECT_EQ(linesOf(d.file()), expected) << zen::platform::utf16ToUtf8(text);
  }
}

TEST_F(WordDocuments, MainTextThenFootnotesHeadersCommentsAndTextBoxes) {
  // The main text ends inside a field that never closes. Its remainder is dropped, yet the parts
  // after it are still read.
  const std::u16string main = u"main text\x13 an unfinished field\r";
  const std::u16string footnotes = u"\x02 the note\r";
  const std::u16string headers = u"\x03\r\x04\r\rheader\r\r";
  const std::u16string comments =
      u"\x05"
      u"comment\r";
  const std::u16string boxes = u"in a box\r";
  Word97 d;
  // The piece boundary falls between the footnotes and the headers, apart from where the part
  // counts split the text. The second piece also holds one "\r" more than the parts add up to.
  d.pieces = {wide(main + footnotes), wide(headers + comments + boxes + u"\r")};
  // The fourth, sixth and eighth counts are zero, so by the struct's order there are no macros,
  // endnotes or header text boxes.
  d.parts = {static_cast<std::uint32_t>(main.size()),     static_cast<std::uint32_t>(footnotes.size()),
             static_cast<std::uint32_t>(headers.size()),  0,
             static_cast<std::uint32_t>(comments.size()), 0,
             static_cast<std::uint32_t>(boxes.size()),    0};
  EXPECT_EQ(linesOf(d.file()), (Lines{"main text", " the note", "header", "comment", "in a box"}));
}

TEST_F(WordDocuments, EncryptedDocumentsGiveAnEmptyText) {
  // Either flag bit, set beside the table-stream bit, must give empty text with code 0, not an
  // error.
  for (std::uint16_t flag : {0x0100, 0x8000}) {
    Word97 d;
    d.flags = static_cast<std::uint16_t>(0x0200 | flag);
    d.pieces = {wide(u"secret\r")};
    const x::Result r = extract(d.file());
    EXPECT_EQ(r.code, 0) << r.error;
    EXPECT_TRUE(r.text.empty());
  }
}

// Word 6/95: 8-bit text in the document's code page, at fcMin, or through a
// piece table kept in the main stream when the document was fast-saved.
TEST_F(WordDocuments, Word6And95Documents) {
  const std::string text = zen::test::sjis("ワード６の本文\r二行目\r");
  // 0x400 at 0x18 and 0x400 plus the text's length at 0x1C bound the text that follows the
  // 1024-byte header; 0x34 holds that length.
  std::string word(0x400, '\0');
  w::put16(word, 0, 0xA5DC);
  w::put16(word, 2, 101);
  w::put16(word, 6, 0x0411);
  w::put32(word, 0x18, 0x400);
  w::put32(word, 0x1C, static_cast<std::uint32_t>(0x400 + text.size()));
  w::put32(word, 0x34, static_cast<std::uint32_t>(text.size()));
  EXPECT_EQ(linesOf(w::build({{"WordDocument", word + text}}).bytes), (Lines{"ワード６の本文", "二行目"}));

  // Fast-saved: the pieces name their own offsets, in a different order.
  const std::string second = zen::test::sjis("後半\r");
  const std::string first = zen::test::sjis("前半");
  std::string fast = word;
  // Setting 0x0004 at offset 10 selects the fast-saved form, in which a piece table inside the
  // main stream gives the text.
  w::put16(fast, 10, 0x0004);
  w::put32(fast, 0x34, static_cast<std::uint32_t>(first.size() + second.size()));
  const std::uint32_t at = 0x400;
  // The body stores the second half first. Piece one covers characters 0..n1 at byte at+n2, and
  // piece two covers n1..n1+n2 at byte at, so reading by position gives "前半後半". Unlike in Word 97,
  // these 8-bit offsets are plain byte offsets with no doubling or flag bit.
  const std::string body = second + first;
  const std::uint32_t n1 = static_cast<std::uint32_t>(first.size());
  const std::uint32_t n2 = static_cast<std::uint32_t>(second.size());
  const std::string plc = w::le32(0) + w::le32(n1) + w::le32(n1 + n2) + w::le16(0) + w::le32(at + n2) + w::le16(0) +
                          w::le16(0) + w::le32(at) + w::le16(0);
  // This CLX starts directly with 0x02. Its offset and size go at 0x160 and 0x164 and point just
  // past the body.
  const std::string clx = '\x02' + w::le32(static_cast<std::uint32_t>(plc.size())) + plc;
  w::put32(fast, 0x160, static_cast<std::uint32_t>(at + body.size()));
  w::put32(fast, 0x164, static_cast<std::uint32_t>(clx.size()));
  EXPECT_EQ(linesOf(w::build({{"WordDocument", fast + body + clx}}).bytes), (Lines{"前半後半"}));
}

TEST_F(WordDocuments, DamagedDocumentsGiveTextSoFarOrAnError) {
  Word97 sound;
  sound.pieces = {wide(u"first piece\r"), wide(u"second piece\r")};
  std::string clx;
  // The stream is the 1024-byte header, 24 bytes for "first piece\r" and 26 for "second piece\r".
  const std::string word = sound.wordStream(clx);

  // A piece that runs past the end of the stream: what there is of it.
  std::string cut = word.substr(0, word.size() - 10);
  EXPECT_EQ(linesOf(w::build({{"WordDocument", cut}, {"1Table", std::string(16, '\0') + clx}}).bytes),
            (Lines{"first piece", "second p"}));
  // A piece table with a size far beyond its stream, and piece counts that lie.
  std::string lying = clx;
  // CLX byte 6 holds the PLC's size. 0x7FFFFFF0 runs far past the table stream, yet both lines
  // must still come out.
  w::put32(lying, 6, 0x7FFFFFF0);
  EXPECT_EQ(linesOf(w::build({{"WordDocument", word}, {"1Table", std::string(16, '\0') + lying}}).bytes).size(), 2u);
  // Character positions that run backwards are skipped.
  std::string backwards = clx;
  // CLX byte 14 is the second character position, the boundary between the two pieces. Set to
  // 0x7FFFFFFF, it exceeds the position after it, and the text of both pieces must still come out.
  w::put32(backwards, 10 + 4, 0x7FFFFFFF);
  EXPECT_EQ(linesOf(w::build({{"WordDocument", word}, {"1Table", std::string(16, '\0') + backwards}}).bytes),
            (Lines{"first piece", "second piece"}));

  // Many pieces over the same bytes cannot make more text than the stream holds.
  Word97 echo;
  echo.pieces = {wide(std::u16string(2000, u'e'))};
  std::string echoClx;
  std::string echoWord = echo.wordStream(echoClx);
  std::string cps, pcds;
  const std::uint32_t fc = 1024;  // where the first piece's text starts
  // 5001 positions spaced 2000 apart and 5000 descriptors all point at the same 4000 bytes, so the
  // table claims 10,000,000 characters over one run of 2000.
  for (std::uint32_t i = 0; i <= 5000; ++i) cps += w::le32(i * 2000);
  for (std::uint32_t i = 0; i < 5000; ++i) pcds += w::le16(0) + w::le32(fc) + w::le16(0);
  const std::string plc = cps + pcds;
  const std::string bomb = '\x02' + w::le32(static_cast<std::uint32_t>(plc.size())) + plc;
  // The main-text count is made to match the claim, and the CLX size is replaced. The offset stays
  // 16, since the table stream keeps its 16 zero bytes.
  w::put32(echoWord, 64 + 12, 5000 * 2000);
  w::put32(echoWord, 154 + 33 * 8 + 4, static_cast<std::uint32_t>(bomb.size()));
  const x::Result echoed =
      extract(w::build({{"WordDocument", echoWord}, {"1Table", std::string(16, '\0') + bomb}}).bytes);
  EXPECT_EQ(echoed.code, 0) << echoed.error;
  // The text must hold at least the 2000 real characters, and at most the stream's 5024 bytes, far
  // below what the table claims.
  EXPECT_GE(echoed.text.size(), 2000u);
  EXPECT_LE(echoed.text.size(), echoWord.size());

  const std::vector<std::pair<const char*, std::string>> errors = {
      {"no table stream", w::build({{"WordDocument", word}}).bytes},
      {"piece table past the table stream", w::build({{"WordDocument", word}, {"1Table", clx}}).bytes},
      {"no piece table in the CLX",
       w::build({{"WordDocument", word}, {"1Table", std::string(16, '\0') + std::string(clx.size(), '\x07')}}).bytes},
      {"not a Word stream", w::build({{"WordDocument", std::string(2000, 'x')}}).bytes},
      {"a short Word stream", w::build({{"WordDocument", word.substr(0, 100)}}).bytes},
  };
  for (const auto& [what, bytes] : errors) {
    const x::Result r = extract(bytes, "damaged.doc");
    EXPECT_NE(r.code, 0) << what;
    // Each failure message must begin with the file's name followed by ": ".
    EXPECT_NE(r.error.find("damaged.doc: "), std::string::npos) << what << ": " << r.error;
  }
  // A damaged compound file is reported with the file's name.
  std::string broken = sound.file();
  // Halving the bytes damages the compound file itself, before either Word stream can be read.
  broken.resize(broken.size() / 2);
  const x::Result r = extract(broken, "broken.doc");
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.error.find("broken.doc"), std::string::npos) << r.error;
}

TEST_F(WordDocuments, RandomDamageToTheStreamsNeverCrashes) {
  const cfb::CompoundFile real = cfb::CompoundFile::open(x::fixtureDir() / "doc_ja.doc");
  const std::string word = real.read("WordDocument");
  const std::string table = real.read("1Table");
  // The fixed seed makes every run apply the same damage.
  std::mt19937 random(77);
  for (int round = 0; round < 150; ++round) {
    std::string wd = word, tb = table;
    for (int i = 0; i < 6; ++i) {
      std::string& target = random() % 2 ? wd : tb;
      // The FIB and the piece table are where damage tells.
      const std::size_t span = random() % 2 ? std::min<std::size_t>(target.size(), 1024) : target.size();
      target[random() % span] = static_cast<char>(random());
    }
    const x::Result r = extract(w::build({{"WordDocument", wd}, {"1Table", tb}}).bytes);
    // Each round must end either in success or with an error message. Its text may not exceed the
    // damaged Word stream's size.
    EXPECT_TRUE(r.code == 0 || !r.error.empty());
    EXPECT_LE(r.text.size(), wd.size());
  }
}

TEST_F(WordDocuments, SeveralThreadsAtOnce) {
  const Lines expected = x::expectedLines("doc_ja.txt");
  std::vector<std::thread> threads;
  std::vector<Lines> got(6);
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      // Each thread writes only its own slot of `got`, keeping the text of its fifth run.
      for (int k = 0; k < 5; ++k) got[i] = x::lines(x::run(x::fixtureDir() / "doc_ja.doc").text);
    });
  for (auto& t : threads) t.join();
  for (const Lines& g : got) EXPECT_EQ(g, expected);
}

}  // namespace
