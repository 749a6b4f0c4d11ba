// Line lists, and the reader for plain text (".txt") and HTML (".htm") files.
//
// A line list is the extracted text of a document: Shift_JIS lines without
// line-break bytes, numbered from 0. Its joined form ends every line, the last
// one included, with CR LF.
#pragma once

#include "extract/linetext.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zen::extract {

// The first NUL byte ends the text. A line ends at CR, at LF or at the end of
// the text; after it one CR and then one LF are skipped, so CR LF, CR and LF
// each end one line while LF CR ends a line and then an empty one. An empty
// text gives no lines.
std::vector<std::string> splitLines(std::string_view text);

// Every line followed by CR LF; no lines give the empty string.
std::string joinLines(const std::vector<std::string>& lines);

// joinLines(splitLines(text)) without building the list.
std::string normalizeLineBreaks(std::string_view text);

// The number of lines splitLines(text) would give.
std::size_t countLines(std::string_view text);

// Removes every span from a "<" to the next ">", both brackets included. A "<"
// without a ">" after it starts an unfinished tag: it and the rest are dropped.
// Byte-wise, which is safe for Shift_JIS ("<" and ">" are never second bytes).
std::string stripTags(std::string_view text);

// What a text file may cost. A file past either bound raises an error instead
// of taking the memory of the whole machine.
struct TextLimits {
  std::uintmax_t maxBytes = std::uintmax_t{1} << 30;  // 1 GiB
  std::size_t maxLines = std::size_t{1} << 24;        // about 16.8 million
};

// open(2) for a path of any length: a path longer than the system takes
// (PATH_MAX, 4,096 bytes) is opened folder by folder from its start with
// openat. Returns the descriptor, or -1 with errno set.
int openLongPath(const std::string& path, int flags);

// Throws zen::Error naming the path when it names something other than a
// regular file (a pipe, a device, a socket, a folder): reading one could block
// forever or have effects of its own. A path that cannot be examined passes;
// the reader that opens it reports that.
void requireRegularFile(const std::filesystem::path& file);

// Shift_JIS text (a cache file's bytes) by the splitting rule, without a copy
// when it is in the joined form already. Throws zen::Error naming `file` past
// the line limit.
LineText linesOfText(std::string text, const std::filesystem::path& file, const TextLimits& limits = {});

// A file of Shift_JIS lines (a cache file) by the splitting rule.
LineText readLinesFile(const std::filesystem::path& file, const TextLimits& limits = {});

// The text of a ".txt" or ".htm" document as Shift_JIS lines. Text with a
// UTF-8 or UTF-16 byte-order mark, and valid UTF-8 with non-ASCII bytes, is
// converted from Unicode; any other text that the detector does not find to
// be Shift_JIS goes through the code-conversion component. For `ext` equal to
// ".htm" (exactly) the tags are stripped. Throws zen::Error naming the path
// when the file cannot be read or is past the limits.
LineText readTextDocument(const std::filesystem::path& file, std::string_view ext, const TextLimits& limits = {});

}  // namespace zen::extract
