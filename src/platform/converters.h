// The one place that opens iconv converters. Every conversion of the program
// and of its components takes its converter from here: opened once per thread
// and pair of encodings and kept for the thread's later conversions, since
// opening one takes a lock shared by the whole process (and closing the last
// one of a kind unloads its module, which the next opening loads again).
// Readers convert string by string (a workbook's shared strings, a document's
// pieces), so with texts extracted on several threads at once, the threads
// mostly waited for each other there.
#pragma once

#include <iconv.h>

namespace zen::platform {

inline const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// A converter from `from` to `to` (iconv names) in its initial state, or
// kNoConverter when iconv lacks either encoding. It belongs to this thread
// and stays open; never close it. It stays valid until this thread asks for
// converters of 16 other pairs, so take it right before a conversion and do
// not hold it across another's.
iconv_t threadConverter(const char* to, const char* from);

}  // namespace zen::platform
