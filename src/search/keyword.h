// The keyword as the documents' Shift_JIS. A character that Shift_JIS (code
// page 932) cannot hold must not turn into "?" on the way: a plain search
// would then look for "?", and an expression such as "ア?" would match every
// line. The keyword is converted strictly and refused with the first
// character that cannot be represented.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zen::search {

// The first part of a keyword that has no Shift_JIS form.
struct KeywordProblem {
  std::size_t offset = 0;  // where it starts: a byte offset in UTF-8, a UTF-16 index in a QString
  std::string character;   // the character as UTF-8; empty when the input is not valid
  char32_t codePoint = 0;  // the character's code point (0 when the input is not valid)
  std::string bytes;       // the input bytes that could not be read (invalid UTF-8 only)

  // "U+1F600 😀", "the bytes 0xE3 0x81 (not UTF-8)", "a lone surrogate U+D83D".
  std::string describe() const;
};

struct KeywordConversion {
  std::string sjis;                       // the keyword in Shift_JIS, when it has no problem
  std::optional<KeywordProblem> problem;  // the first character that cannot be represented
  bool ok() const { return !problem; }
};

// Strict conversions: the result holds either the whole keyword in Shift_JIS
// or the first character that has no form there. Invalid UTF-8 (a stray
// continuation byte, a lone lead byte, an overlong form, a surrogate) and
// lone UTF-16 surrogates count as characters without a form.
KeywordConversion keywordToSjis(std::string_view utf8);
KeywordConversion keywordToSjis(const QString& keyword);

// The window's message for a refused keyword.
QString keywordRefusal(const KeywordProblem& problem);

}  // namespace zen::search
