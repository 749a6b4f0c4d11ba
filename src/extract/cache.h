// The text cache: the cache folder (cacheDir()) holds the extracted
// text of every examined document, one file per document, as Shift_JIS lines
// each followed by CR LF. The search writes it; the preview, the editor
// command and the save commands read it.
#pragma once

#include "extract/linetext.h"
#include "platform/errors.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zen::extract {

// The cache folder or a cache file in it could not be written. Unlike a
// document that cannot be read, this ends the search run with its message: the
// text the preview and the other commands read would be missing, and every
// later file would most likely fail the same way (a full disk, a folder
// without write permission).
class CacheWriteError : public Error {
 public:
  using Error::Error;
};

// The user's cache folder (platform::userFolders(): "Tempfol" beside the
// program, or in the user's XDG cache folder), unless setCacheDir chose another.
std::filesystem::path cacheDir();
// The headless command's --cache: texts go to `dir` instead (empty: back to the usual folder).
void setCacheDir(const std::filesystem::path& dir);

// Creates the cache folder with any missing parents (the usual one with mode
// 0700, and never through a symbolic link). Throws CacheWriteError naming the
// folder when that fails.
void createCacheDir();

// The cache file name for a document: the folder path (ending in a separator)
// with "/", "\", ":" and "?" turned into "_", then the file name, then ".txt".
// The extension stays part of the name, so report.doc and report.pdf in one
// folder get different cache files. A name too long for the file system is
// shortened to its end, led by a hash of the whole name.
std::string CacheFileName(std::string_view folder, std::string_view fileName);

// cacheDir() / CacheFileName(folder, fileName).
std::filesystem::path cacheFilePath(std::string_view folder, std::string_view fileName);

// Replaces the text of `file` with the text's lines, each followed by CR LF
// (its joined form, in one write), no
// byte-order mark. The file is rewritten in place, never replaced by a rename
// (on ext4 a rename over an older file flushes it inside the call): it is
// opened without following a symbolic link (created if missing; a file with
// further hard links is first taken off this name), locked
// exclusively (flock), written from its start, and cut to the new length.
// Readers that go through CacheFileLock or readCacheText wait for the lock, so
// they never see a half-written text. A write that fails part-way empties and
// removes the file, so no mixture of old and new text is left that looks
// whole. Throws CacheWriteError naming the file when the write fails.
void writeCacheFile(const std::filesystem::path& file, const LineText& text);

// The same for a text already joined (every line followed by CR LF).
void writeCacheText(const std::filesystem::path& file, std::string_view text);

// A shared lock on a cache file for as long as it lives: a writer of the
// file waits meanwhile. Opens the file without following a symbolic link; when
// it cannot be opened there is nothing to guard (fd() is -1). Held only around
// reading: the writer is the search, which must not wait for the user.
class CacheFileLock {
 public:
  explicit CacheFileLock(const std::filesystem::path& file);
  ~CacheFileLock();
  CacheFileLock(const CacheFileLock&) = delete;
  CacheFileLock& operator=(const CacheFileLock&) = delete;
  int fd() const { return fd_; }
  // errno of the open or the lock that failed, 0 when fd() is valid.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// The bytes of a cache file, read under its shared lock. Throws zen::Error
// naming the file when it cannot be read, is no regular file or is larger than
// the text reader's limit.
std::string readCacheText(const std::filesystem::path& file);

// The lines of a cache file by the splitting rule, read under its shared lock.
// Throws zen::Error naming the file when it cannot be read.
LineText readCacheFile(const std::filesystem::path& file);

}  // namespace zen::extract
