// The Word 97-2003 reader: signature test, block judgement and hostile ranges.
// Fixtures are built here: real compound files whose WordDocument stream lies
// wherever the directory says, and bare headers whose directory cannot be
// read, where the file information block is taken to follow the header.
#include "components/fifo.h"
#include "extract/textreader.h"
#include "extract/wordreader.h"
#include "fixtures/msoffice/cfbwriter.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zen::extract {
namespace {

using test::sjis;
using test::TempDir;
using test::writeFile;
using Lines = std::vector<std::string>;

const std::string kSignature(reinterpret_cast<const char*>(kCompoundSignature.data()), kCompoundSignature.size());
constexpr std::uint32_t kFcMin = 1024;  // text at file offset 1536

void putUint32(std::string& bytes, std::size_t offset, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i) & 0xFF);
}

// A document whose fields say fcMin/fcMac and whose bytes from the text start
// on are `range` (which may be shorter or longer than fcMac - fcMin).
std::string wordFile(std::uint32_t fcMin, std::uint32_t fcMac, const std::string& range) {
  std::string bytes(512 + kFcMin, '\0');
  bytes.replace(0, kSignature.size(), kSignature);
  putUint32(bytes, 536, fcMin);
  putUint32(bytes, 540, fcMac);
  return bytes + range;
}

// A well-formed document holding exactly `text` as its range.
std::string wordFile(const std::string& text) {
  return wordFile(kFcMin, kFcMin + static_cast<std::uint32_t>(text.size()), text);
}

std::string utf16le(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  return bytes;
}

// What a block taken as UTF-16 gives: its byte pairs as code units.
std::string asUtf16(const std::string& block) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < block.size(); i += 2)
    units +=
        static_cast<char16_t>(static_cast<unsigned char>(block[i]) | static_cast<unsigned char>(block[i + 1]) << 8);
  return platform::utf16ToCp932(units);
}

Lines readLines(const std::string& fileBytes) {
  TempDir dir;
  writeFile(dir / "a.doc", fileBytes);
  return splitLines(readWordText(dir / "a.doc"));
}

TEST(WordReader, SignatureTellsCompoundFilesFromOthers) {
  TempDir dir;
  struct Case {
    const char* name;
    std::string bytes;
    bool compound;
  } cases[] = {
      {"word.doc", wordFile("Hello, this is a Word document."), true},
      {"bare-signature.doc", kSignature, true},
      {"seven-bytes.doc", kSignature.substr(0, 7), false},
      {"empty.doc", "", false},
      {"renamed-text.doc", "This is plain text saved as .doc\r\n", false},
      {"renamed-rtf.doc", "{\\rtf1\\ansi Hello}", false},
      {"one-byte-off.doc", kSignature.substr(0, 7) + "\xE0" + std::string(600, '\0'), false},
  };
  for (const Case& c : cases) {
    writeFile(dir / c.name, c.bytes);
    EXPECT_EQ(hasCompoundSignature(dir / c.name), c.compound) << c.name;
    EXPECT_EQ(hasCompoundSignatureBytes(c.bytes), c.compound) << c.name;
  }
}

TEST(WordReader, MissingFileRaisesAnErrorNamingIt) {
  TempDir dir;
  for (auto call : {+[](const std::filesystem::path& p) { (void)hasCompoundSignature(p); },
                    +[](const std::filesystem::path& p) { (void)readWordText(p); }}) {
    try {
      call(dir / "gone.doc");
      FAIL() << "no error";
    } catch (const zen::Error& e) {
      EXPECT_NE(std::string(e.what()).find("gone.doc"), std::string::npos) << e.what();
    }
  }
}

TEST(WordReader, FifosAndDevicesRaiseAnErrorAtOnce) {
  TempDir dir;
  const std::filesystem::path pipe = dir / "pipe.doc";
  test::makeFifo(pipe);
  for (auto call : {+[](const std::filesystem::path& p) { (void)hasCompoundSignature(p); },
                    +[](const std::filesystem::path& p) { (void)readWordText(p); }}) {
    for (const std::filesystem::path& path : {pipe, std::filesystem::path("/dev/zero")}) {
      const std::string error = test::returnsWithin(pipe, [&]() -> std::string {
        try {
          call(path);
        } catch (const zen::Error& e) {
          return e.what();
        }
        return "no error";
      });
      EXPECT_NE(error.find(path.filename().string()), std::string::npos) << error;
    }
  }
}

TEST(WordReader, EightBitTextTurnsWordMarksIntoLineBreaks) {
  // Paragraph (0x0D), line (0x0B), page (0x0C) and cell (0x07) marks end lines;
  // TAB stays; a few Shift_JIS characters keep the block 8-bit.
  const std::string text =
      "First paragraph\rsecond\x0Bthird\x0C"
      "cell\x07"
      "after\tcell " +
      sjis("日本語") + " and some more ASCII text to keep it long";
  EXPECT_EQ(readLines(wordFile(text)),
            (Lines{"First paragraph", "second", "third", "cell",
                   "after\tcell " + sjis("日本語") + " and some more ASCII text to keep it long"}));
}

TEST(WordReader, FullAsciiBlockWithOneParagraphMarkGivesTwoLines) {
  std::string block(512, 'a');
  block[300] = '\r';
  EXPECT_EQ(wordTextFromBytes(wordFile(block)), std::string(300, 'a') + "\r\n" + std::string(211, 'a'));
}

TEST(WordReader, Utf16JapaneseComesOutAsShiftJis) {
  const std::string range = utf16le(u"日本語の文書です。\r二行目\r");
  EXPECT_EQ(readLines(wordFile(range)), (Lines{sjis("日本語の文書です。"), sjis("二行目")}));
}

TEST(WordReader, Utf16AcrossSeveralBlocks) {
  std::u16string text;
  for (int i = 0; i < 300; ++i) text += u"文書";  // 1,202 bytes with the mark: three blocks
  text += u"\r";
  std::string expected;
  for (int i = 0; i < 300; ++i) expected += sjis("文書");
  EXPECT_EQ(readLines(wordFile(utf16le(text))), Lines{expected});
}

TEST(WordReader, HighByteShareDecidesBetweenEightBitAndUtf16) {
  // A 512-byte block is UTF-16 when 512 / (high bytes + 1) falls below 10,
  // that is from 51 bytes of 0x80 or above on.
  for (int high : {0, 50, 51, 120}) {
    std::string block;
    for (int i = 0; i < high; ++i) block += "A\xB1";  // ASCII and a half-width katakana
    block.resize(512, 'x');
    const std::string expected = high <= 50 ? block : asUtf16(block);
    EXPECT_EQ(wordTextFromBytes(wordFile(block)), expected) << high << " high bytes";
  }
}

TEST(WordReader, NulFollowedByAByteMarksUtf16AndTwoNulsEndTheScan) {
  // "ab\0c": the NUL before 'c' makes the block UTF-16.
  std::string wide = "Some ASCII text ab";
  wide += '\0';
  wide += "cdefgh more text";
  EXPECT_EQ(wordTextFromBytes(wordFile(wide)), asUtf16(wide));
  // Two NULs end the scan: what follows them is not read in an 8-bit block.
  std::string ended = "Text before the end";
  ended += std::string(2, '\0');
  ended += "\x01hidden";
  EXPECT_EQ(wordTextFromBytes(wordFile(ended)), "Text before the end");
}

TEST(WordReader, BlockBordersAndOddLengths) {
  // Exactly 1,024 bytes are two blocks and nothing more: the bytes after the
  // range are not read.
  const std::string two(1024, 'z');
  EXPECT_EQ(wordTextFromBytes(wordFile(kFcMin, kFcMin + 1024, two + "TRAILING text after range")), two);
  // A last block shorter than 10 bytes is always UTF-16.
  const std::string shortTail = std::string(512, 'q') + "abcdef";
  EXPECT_EQ(wordTextFromBytes(wordFile(shortTail)), std::string(512, 'q') + asUtf16("abcdef"));
  // A UTF-16 block of odd length drops its last byte.
  const std::string odd = utf16le(u"日本語の文書") + "X";
  EXPECT_EQ(wordTextFromBytes(wordFile(odd)), sjis("日本語の文書"));
}

TEST(WordReader, LyingOrTruncatedFilesGiveEmptyOrZeroText) {
  const std::string text = "Hello world, a line of text\r";
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      {"fcMac below fcMin", wordFile(kFcMin + 100, kFcMin, text), {}},
      {"fcMac one below fcMin", wordFile(kFcMin, kFcMin - 1, text), {}},
      {"fcMac equal to fcMin", wordFile(kFcMin, kFcMin, text), {}},
      {"fcMin 0xFFFFFFFF, fcMac 0", wordFile(0xFFFFFFFFu, 0, text), {}},
      {"truncated before the fields", kSignature + std::string(20, 'x'), {}},
      {"fields cut in half", wordFile(text).substr(0, 538), {}},
      {"range wholly past the end (short last block)", wordFile(900000, 900004, ""), {}},
      {"range wholly past the end (whole blocks)", wordFile(900000, 910240, ""), {}},
      {"range half past the end", wordFile(kFcMin, kFcMin + 4096, text), {"Hello world, a line of text"}},
      {"range of almost 4 GiB", wordFile(kFcMin, 0xFFFFFFFFu, text), {"Hello world, a line of text"}},
      {"renamed text file", std::string("Just a text file renamed to .doc\r\n") + std::string(600, 'y'), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitLines(wordTextFromBytes(c.bytes)), c.lines) << c.what;
    EXPECT_EQ(readLines(c.bytes), c.lines) << c.what << " (from a file)";
  }
}

// A compound file written the way Word, LibreOffice and others write it: the
// WordDocument stream lies after the FAT, the directory and a table stream,
// not right after the header. Its file information block says `nFib` and
// names the text range [0x400, 0x400 + text size) of the stream.
std::string compoundDoc(const std::string& text, std::uint16_t nFib = 0x00C1, const char* stream = "WordDocument") {
  std::string word(0x400, '\0');
  putUint32(word, 0, 0xA5EC | std::uint32_t{nFib} << 16);
  putUint32(word, 24, 0x400);
  putUint32(word, 28, 0x400 + static_cast<std::uint32_t>(text.size()));
  word += text;
  word.resize(std::max<std::size_t>(word.size(), 5000), '\0');
  // The table stream first fills the sectors after the directory with bytes
  // that read as a text range of their own.
  std::string table(6000, 'T');
  return test::cfbw::build({{"1Table", table}, {stream, word}, {"\005SummaryInformation", "x"}}).bytes;
}

TEST(WordReader, FindsTheWordDocumentStreamThroughTheDirectory) {
  const std::string latin = "He said \x93Morag\x94 \x96 it\x92s the caf\xE9 on the left.\rSecond paragraph\r";
  const std::string japanese = utf16le(u"拡張検索で見つかる文書です。\r");
  struct Case {
    const char* what;
    std::string bytes;
    Lines lines;
  } cases[] = {
      // Word 97 and later store 8-bit text in Windows-1252: curly quotes,
      // dashes and accented letters, never Shift_JIS lead bytes.
      {"8-bit Word 97 text",
       compoundDoc(latin),
       {platform::utf16ToCp932(u"He said “Morag” – it’s the café on the left."), "Second paragraph"}},
      {"UTF-16 text", compoundDoc(japanese), {sjis("拡張検索で見つかる文書です。")}},
      // Word 6.0/95 stores 8-bit text in the document's code page.
      {"8-bit Word 95 text",
       compoundDoc(sjis("日本語の文書") + " with enough ASCII text around it to keep the block an 8-bit one, as such "
                                          "blocks are in most Word 95 files written in Japan\r",
                   0x0065),
       {sjis("日本語の文書") + " with enough ASCII text around it to keep the block an 8-bit one, as such blocks are "
                               "in most Word 95 files written in Japan"}},
      // A workbook or a drawing saved as .doc holds no Word text.
      {"no WordDocument stream", compoundDoc(latin, 0x00C1, "Workbook"), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(splitLines(wordTextFromBytes(c.bytes)), c.lines) << c.what;
    EXPECT_EQ(readLines(c.bytes), c.lines) << c.what << " (from a file)";
  }
}

TEST(WordReader, RangesOfTheStreamAreBoundByIt) {
  // A range that runs past the end of the stream reads zeros there, not the
  // bytes of the streams behind it.
  const std::string word = "Kept words\r";
  std::string stream(0x400, '\0');
  putUint32(stream, 0, 0x00C1A5EC);
  putUint32(stream, 24, 0x400);
  putUint32(stream, 28, 0x400 + 4096);
  stream += word;
  stream.resize(5000, '\0');
  const std::string lying = test::cfbw::build({{"WordDocument", stream}, {"Data", std::string(8192, 'D')}}).bytes;
  EXPECT_EQ(splitLines(wordTextFromBytes(lying)), Lines{"Kept words"});
  // A damaged directory entry (a stream larger than the file) gives no text.
  test::cfbw::Built built = test::cfbw::build({{"WordDocument", stream}});
  test::cfbw::put32(built.bytes, built.entryOffset(built.entryIndex["WordDocument"]) + 120, 0x7FFFFFFF);
  EXPECT_EQ(wordTextFromBytes(built.bytes), "");
}

}  // namespace
}  // namespace zen::extract
