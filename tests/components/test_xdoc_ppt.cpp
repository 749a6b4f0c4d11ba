// PowerPoint 97-2003 presentations in the document text control: the
// LibreOffice files line by line, then presentations built record by record
// here (slide order, placeholders, notes, masters, edits) and damaged ones.
#include "cfb/cfb.h"
#include "fixtures/msoffice/cfbwriter.h"
#include "fixtures/msoffice/xdocrun.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <random>

namespace {

namespace fs = std::filesystem;
namespace w = zen::test::cfbw;
namespace x = zen::test::xdoc;
using Lines = std::vector<std::string>;

// Packs the 8-byte record header, then the body: the first 16 bits hold the instance shifted left
// by four, with 0xF in the low nibble for a container; then come the type and the 32-bit body
// length. For example, atom(0x0FA0, "ab") gives the bytes 00 00 A0 0F 02 00 00 00 'a' 'b'.
std::string record(std::uint16_t type, std::uint16_t instance, bool container, const std::string& body) {
  return w::le16(static_cast<std::uint32_t>((instance << 4) | (container ? 0xF : 0))) + w::le16(type) +
         w::le32(static_cast<std::uint32_t>(body.size())) + body;
}
std::string atom(std::uint16_t type, const std::string& body, std::uint16_t instance = 0) {
  return record(type, instance, false, body);
}
std::string box(std::uint16_t type, const std::string& body, std::uint16_t instance = 0) {
  return record(type, instance, true, body);
}
// Each UTF-16 unit is written little-endian into a 0x0FA0 atom; bytes() below puts 8-bit text in a
// 0x0FA8 atom instead.
std::string chars(std::u16string_view s) {
  std::string b;
  for (char16_t c : s) b += w::le16(c);
  return atom(0x0FA0, b);
}
std::string bytes(const std::string& s) { return atom(0x0FA8, s); }
std::string textHeader(std::uint32_t kind) { return atom(0x0F9F, w::le32(kind)); }
// The body is 20 bytes: the persist id first and the slide id fourth. Text atoms that follow this
// entry in a list belong to that slide, and outlineRef indexes count them.
std::string persistAtom(std::uint32_t persist, std::uint32_t slideId) {
  return atom(0x03F3, w::le32(persist) + w::le32(0) + w::le32(0) + w::le32(slideId) + w::le32(0));
}
// A shape whose text box holds `content` (text atoms or an outline reference).
std::string shape(const std::string& content) { return box(0xF004, box(0xF00D, content)); }
std::string outlineRef(std::uint32_t index) { return atom(0x0F9E, w::le32(index)); }
std::string drawing(const std::string& shapes) { return box(0x040C, box(0xF002, box(0xF003, shapes))); }
// The 24-byte slide atom carries notesId at byte 16; sampleDeck gives slide one 300, which matches
// the slide id of the notes list entry with persist 5.
std::string slide(std::uint32_t notesId, const std::string& shapes) {
  const std::string slideAtom = atom(0x03EF, std::string(16, '\0') + w::le32(notesId) + std::string(4, '\0'));
  return box(0x03EE, slideAtom + drawing(shapes));
}

// The stream is built by appending; add returns the offset where a record starts, and that offset
// is what persist directories store. lastEdit holds the offset of the newest edit atom, which each
// new edit links back to.
struct Deck {
  std::string stream;
  std::uint32_t lastEdit = 0;

  std::uint32_t add(const std::string& r) {
    const auto at = static_cast<std::uint32_t>(stream.size());
    stream += r;
    return at;
  }
  // Writes a persist directory for ids first.. and the edit that names it.
  std::uint32_t edit(std::uint32_t firstId, const std::vector<std::uint32_t>& offsets, std::uint32_t docId,
                     std::uint32_t editLength = 28) {
    // The directory header keeps firstId in its low 20 bits and the entry count above them, so
    // edit(1, five offsets) writes 0x00500001 and maps ids 1 to 5 to those offsets in order.
    std::string dir = w::le32(firstId | (static_cast<std::uint32_t>(offsets.size()) << 20));
    for (std::uint32_t o : offsets) dir += w::le32(o);
    const std::uint32_t dirAt = add(atom(0x1772, dir));
    std::string body = w::le32(0) + w::le16(0) + '\0' + '\x03' + w::le32(lastEdit) + w::le32(dirAt) + w::le32(docId) +
                       w::le32(10) + w::le16(1) + w::le16(0);
    body.resize(editLength, '\0');
    lastEdit = add(atom(0x0FF5, body));
    return lastEdit;
  }
  // edit is the offset of the newest edit atom; EncryptedPresentationsGiveAnEmptyText passes a
  // different token to get an empty text.
  static std::string currentUser(std::uint32_t edit, std::uint32_t token = 0xE391C05F) {
    return atom(0x0FF6, w::le32(20) + w::le32(token) + w::le32(edit) + w::le16(0) + w::le16(0x03F4) + '\x03' + '\0' +
                            w::le16(0));
  }
};

// Two slides (the second one's container written first), notes on the
// first, a master with text of its own.
Deck sampleDeck(std::uint32_t editLength = 28) {
  // The edit gives persist ids 1 to 5 to doc, master, slide one, slide two and the notes page.
  // Slide two's container is added before slide one's, so reading in slide-list order and reading
  // in stream order give different results.
  Deck d;
  const std::string slides =
      box(0x0FF0,
          persistAtom(3, 256) + textHeader(0) + chars(u"Slide one title") + textHeader(1) +
              bytes("Body one\x0Bsecond line\rthird") + persistAtom(4, 257) + textHeader(0) + chars(u"Slide two title"),
          0);
  // The master list is instance 1 and the notes list is instance 2; neither "master list text" nor
  // "master placeholder" may appear in the output.
  const std::string masters = box(0x0FF0, persistAtom(2, 0x80000000) + textHeader(0) + chars(u"master list text"), 1);
  const std::string notes = box(0x0FF0, persistAtom(5, 300), 2);
  const std::uint32_t doc = d.add(box(0x03E8, atom(0x03E9, std::string(40, '\0')) + masters + slides + notes));
  const std::uint32_t master = d.add(box(0x03F8, drawing(shape(chars(u"master placeholder")))));
  const std::uint32_t two = d.add(slide(0, shape(outlineRef(0)) + shape(chars(u"free text two"))));
  const std::uint32_t one =
      d.add(slide(300, shape(bytes("box before title")) + shape(outlineRef(0)) + shape(outlineRef(1))));
  const std::uint32_t notesPage = d.add(box(0x03F0, drawing(shape(chars(u"ノート一")))));
  d.edit(1, {doc, master, one, two, notesPage}, 1, editLength);
  return d;
}

// Slide one's free box comes first because shapes follow drawing order. The 0x0B and CR in the
// body bytes split it into three lines, and the notes line follows slide one.
const Lines kSampleLines = {"box before title", "Slide one title", "Body one",     "second line", "third",
                            "ノート一",         "Slide two title", "free text two"};

// SetUp stops each test when the control failed to load. Every extract rewrites the same t.ppt in
// a fresh temporary directory.
class Presentations : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(x::control().library.isLoaded()) << x::control().library.error(); }
  x::Result extract(const std::vector<w::Stream>& streams) {
    const fs::path file = dir_ / "t.ppt";
    zen::test::writeFile(file, w::build(streams).bytes);
    return x::run(file);
  }
  Lines linesOf(const std::vector<w::Stream>& streams) {
    const x::Result r = extract(streams);
    EXPECT_EQ(r.code, 0) << r.error;
    return x::lines(r.text);
  }
  zen::test::TempDir dir_;
};

TEST_F(Presentations, LibreOfficeFilesGiveTheirSlidesInOrder) {
  for (const char* name : {"ppt_ja", "ppt_en"}) {
    const x::Result r = x::run(x::fixtureDir() / (std::string(name) + ".ppt"));
    ASSERT_EQ(r.code, 0) << r.error;
    EXPECT_EQ(x::lines(r.text), x::expectedLines(std::string(name) + ".txt")) << name;
  }
}

TEST_F(Presentations, SlidesInOrderShapesInDrawingOrderNotesAfterTheirSlide) {
  const Deck d = sampleDeck();
  EXPECT_EQ(linesOf({{"PowerPoint Document", d.stream}, {"Current User", Deck::currentUser(d.lastEdit)}}),
            kSampleLines);
}

// The second edit maps only id 3, to the new slide; the first edit's directory still maps id 3 to
// the old one, and only "new" may come out.
TEST_F(Presentations, TheNewestEditOfASlideWins) {
  Deck d;
  // The first save: slide one says "old".
  const std::string list = box(0x0FF0, persistAtom(3, 256), 0);
  const std::uint32_t doc = d.add(box(0x03E8, list));
  const std::uint32_t oldSlide = d.add(slide(0, shape(chars(u"old"))));
  d.edit(1, {doc, 0, oldSlide}, 1);
  // A later incremental save appends the new slide and a directory for it only.
  const std::uint32_t newSlide = d.add(slide(0, shape(chars(u"new"))));
  d.edit(3, {newSlide}, 1);
  EXPECT_EQ(linesOf({{"PowerPoint Document", d.stream}, {"Current User", Deck::currentUser(d.lastEdit)}}),
            (Lines{"new"}));
}

// The first file is marked by the Current User token and the second by a 32-byte edit; both must
// succeed with no text.
TEST_F(Presentations, EncryptedPresentationsGiveAnEmptyText) {
  const Deck plain = sampleDeck();
  const Deck sealed = sampleDeck(32);  // the edit names an encryption session
  for (const auto& streams : std::vector<std::vector<w::Stream>>{
           {{"PowerPoint Document", plain.stream}, {"Current User", Deck::currentUser(plain.lastEdit, 0xF3D1C4DF)}},
           {{"PowerPoint Document", sealed.stream}, {"Current User", Deck::currentUser(sealed.lastEdit)}}}) {
    const x::Result r = extract(streams);
    EXPECT_EQ(r.code, 0) << r.error;
    EXPECT_TRUE(r.text.empty());
  }
}

// Without a usable edit chain every text is read in stream order, masters
// still left out.
TEST_F(Presentations, DamagedEditChainsFallBackToAllTextButMasters) {
  // With the Current User stream missing, pointing past the stream, or too short, the text follows
  // byte order: the list text, then slide two, slide one and the notes page.
  const Deck d = sampleDeck();
  const Lines streamOrder = {"Slide one title", "Body one",      "second line",      "third",
                             "Slide two title", "free text two", "box before title", "ノート一"};
  EXPECT_EQ(linesOf({{"PowerPoint Document", d.stream}}), streamOrder);
  EXPECT_EQ(linesOf({{"PowerPoint Document", d.stream}, {"Current User", Deck::currentUser(12345678)}}), streamOrder);
  EXPECT_EQ(linesOf({{"PowerPoint Document", d.stream}, {"Current User", "short"}}), streamOrder);
  // An edit that names itself as the previous one ends the chain, not the program.
  Deck loop = sampleDeck();
  // The previous-edit field sits at record offset + 8 (header) + 8 (body), so this makes the
  // newest edit point at itself; the full sample lines still come out.
  w::put32(loop.stream, loop.lastEdit + 8 + 8, loop.lastEdit);
  EXPECT_EQ(linesOf({{"PowerPoint Document", loop.stream}, {"Current User", Deck::currentUser(loop.lastEdit)}}),
            kSampleLines);
}

TEST_F(Presentations, DamagedRecordsGiveTheTextSoFar) {
  // A record that claims more than its container holds is cut to it.
  const std::string lying =
      box(0x03E8, chars(u"first") + w::le16(0) + w::le16(0x0FA0) + w::le32(0x7FFFFFFF) + w::le16('x') + w::le16('y'));
  // The header after "first" claims 0x7FFFFFFF bytes, but only the four bytes of "xy" remain
  // inside the container, so they are read as that record.
  EXPECT_EQ(linesOf({{"PowerPoint Document", lying}}), (Lines{"first", "xy"}));
  // Containers nested far deeper than any presentation: bounded, no text.
  std::string deep = chars(u"too deep");
  // Wraps the text in 5000 containers; the expected empty result shows that nesting depth is
  // bounded.
  for (int i = 0; i < 5000; ++i) deep = box(0x03E8, deep);
  EXPECT_TRUE(linesOf({{"PowerPoint Document", deep}}).empty());
  // NULs and other control characters inside a text atom do not end the text.
  EXPECT_EQ(linesOf({{"PowerPoint Document", chars(std::u16string(u"a\0b\x01"
                                                                  u"c",
                                                                  5)) +
                                                 chars(u"next")}}),
            (Lines{"abc", "next"}));
  // A slide named by many list entries is read once.
  Deck many;
  std::string list;
  // All 1000 entries name persist 3 under different slide ids, yet "once" appears a single time.
  for (int i = 0; i < 1000; ++i) list += persistAtom(3, 256 + i);
  const std::uint32_t doc = many.add(box(0x03E8, box(0x0FF0, list, 0)));
  const std::uint32_t once = many.add(slide(0, shape(chars(u"once"))));
  many.edit(1, {doc, 0, once}, 1);
  EXPECT_EQ(linesOf({{"PowerPoint Document", many.stream}, {"Current User", Deck::currentUser(many.lastEdit)}}),
            (Lines{"once"}));
  // Notes named by every slide follow the first of them only.
  Deck shared;
  std::string slideList;
  // 300 slides with persist ids 10 to 309 all name notes 300. The offsets vector starts at id 1,
  // so index 0 is the document, index 4 is id 5 (the notes page) and index 9 + i is slide id 10 +
  // i.
  for (std::uint32_t i = 0; i < 300; ++i) slideList += persistAtom(10 + i, 256 + i);
  const std::string notesList = persistAtom(5, 300) + textHeader(2) + chars(std::u16string(20000, u'n'));
  std::vector<std::uint32_t> offsets(310, 0);
  offsets[0] = shared.add(box(0x03E8, box(0x0FF0, slideList, 0) + box(0x0FF0, notesList, 2)));
  offsets[4] = shared.add(box(0x03F0, drawing("")));
  for (std::uint32_t i = 0; i < 300; ++i) offsets[9 + i] = shared.add(slide(300, ""));
  shared.edit(1, offsets, 1);
  const x::Result sharedNotes =
      extract({{"PowerPoint Document", shared.stream}, {"Current User", Deck::currentUser(shared.lastEdit)}});
  // The 20000-character notes text appears once, not 300 times.
  EXPECT_EQ(x::lines(sharedNotes.text), (Lines{std::string(20000, 'n')}));
  // No stream is named exactly "PowerPoint Document", and the result is success with no text
  // rather than an error.
  const x::Result none = extract({{"Current User", "x"}, {"PowerPoint Documents", "y"}});
  EXPECT_EQ(none.code, 0);
  EXPECT_TRUE(none.text.empty());
}

TEST_F(Presentations, RandomDamageNeverCrashes) {
  const cfb::CompoundFile real = cfb::CompoundFile::open(x::fixtureDir() / "ppt_ja.ppt");
  const std::string stream = real.read("PowerPoint Document");
  const std::string user = real.read("Current User");
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    std::string s = stream;
    // Overwrites six random bytes per round with a fixed seed of 5, so failures repeat. The size
    // check bounds the output at two UTF-16 units per input byte.
    for (int i = 0; i < 6; ++i) s[random() % s.size()] = static_cast<char>(random());
    const x::Result r = extract({{"PowerPoint Document", s}, {"Current User", user}});
    EXPECT_EQ(r.code, 0) << r.error;
    EXPECT_LE(r.text.size(), s.size() * 2);
  }
}

}  // namespace
