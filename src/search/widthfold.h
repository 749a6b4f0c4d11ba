// Width folding (HenkanJ): half-width letters, digits, katakana and the listed
// symbols of a Shift_JIS text become their full-width Shift_JIS characters;
// everything else stays. Full-width input never changes, so folding both the
// keyword and the text makes half-width and full-width forms find each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zen::search {

// The whole text folded. Pure; folding twice equals folding once.
std::string HenkanJ(std::string_view text);

// The folding a plain search applies to both sides: optionally lower-casing
// single-byte letters A-Z (never the second byte of a double-byte character),
// then optionally width folding. A text is folded unit by unit, where a unit is
// one character, or a half-width katakana together with the voicing mark it
// absorbs (ｶﾞ becomes one ガ), so a folded character always comes from whole
// characters of the original.
class Folder {
 public:
  Folder(bool lowerAscii, bool width);

  bool changesLength() const { return width_; }
  // Whether a voicing mark after this byte folds together with it.
  bool absorbsMark(unsigned char b) const;

  // Appends the folding of the units starting in text[from, until) to `out`
  // and returns where the next unit starts (until, or one byte beyond it when
  // the last unit is a double-byte character or a katakana with its mark).
  std::size_t fold(std::string_view text, std::size_t from, std::size_t until, std::string& out) const;

  // The same into a buffer of at least maxFolded(until - from) bytes, for
  // callers that reuse one buffer; `written` receives the folded length.
  std::size_t foldInto(std::string_view text, std::size_t from, std::size_t until, char* out,
                       std::size_t& written) const;
  static constexpr std::size_t maxFolded(std::size_t length) { return 2 * length + 4; }

  // A place in a text and in its folding, for mapping folded offsets back.
  struct Cursor {
    std::size_t original = 0;  // offset in the text
    std::size_t folded = 0;    // bytes of folding produced up to there
    bool inUnit = false;       // between ウ and ゛ of an ｳﾞ
  };
  Cursor cursorAt(std::size_t from) const { return Cursor{from, 0, false}; }

  // Moves the cursor over whole units until the folding reaches `folded`
  // bytes: it then stands at the first unit whose folding starts there or
  // later. ｳﾞ folds to two characters, ウ and ゛, each from its own byte, so
  // the cursor may stop between them.
  void advance(std::string_view text, Cursor& cursor, std::size_t folded) const;

  // The original offset where the folding of text[from..] reaches `folded`.
  // With `wholeUnits` it never lies between ｳ and its mark, so that folding
  // can start again there.
  std::size_t originalOffset(std::string_view text, std::size_t from, std::size_t folded,
                             bool wholeUnits = false) const;

  // Whether folding can make a difference for a search of this (already
  // folded) keyword: false when no character of it is a folding result, so a
  // plain comparison of the unfolded text finds exactly the same hits.
  bool affects(std::string_view foldedKeyword) const;

 private:
  // Per byte: 0 = copied as it is, 1 = lead byte of a double-byte character,
  // 2 = replaced by the full-width character in wide_, 3 = katakana that takes
  // a voicing mark, 4 = katakana that does not.
  std::uint8_t kind_[256];
  std::uint16_t wide_[256];
  std::uint8_t single_[256];  // what a copied single byte becomes (lower-cased or not)
  // One step of the fast loop for the kinds that need no look-ahead.
  struct Step {
    std::uint8_t in, out;  // bytes consumed and produced
    std::uint8_t out0, out1;
    std::uint8_t second;  // 1: the second output byte is the next input byte
  };
  Step step_[256];
  bool lower_;
  bool width_;
};

}  // namespace zen::search
