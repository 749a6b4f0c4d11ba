// The text cache: the cache folder (cacheDir()) holds the extracted
// text of every examined document, one file per document, as Shift_JIS lines
// each followed by CR LF. The search writes it; the preview, the editor
// command and the save commands read it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zen::extract {

// The user's cache folder (platform::userFolders(): "Tempfol" beside the
// program, or in the user's XDG cache folder), unless setCacheDir chose another.
std::filesystem::path cacheDir();
// The headless command's --cache: texts go to `dir` instead (empty: back to the usual folder).
void setCacheDir(const std::filesystem::path& dir);

// Creates the cache folder with any missing parents (the usual one with mode
// 0700, and never through a symbolic link). Throws zen::Error naming the folder
// ("<folder> に書き込めません (...)") when that fails.
void createCacheDir();

// The cache file name for a document: the folder path (ending in a separator)
// with "/", "\", ":" and "?" turned into "_", then the file name, then ".txt".
// The extension stays part of the name, so report.doc and report.pdf in one
// folder get different cache files. A name too long for the file system is
// shortened to its end, led by a hash of the whole name.
std::string CacheFileName(std::string_view folder, std::string_view fileName);

// cacheDir() / CacheFileName(folder, fileName).
std::filesystem::path cacheFilePath(std::string_view folder, std::string_view fileName);

// Replaces `file` with the lines, each followed by CR LF, no byte-order mark.
// The text goes to a temporary file in the same folder that is then renamed
// over `file`, so a failed or interrupted write never leaves a partial text
// behind. Throws zen::Error naming the file when the write fails.
void writeCacheFile(const std::filesystem::path& file, const std::vector<std::string>& lines);

// The lines of a cache file by the splitting rule. Throws zen::Error naming the
// file when it cannot be read.
std::vector<std::string> readCacheFile(const std::filesystem::path& file);

}  // namespace zen::extract
