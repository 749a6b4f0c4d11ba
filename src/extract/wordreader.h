// The program's own reader for Word 97-2003 documents (".doc"), used while the
// document text control is not installed. It is a heuristic: it finds the
// WordDocument stream through the compound file's directory, takes the raw
// text range named in the stream's file information block and judges it
// block by block as 8-bit or UTF-16 text, without reading the document's
// piece table.
//
// Both functions depend only on the file's bytes and are safe to call from
// several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace zen::extract {

// The published signature of OLE compound files.
inline constexpr std::array<unsigned char, 8> kCompoundSignature = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// The file information block starts the WordDocument stream; fcMin and fcMac
// (32-bit little-endian) lie at its offsets 24 and 28 and count from that
// same base. When the directory cannot be read, the stream is taken to follow
// the compound file's 512-byte header.
inline constexpr std::uint64_t kWordBase = 512;
inline constexpr std::uint64_t kFcMinOffset = kWordBase + 24;
inline constexpr std::uint64_t kFcMacOffset = kWordBase + 28;
// The text range is judged in blocks of this many bytes.
inline constexpr std::size_t kWordBlock = 512;

// Whether the file starts with the compound-file signature. A file shorter
// than 8 bytes does not. Throws zen::Error naming the file when it cannot be
// opened.
bool hasCompoundSignature(const std::filesystem::path& file);
// The same for a document held in memory.
bool hasCompoundSignatureBytes(std::string_view fileBytes);

// The document's text as one string: 8-bit blocks with Word's paragraph, line,
// page and cell marks turned into CR LF (Windows-1252 text of Word 97 and
// later converted to Shift_JIS), UTF-16 blocks converted to Shift_JIS. A
// compound file without a WordDocument stream, or whose stream is damaged,
// gives an empty text.
// The caller splits it into lines (splitLines). A range that runs past the end
// of the file reads as zeros there; an fcMac below fcMin gives an empty text.
// Throws zen::Error naming the file when it cannot be opened or read.
std::string readWordText(const std::filesystem::path& file);
// The same for a document held in memory.
std::string wordTextFromBytes(std::string_view fileBytes);

}  // namespace zen::extract
