// Character sets of the text formats (HTML, mail, web archives): labels as
// documents write them, detection of unlabelled Japanese text, and decoding
// to UTF-16 that never fails (what cannot be decoded becomes U+FFFD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace xdoc::text {

// Documents larger than this are refused rather than read into memory.
inline constexpr std::uintmax_t kMaxDocumentBytes = std::uintmax_t{512} << 20;

// The whole file; throws xdoc::Error when it cannot be read or is too large.
std::string readWhole(const std::filesystem::path& path);

// The decoder's name for a charset label ("Shift_JIS" -> "CP932",
// "x-euc-jp" -> "EUC-JP", "iso-2022-jp" -> "ISO-2022-JP", "utf-8" -> "UTF-8",
// any other label iconv knows -> its name); empty when the label is unknown.
// Every Shift_JIS label reads as CP932, so NEC and IBM extension characters
// survive.
std::string charsetFor(std::string_view label);

// The charset of unlabelled text: a byte-order mark, UTF-16 by its zero
// bytes, ISO-2022-JP by its escape sequences, UTF-8 (also plain ASCII) when it
// is valid UTF-8, otherwise CP932 or EUC-JP, whichever reads the bytes better.
std::string detect(std::string_view bytes);

// `bytes` as UTF-16. `charset` is a name from charsetFor() or detect(); an
// empty one means "detect". A byte-order mark that agrees is dropped.
// ISO-2022-JP goes through the one decoder (platform::decodeIso2022Jp).
std::u16string decode(std::string_view bytes, std::string_view charset);

// Removes NUL characters: the program ends a text at its first NUL.
void dropNul(std::u16string& text);

// ASCII lower case.
std::string lower(std::string_view s);

}  // namespace xdoc::text
