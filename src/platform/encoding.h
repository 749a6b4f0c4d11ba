// Conversions between the program's Shift_JIS text (Windows code page 932),
// UTF-16 and UTF-8. All of them go through here (and their converters through
// platform/converters.h).
//
// Conversions never throw and never truncate: a character the target lacks, or
// an input byte sequence that is not valid in the source encoding, becomes "?"
// (as the Windows conversion functions do), and the rest is converted.
#pragma once

#include <string>
#include <string_view>

class QString;

namespace zen::platform {

std::string utf8ToCp932(std::string_view utf8);
std::string cp932ToUtf8(std::string_view sjis);
std::u16string cp932ToUtf16(std::string_view sjis);
std::string utf16ToCp932(std::u16string_view utf16);
std::string utf16ToUtf8(std::u16string_view utf16);
std::u16string utf8ToUtf16(std::string_view utf8);

// Generic form for other encodings (iconv names such as "EUC-JP").
// Invalid or unmappable input becomes "?" as above.
std::string convert(std::string_view bytes, const char* from, const char* to);

// Appends `bytes`, read in the iconv encoding `from`, to `out` as UTF-16; a
// byte sequence the source rejects gives `replacement` and decoding goes on
// one byte further. False, with nothing appended, when iconv lacks `from`.
bool decodeToUtf16(std::string_view bytes, const char* from, std::u16string& out, char16_t replacement = 0xFFFD);

// The one ISO-2022-JP decoder: JIS X 0208 with the NEC and IBM rows as Windows
// writes them, half-width katakana (ESC ( I and SO/SI), JIS X 0212, JIS X 0213,
// and stray 8-bit Shift_JIS read as CP932. A character that cannot be decoded
// becomes `replacement`; unknown escape sequences are dropped.
std::u16string decodeIso2022Jp(std::string_view bytes, char16_t replacement = 0xFFFD);

// The widget boundary: Shift_JIS bytes <-> QString.
QString fromSjis(std::string_view sjis);
std::string toSjis(const QString& text);

// Shift_JIS lead byte test (0x81-0x9F, 0xE0-0xFC).
constexpr bool isSjisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace zen::platform
