// Reuse of unchanged texts (opt-in): a document whose file facts are what they
// were when its cache file was last written is not extracted again; its cache
// text is read instead.
//
// The record of what each cache text came from is one small file in the cache
// folder (kRecordName). It is loaded at the start of a run, kept in memory,
// and written whole, atomically (a temporary file renamed over it), every few
// hundred new entries, every few seconds and at the end of a run. An entry is
// added only after its cache text has been written whole, and it holds the
// cache file's own facts as well, so:
// - a run killed mid-way leaves a record whose every entry describes a cache
//   text that was complete when the entry was made;
// - a cache text changed since (rewritten for another document, edited by
//   hand, cut short by a killed write, replaced by another file) no longer
//   matches its entry and the document is extracted again;
// - a record that is damaged, cut short, foreign or of another extractor
//   version is ignored whole.
// The document matches when its size, modification and change times (in
// nanoseconds), inode and device and the route that read it are the same. The
// change time catches a document replaced in place with its old size and
// modification time restored (cp -p, rsync -t). A document modified less than
// kSettleSeconds before it was read is not recorded: a second change within
// the file system's clock tick could keep its time stamps.
#pragma once

#include "extract/filetypes.h"
#include "extract/linetext.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace zen::extract {

// The facts of a file the record compares.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtimeNs = 0;
  std::int64_t ctimeNs = 0;
  std::uint64_t ino = 0;
  std::uint64_t dev = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the document a route is about to read, with the moment it was
// taken; nullopt when the file cannot be looked at.
struct DocumentStamp {
  FileStamp file;
  std::int64_t takenNs = 0;
};
std::optional<DocumentStamp> stampDocument(const std::filesystem::path& document);

class ReuseRecord {
 public:
  static constexpr const char* kRecordName = ".zenbrix-reuse";
  static constexpr std::int64_t kSettleSeconds = 2;
  // New entries that make the record be written before the run ends.
  static constexpr std::size_t kSaveEvery = 500;
  static constexpr std::chrono::seconds kSaveInterval{5};

  ReuseRecord() = default;
  ReuseRecord(const ReuseRecord&) = delete;
  ReuseRecord& operator=(const ReuseRecord&) = delete;

  // At the start of a run: with `enabled`, loads the record of `cacheFolder`
  // (an unreadable or damaged one gives an empty record); without, forgets
  // what it held and looks nothing up.
  void begin(bool enabled, const std::filesystem::path& cacheFolder);
  bool enabled() const { return enabled_.load(std::memory_order_acquire); }

  // The lines of the document's cache text when the document and the cache
  // file are still what the record says; nullopt otherwise (and when reuse is
  // off). The cache text is read under its shared lock. Safe on any thread.
  std::optional<LineText> reuse(const std::string& document, const FileStamp& stamp, Route route,
                                const std::filesystem::path& cacheFile);

  // After the cache file of `document` was written whole with `lines`: notes
  // it, unless the document was changed too recently or the cache file now
  // holds something else. May write the record (see kSaveEvery).
  void remember(const std::string& document, const DocumentStamp& stamp, Route route,
                const std::filesystem::path& cacheFile, const LineText& text);

  // Writes the record when it has new entries (the end of a run). Never throws.
  void save();

  std::size_t size() const;

 private:
  struct Entry {
    FileStamp document;
    Route route = Route::PlainText;
    std::string cacheName;  // the cache file's name in the cache folder
    FileStamp cache;
  };

  void syncWithClearing();  // under mutex_
  void saveLocked();        // under mutex_

  mutable std::mutex mutex_;
  std::atomic<bool> enabled_{false};
  std::filesystem::path folder_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t pending_ = 0;
  std::chrono::steady_clock::time_point lastSave_{};
  unsigned clearing_ = 0;
};

// "Delete all" of the cache: removes the record file of `cacheFolder`, and
// every ReuseRecord of this process forgets what it held.
void forgetReuseRecord(const std::filesystem::path& cacheFolder);

}  // namespace zen::extract
