// Ichitaro 8+ documents in the document text control: compound files built
// here with a "DocumentText" stream in the layout described in public (an
// "SsmgV.01" container of blocks, a "TextV.01" segment or a "QLSTV.01" piece
// list, big-endian UTF-16 with control records), compared line by line; a
// stream of another layout and files that lost their compound-file header;
// hostile containers.
#include "fixtures/msoffice/cfbwriter.h"
#include "fixtures/msoffice/xdocrun.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace w = zen::test::cfbw;
namespace x = zen::test::xdoc;
using Lines = std::vector<std::string>;

std::string be16(std::uint32_t v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
std::string be32(std::uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

std::string unitsBytes(std::u16string_view units) {
  std::string out;
  for (char16_t u : units) out += be16(u);
  return out;
}

// Units of the body text.
const std::u16string kParagraph(1, u'\x0A');
const std::u16string kRowEnd(1, u'\x0E');
// A record that starts a table cell (kind 0x30, thirteen units long).
const std::u16string kCell{0x1C, 0x30, 13, 0, 0, 10, 0xFF, 0, 0x0C, 13, 0, 0x30, 0x1F};
// An anchor record with no text of its own.
const std::u16string kAnchor{0x1C, 0, 14, 0, 0x30, 0xFFFF, 0x0507, 0x12, 0, 0, 14, 0, 0, 0x1F};
// A record with text of its own (a ruby reading, a note's label): left out.
std::u16string inlineRecord(std::u16string_view own) {
  return std::u16string{0x1C, 1, 7, 0, 0, 1, 0x1D} + std::u16string(own) + std::u16string{0x1E, 5, 0, 1, 0x1F};
}

// A "TextV.01" segment: the unit count, the units, then character formatting.
std::string textSegment(std::u16string_view units) {
  return "TextV.01" + be32(units.size()) + unitsBytes(units) + std::string(1, '\0') + be32(units.size());
}

struct Part {
  std::uint32_t id;
  std::string data;
};

// An "SsmgV.01" container: header, blocks, directory. `order` lays the
// blocks out in another order than the segments use them.
std::string container(const std::vector<Part>& parts, std::uint32_t blockSize = 256, unsigned shuffle = 0) {
  std::vector<std::string> blocks;
  std::vector<std::vector<std::uint32_t>> used;
  for (const Part& p : parts) {
    used.emplace_back();
    for (std::size_t at = 0; at < std::max<std::size_t>(p.data.size(), 1); at += blockSize) {
      std::string block = p.data.substr(at, blockSize);
      block.resize(blockSize, '\0');
      used.back().push_back(static_cast<std::uint32_t>(blocks.size()));
      blocks.push_back(block);
    }
  }
  std::vector<std::uint32_t> place(blocks.size());
  std::iota(place.begin(), place.end(), 0u);
  if (shuffle) std::shuffle(place.begin(), place.end(), std::mt19937(shuffle));
  std::vector<std::string> laid(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) laid[place[b]] = blocks[b];
  std::string out = "SsmgV.01" + be32(parts.size()) + be32(blockSize) + be32(blocks.size());
  for (const std::string& b : laid) out += b;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    out += be32(parts[k].id) + be32(0) + be32(parts[k].data.size()) + be32(used[k].size()) + be32(used[k].size());
    for (std::uint32_t b : used[k]) out += be32(place[b]);
  }
  return out + be32(0);
}

std::string jtd(const std::string& documentText, const std::string& boxText = {}) {
  std::vector<w::Stream> streams{{"Font", "FontV.01" + std::string(8, '\0')}, {"DocumentText", documentText}};
  if (!boxText.empty()) streams.push_back({"LayoutBoxText", boxText});
  return w::build(streams).bytes;
}

// A body with paragraphs, a table, records and a character outside the BMP.
const std::u16string kBody = u"申請書" + kParagraph + kAnchor + u"氏名　山田" + inlineRecord(u"やまだ") + u"太郎" +
                             kParagraph + kCell + u"住所" + kCell + u"東京都" + kParagraph + u"千代田区" + kRowEnd +
                             kCell + u"電話" + kCell + kParagraph + kRowEnd + u"𠮷野家\x01の\tメモ" + kParagraph +
                             u"Last line without its mark";
const Lines kBodyLines{"申請書", "氏名　山田太郎", "住所\t東京都 千代田区",
                       "電話\t", "𠮷野家の\tメモ", "Last line without its mark"};

class Ichitaro : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x::control().library.isLoaded()) << x::control().library.error(); }

  x::Result extract(const std::string& bytes, const std::string& name = "a.jtd") {
    // A fresh file each time: rewriting one file in place makes the file
    // system flush it, which is slow.
    const fs::path file = dir_ / (std::to_string(files_++) + "-" + name);
    zen::test::writeFile(file, bytes);
    return x::run(file);
  }
  Lines linesOf(const std::string& bytes, const std::string& name = "a.jtd") {
    const x::Result r = extract(bytes, name);
    EXPECT_EQ(r.code, 0) << r.error;
    return x::lines(r.text);
  }

  zen::test::TempDir dir_;
  int files_ = 0;
};

TEST_F(Ichitaro, ParagraphsRowsAndCellsRecordsLeftOut) {
  const std::string file = jtd(container({{0, textSegment(kBody)}}));
  for (const char* name : {"a.jtd", "a.jtt", "renamed.doc"}) EXPECT_EQ(linesOf(file, name), kBodyLines) << name;
}

TEST_F(Ichitaro, BlocksInAnyOrderAndBodiesSplitIntoPieces) {
  // Small blocks laid out shuffled.
  EXPECT_EQ(linesOf(jtd(container({{0, textSegment(kBody)}}, 16, 7))), kBodyLines);

  // A piece list: the body cut in three (one cut inside a record), each piece
  // in a segment of its own, the list naming them by id.
  const std::size_t cut1 = 20, cut2 = kBody.find(u'\x1C', 40) + 5;
  const std::u16string pieces[] = {kBody.substr(0, cut1), kBody.substr(cut1, cut2 - cut1), kBody.substr(cut2)};
  std::string list = "QLSTV.01" + be32(3);
  for (std::uint32_t k = 0; k < 3; ++k) list += be32(pieces[k].size()) + be32(10 + k);
  const std::vector<Part> parts{{0, list + be32(0)},
                                {12, unitsBytes(pieces[2]) + std::string(5, '\0')},
                                {10, unitsBytes(pieces[0])},
                                {11, unitsBytes(pieces[1])}};
  EXPECT_EQ(linesOf(jtd(container(parts, 32, 3))), kBodyLines);
}

TEST_F(Ichitaro, TextBoxesFollowTheBody) {
  const std::string boxes = container({{0, textSegment(u"受付印" + kParagraph + u"枠の中の文")}});
  EXPECT_EQ(linesOf(jtd(container({{0, textSegment(u"本文" + kParagraph)}}), boxes)),
            (Lines{"本文", "受付印", "枠の中の文"}));
}

TEST_F(Ichitaro, StreamsOfAnotherLayoutAreRecovered) {
  // No container: the body is found as UTF-16 text runs, either byte order.
  std::u16string text = u"見知らぬ形式の本文です。";
  std::string little;
  for (char16_t c : text) little += w::le16(c);
  const std::string noise("\x01\x00\x07\x00\xFF\xFF\x00\x00", 8);
  EXPECT_EQ(linesOf(jtd(noise + unitsBytes(text) + std::string(2, '\0') + noise)), Lines{"見知らぬ形式の本文です。"});
  EXPECT_EQ(linesOf(jtd("V2.00" + noise + little + std::string(2, '\0'))), Lines{"見知らぬ形式の本文です。"});
}

TEST_F(Ichitaro, FilesThatLostTheirCompoundHeaderAreScanned) {
  std::string file = jtd(container({{0, textSegment(kBody)}}, 64));
  std::fill(file.begin(), file.begin() + 8, '\0');
  EXPECT_EQ(linesOf(file, "lost.jtd"), kBodyLines);
  // Nothing of the layout left: UTF-16 recovery over the whole file.
  std::string bare(300, '\x05');
  bare += unitsBytes(u"壊れた一太郎ファイルの文章") + std::string(4, '\0');
  EXPECT_EQ(linesOf(bare, "bare.jtt"), Lines{"壊れた一太郎ファイルの文章"});
}

TEST_F(Ichitaro, HostileContainersEndInTextNeverACrash) {
  const std::string body = textSegment(u"正しい本文" + kParagraph);
  const std::string good = container({{0, body}}, 16);
  auto with32 = [&](std::size_t at, std::uint32_t v) { return good.substr(0, at) + be32(v) + good.substr(at + 4); };
  const std::size_t dir = good.size() - 4 - (20 + 4 * ((body.size() + 15) / 16));
  std::string bombList = "QLSTV.01" + be32(100000);
  for (int k = 0; k < 100000; ++k) bombList += be32(0xFFFFFFFF) + be32(1);
  const std::vector<std::pair<const char*, std::string>> cases{
      {"segment count", with32(8, 0xFFFFFFFF)},
      {"block size zero", with32(12, 0)},
      {"block size huge", with32(12, 0xFFFFFFF0)},
      {"block count past the end", with32(16, 0x10000000)},
      {"segment length lies", with32(dir + 8, 0xFFFFFFFF)},
      {"block list too long", with32(dir + 16, 0x40000000)},
      {"block number past the blocks", with32(dir + 20, 0xFFFF)},
      {"unit count lies", container({{0, "TextV.01" + be32(0x7FFFFFFF) + unitsBytes(u"短い")}})},
      {"one piece named a hundred thousand times",
       container({{0, bombList}, {1, unitsBytes(std::u16string(2000, u'あ'))}})},
      {"record length lies", container({{0, textSegment(u"前" + std::u16string{0x1C, 0x30, 0xFFFF} + u"後")}})},
      {"record without end",
       container({{0, textSegment(std::u16string{0x1C, 1, 7, 0, 0, 1, 0x1D} + std::u16string(9000, u'字'))}})},
      {"lone surrogates", container({{0, textSegment(std::u16string{0xD800, u'a', 0xDC00, u'b'})}})},
      {"odd size", good + "\x01"},
  };
  for (const auto& [what, stream] : cases) {
    const x::Result r = extract(jtd(stream));
    EXPECT_EQ(r.code, 0) << what << ": " << r.error;
    EXPECT_LT(r.text.size(), 100000u) << what;
    EXPECT_EQ(r.text.find(u'\0'), std::u16string::npos) << what;
  }

  std::mt19937 random(99);
  for (int round = 0; round < 150; ++round) {
    std::string bad = good;
    for (int k = 0; k < 3; ++k) bad[random() % bad.size()] = static_cast<char>(random());
    if (round % 3 == 0) bad.resize(random() % bad.size());
    const x::Result r = extract(jtd(bad));
    EXPECT_EQ(r.code, 0) << "round " << round << ": " << r.error;
  }
}

}  // namespace
