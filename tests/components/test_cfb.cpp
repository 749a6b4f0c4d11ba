// The compound-file reader and the summary property set: streams by path,
// real files written by LibreOffice, and files damaged in every structure
// the reader follows.
#include "cfb/cfb.h"
#include "cfb/summary.h"

#include "fixtures/msoffice/cfbwriter.h"
#include "fixtures/msoffice/xdocrun.h"
#include "platform/encoding.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

namespace w = zen::test::cfbw;
using cfb::CompoundFile;
using zen::test::sjis;

std::string pattern(std::size_t n, char seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(seed + i * 7 % 251);
  return s;
}

TEST(CompoundFile, ReadsMiniAndRegularStreamsByPath) {
  const std::string small = pattern(100, 'a');
  const std::string big = pattern(5000, 'b');
  const std::string exact = pattern(4096, 'c');  // the cut-off itself lives in regular sectors
  const auto built = w::build({{"Small", small}, {"Big", big}, {"Store/Inner", exact}, {"Empty", ""}});
  const CompoundFile f = CompoundFile::fromBytes(built.bytes);
  EXPECT_EQ(f.read("Small"), small);
  EXPECT_EQ(f.read("big"), big);  // names match without regard to case
  EXPECT_EQ(f.read("STORE/inner"), exact);
  EXPECT_EQ(f.read("Empty"), "");
  EXPECT_TRUE(f.hasStream("Store/Inner"));
  EXPECT_FALSE(f.hasStream("Store"));  // a storage is no stream
  EXPECT_FALSE(f.hasStream("Inner"));
  EXPECT_EQ(f.find("Missing"), CompoundFile::kNone);
  EXPECT_THROW(f.read("Missing"), cfb::Error);
  EXPECT_EQ(f.findAnywhere(u"inner"), f.find("Store/Inner"));
  // The root's children in directory order.
  std::vector<std::u16string> names;
  for (std::size_t c : f.entry(CompoundFile::kRoot).children) names.push_back(f.entry(c).name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Small", u"Big", u"Store", u"Empty"}));
}

TEST(CompoundFile, ReadsFilesWrittenByLibreOffice) {
  const auto dir = zen::test::xdoc::fixtureDir();
  const CompoundFile doc = CompoundFile::open(dir / "doc_ja.doc");
  EXPECT_TRUE(doc.hasStream("WordDocument"));
  EXPECT_TRUE(doc.hasStream("1Table"));
  const std::string word = doc.read("WordDocument");
  ASSERT_GE(word.size(), 2u);
  EXPECT_EQ(word.substr(0, 2), std::string("\xEC\xA5", 2));  // the Word signature
  const CompoundFile ppt = CompoundFile::open(dir / "ppt_ja.ppt");
  EXPECT_TRUE(ppt.hasStream("PowerPoint Document"));
  EXPECT_TRUE(ppt.hasStream("Current User"));
  EXPECT_THROW(CompoundFile::open(dir / "doc_ja.txt"), cfb::Error);
  EXPECT_THROW(CompoundFile::open(dir / "no such file.doc"), cfb::Error);
}

// One damage per row, made on a sound file; each must end in cfb::Error,
// either when the file is opened or when the stream is read.
TEST(CompoundFile, DamagedStructuresEndInAnError) {
  const std::string big = pattern(9 * 512 + 100, 'x');  // regular sectors
  const std::string small = pattern(200, 'y');
  const auto built = w::build({{"Big", big}, {"Small", small}});
  const std::uint32_t first = built.start.at("Big");
  const std::uint32_t bigIndex = built.entryIndex.at("Big");
  const std::uint32_t smallIndex = built.entryIndex.at("Small");
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    const char* stream;
  };
  const std::vector<Case> cases = {
      {"loop in a chain", [&](std::string& b) { w::put32(b, built.fatEntryOffset(first + 2), first); }, "Big"},
      {"chain into itself", [&](std::string& b) { w::put32(b, built.fatEntryOffset(first), first); }, "Big"},
      {"index past the end", [&](std::string& b) { w::put32(b, built.fatEntryOffset(first + 1), 0x00FFFFFF); }, "Big"},
      {"chain ends early", [&](std::string& b) { w::put32(b, built.fatEntryOffset(first + 1), w::kEnd); }, "Big"},
      {"size larger than the file", [&](std::string& b) { w::put32(b, built.entryOffset(bigIndex) + 120, 0x7FFFFFFF); },
       "Big"},
      {"start past the end", [&](std::string& b) { w::put32(b, built.entryOffset(bigIndex) + 116, 999999); }, "Big"},
      {"mini chain loop",
       [&](std::string& b) {
         const std::size_t miniFat = w::Built::sectorOffset(built.firstMiniFatSector);
         w::put32(b, miniFat + 4 * built.start.at("Small"), built.start.at("Small"));
       },
       "Small"},
      {"mini size past the mini stream",
       [&](std::string& b) { w::put32(b, built.entryOffset(smallIndex) + 120, 4000); }, "Small"},
      {"directory cycle: a child that is the root",
       [&](std::string& b) { w::put32(b, built.entryOffset(bigIndex) + 72, 0); }, "Big"},
      {"directory cycle: siblings", [&](std::string& b) { w::put32(b, built.entryOffset(smallIndex) + 68, bigIndex); },
       "Big"},
      {"directory index past the end", [&](std::string& b) { w::put32(b, built.entryOffset(bigIndex) + 68, 5000); },
       "Big"},
      {"directory chain loop",
       [&](std::string& b) { w::put32(b, built.fatEntryOffset(built.firstDirSector), built.firstDirSector); }, "Big"},
      {"FAT sector past the end", [&](std::string& b) { w::put32(b, 76, 0x0FFFFFFF); }, "Big"},
      {"DIFAT loop",
       [&](std::string& b) {
         // A full header list, then a DIFAT sector whose next sector is itself.
         for (int i = 0; i < 109; ++i) w::put32(b, 76 + 4 * i, 0);
         w::put32(b, 68, first);
         for (int i = 0; i < 127; ++i) w::put32(b, w::Built::sectorOffset(first) + 4 * i, 0);
         w::put32(b, w::Built::sectorOffset(first) + 508, first);
       },
       "Big"},
      {"impossible sector size", [&](std::string& b) { w::put16(b, 30, 40); }, "Big"},
      {"truncated file", [&](std::string& b) { b.resize(b.size() - 2 * 512); }, "Big"},
      {"no signature", [&](std::string& b) { b[0] = 'X'; }, "Big"},
      {"header only", [&](std::string& b) { b.resize(300); }, "Big"},
  };
  for (const Case& c : cases) {
    std::string bytes = built.bytes;
    c.damage(bytes);
    EXPECT_THROW(
        {
          const CompoundFile f = CompoundFile::fromBytes(bytes);
          f.read(c.stream);
        },
        cfb::Error)
        << c.what;
  }
}

// Random damage to the header, FAT and directory of a real document: the
// reader answers with streams or cfb::Error, and nothing else.
TEST(CompoundFile, RandomDamageNeverCrashes) {
  const std::string original = zen::test::readFile(zen::test::xdoc::fixtureDir() / "doc_ja.doc");
  std::mt19937 random(1234);
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = original;
    const int flips = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < flips; ++i) {
      // Most damage where the structures are: header, FAT and directory.
      const std::size_t span = random() % 4 == 0 ? bytes.size() : std::min<std::size_t>(bytes.size(), 3072);
      bytes[random() % span] = static_cast<char>(random());
    }
    try {
      const CompoundFile f = CompoundFile::fromBytes(bytes);
      ++opened;
      for (std::size_t i = 0; i < f.entries().size(); ++i)
        if (f.entry(i).type == cfb::EntryType::Stream) {
          try {
            const std::string s = f.read(i);
            EXPECT_LE(s.size(), bytes.size());
          } catch (const cfb::Error&) {
          }
        }
    } catch (const cfb::Error&) {
    }
  }
  EXPECT_GT(opened, 0);  // the damage is not so coarse that every file is refused
}

// A property set stream with one summary section of the given properties
// (id, type, value bytes), code page first.
std::string propertySet(const std::vector<std::tuple<std::uint32_t, std::uint16_t, std::string>>& props) {
  std::string values;
  std::string index;
  const std::size_t head = 8 + 8 * props.size();
  for (const auto& [id, type, value] : props) {
    index += w::le32(id) + w::le32(static_cast<std::uint32_t>(head + values.size()));
    std::string v = w::le16(type) + w::le16(0) + value;
    v.resize((v.size() + 3) / 4 * 4, '\0');
    values += v;
  }
  const std::string section = w::le32(static_cast<std::uint32_t>(head + values.size())) +
                              w::le32(static_cast<std::uint32_t>(props.size())) + index + values;
  std::string stream = w::le16(0xFFFE) + w::le16(0) + w::le32(0x00020006) + std::string(16, '\0') + w::le32(1);
  stream += std::string(cfb::kSummaryFormatId) + w::le32(48);
  return stream + section;
}

std::string lpstr(const std::string& bytes) {
  return w::le32(static_cast<std::uint32_t>(bytes.size() + 1)) + bytes + '\0';
}

TEST(SummaryInformation, ReadsStringsInTheSetsCodePageCountsAndTimes) {
  const std::string title = sjis("検索テスト");
  const std::string s = propertySet({
      {1, cfb::kVtI2, w::le16(932)},
      {2, cfb::kVtLpstr, lpstr(title)},
      {4, cfb::kVtLpstr, lpstr(sjis("山田"))},
      {8, cfb::kVtLpstr, lpstr("")},
      {10, cfb::kVtFiletime, w::le32(600000000) + w::le32(0)},  // one minute
      {12, cfb::kVtFiletime, w::le32(0x89ABCDEF) + w::le32(0x01D00000)},
      {14, cfb::kVtI4, w::le32(3)},
      {16, cfb::kVtI4, w::le32(0xFFFFFFFF)},
      {18, cfb::kVtLpstr, lpstr("Zen Writer")},
      {19, cfb::kVtI4, w::le32(2)},
      {40, cfb::kVtI4, w::le32(7)},  // an id the record does not keep
  });
  const cfb::SummaryInformation info = cfb::parseSummaryInformation(s);
  EXPECT_EQ(info.codePage, 932);
  EXPECT_EQ(info.title, title);
  EXPECT_EQ(info.author, sjis("山田"));
  EXPECT_EQ(info.lastAuthor, "");
  EXPECT_TRUE(info.byId[8].present);
  EXPECT_FALSE(info.byId[3].present);
  EXPECT_EQ(info.byId[2].type, cfb::kVtLpstr);
  EXPECT_EQ(info.editTime, 600000000u);
  EXPECT_EQ(info.created, 0x01D0000089ABCDEFull);
  EXPECT_EQ(info.lastPrinted, 0u);
  EXPECT_EQ(info.pageCount, 3);
  EXPECT_EQ(info.charCount, -1);
  EXPECT_EQ(info.appName, "Zen Writer");
  EXPECT_EQ(info.security, 2);
}

TEST(SummaryInformation, ConvertsOtherCodePagesAndWideStrings) {
  // Code page 1200: even the 8-bit string type holds UTF-16.
  std::string wide;
  for (char16_t c : std::u16string(u"文書")) wide += w::le16(c);
  const std::string s1200 = propertySet(
      {{1, cfb::kVtI2, w::le16(1200)},
       {2, cfb::kVtLpstr, w::le32(static_cast<std::uint32_t>(wide.size() + 2)) + wide + std::string(2, '\0')}});
  EXPECT_EQ(cfb::parseSummaryInformation(s1200).title, sjis("文書"));
  const std::string s1252 = propertySet({{1, cfb::kVtI2, w::le16(1252)}, {3, cfb::kVtLpstr, lpstr("caf\xE9")}});
  EXPECT_EQ(cfb::parseSummaryInformation(s1252).subject, "caf?");  // CP932 has no é
  const std::string sw = propertySet({{4, cfb::kVtLpwstr, w::le32(3) + wide + std::string(2, '\0')}});
  EXPECT_EQ(cfb::parseSummaryInformation(sw).author, sjis("文書"));
}

TEST(SummaryInformation, DamagedSetsKeepWhatLiesInside) {
  std::string s = propertySet({{1, cfb::kVtI2, w::le16(932)},
                               {2, cfb::kVtLpstr, lpstr("Title")},
                               {4, cfb::kVtLpstr, w::le32(0x7FFFFFF0) + "abc"}});  // a length that lies
  cfb::SummaryInformation info = cfb::parseSummaryInformation(s);
  EXPECT_EQ(info.title, "Title");
  EXPECT_FALSE(info.byId[4].present);
  // A property count far beyond the section.
  w::put32(s, 48 + 4, 0x10000000);
  info = cfb::parseSummaryInformation(s);
  EXPECT_EQ(info.title, "Title");
  EXPECT_THROW(cfb::parseSummaryInformation("not a property set at all......"), cfb::Error);
  std::string otherSet = s;
  otherSet[28] ^= 0x55;  // a set of another format id only
  EXPECT_THROW(cfb::parseSummaryInformation(otherSet), cfb::Error);
  std::string farSection = s;
  w::put32(farSection, 44, 0x7FFFFFFF);
  EXPECT_THROW(cfb::parseSummaryInformation(farSection), cfb::Error);
}

TEST(SummaryInformation, ManyEntriesForOneLongStringAreReadOnce) {
  // 20,000 index entries (ids 2 to 9 over and over) all pointing at one
  // 64 KB string: read entry by entry that was over a gigabyte of conversions.
  const std::string title(64 * 1024, 'T');
  std::string s = propertySet({{1, cfb::kVtI2, w::le16(932)}, {2, cfb::kVtLpstr, lpstr(title)}});
  // The section starts at 48 with its size, count and two index entries; its
  // values (the code page in 8 bytes, then the string) follow.
  const std::string values = s.substr(48 + 8 + 2 * 8);
  const std::uint32_t entries = 20000;
  const std::uint32_t head = 8 + 8 * entries;
  std::string section = w::le32(0) + w::le32(entries) + w::le32(1) + w::le32(head);
  for (std::uint32_t i = 1; i < entries; ++i) section += w::le32(2 + (i - 1) % 8) + w::le32(head + 8);
  section += values;
  w::put32(section, 0, static_cast<std::uint32_t>(section.size()));
  s = s.substr(0, 48) + section;
  const cfb::SummaryInformation info = cfb::parseSummaryInformation(s);
  EXPECT_EQ(info.title, title);
  EXPECT_EQ(info.revNumber, title);  // id 9 points at it too
  EXPECT_EQ(info.codePage, 932);
}

TEST(SummaryInformation, ReadsTheSetOfADocumentAndTellsWhyNot) {
  zen::test::TempDir dir;
  const auto fixtures = zen::test::xdoc::fixtureDir();
  cfb::SummaryInformation info;
  ASSERT_EQ(cfb::readSummaryInformation(fixtures / "doc_ja.doc", info), cfb::SummaryStatus::Ok);
  EXPECT_EQ(zen::platform::cp932ToUtf8(info.title), "検索テスト文書");
  EXPECT_EQ(zen::platform::cp932ToUtf8(info.subject), "見出し");
  EXPECT_EQ(zen::platform::cp932ToUtf8(info.author), "山田太郎");
  EXPECT_EQ(zen::platform::cp932ToUtf8(info.keywords), "全文検索");
  // The presentation's set carries a large thumbnail among its properties.
  cfb::SummaryInformation ppt;
  EXPECT_EQ(cfb::readSummaryInformation(fixtures / "ppt_ja.ppt", ppt), cfb::SummaryStatus::Ok);

  cfb::SummaryInformation untouched;
  untouched.title = "kept";
  EXPECT_EQ(cfb::readSummaryInformation(dir / "missing.doc", untouched), cfb::SummaryStatus::FileNotFound);
  zen::test::writeFile(dir / "plain.doc", "just some text, not a compound file");
  EXPECT_EQ(cfb::readSummaryInformation(dir / "plain.doc", untouched), cfb::SummaryStatus::NotCompoundFile);
  zen::test::writeFile(dir / "bare.doc", w::build({{"WordDocument", "x"}}).bytes);
  EXPECT_EQ(cfb::readSummaryInformation(dir / "bare.doc", untouched), cfb::SummaryStatus::NoPropertySet);
  zen::test::writeFile(dir / "broken.doc", w::build({{"\005SummaryInformation", "garbage"}}).bytes);
  EXPECT_EQ(cfb::readSummaryInformation(dir / "broken.doc", untouched), cfb::SummaryStatus::NoPropertySet);
  EXPECT_EQ(cfb::readSummaryInformation(dir.path(), untouched), cfb::SummaryStatus::Unreadable);
  EXPECT_EQ(untouched.title, "kept");
}

}  // namespace
