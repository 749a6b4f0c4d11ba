// Windows code pages for the RTF component: which iconv encoding backs each,
// and conversions to and from UTF-16 that never fail (a byte sequence the
// source lacks, or a character the target lacks, becomes "?").
#pragma once

#include <string>
#include <string_view>

namespace rtfconv {

// The iconv name of a Windows code page ("CP932" for 932, "UTF-8" for 65001).
std::string codePageName(int codePage);

// Whether text can be converted from and to `codePage`.
bool codePageAvailable(int codePage);

// Double-byte code pages and their lead bytes.
bool isDoubleByte(int codePage);
bool isLeadByte(int codePage, unsigned char byte);

// The code page that an RTF font character set (\fcharsetN) implies; 0 when
// the character set names none (the document's code page applies then).
int charsetCodePage(int charset);

// Decodes byte runs of several code pages into UTF-16 with the converters
// this thread keeps open (platform/converters.h).
class Decoder {
 public:
  // Appends `bytes`, read in `codePage`, to `out`. In a code page that is not
  // available, ASCII stays and every other byte becomes "?".
  void decode(std::string_view bytes, int codePage, std::u16string& out);
};

// UTF-16 to `codePage`; false when the code page is not available.
bool encode(std::u16string_view text, int codePage, std::string& out);

}  // namespace rtfconv
