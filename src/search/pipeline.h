// The per-file search pipeline: for one file the walk accepted, get its text by
// its route, keep it in the cache, find the keyword line by line and hand one
// result row per hit to a sink. The window and the headless command are two
// sinks over this one pipeline.
//
// With prefetch, worker threads extract the next files of the walk while the
// pipeline handles the current one (search/prefetch.h), write their cache
// files where the route allows it, and scan them with the scan request of the
// last file handled (search/preparedscan.h). The rows are made in handleFile,
// at the file's moment, in the walk's order, from the hits a worker found when
// the keyword, the mode and the options are still the same, and from a scan
// there otherwise.
#pragma once

#include "extract/reuse.h"
#include "platform/filetime.h"
#include "search/findfile.h"
#include "search/matcher.h"
#include "search/prefetch.h"
#include "search/resultrow.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zen::extract {
class DocumentControl;
}

namespace zen::search {

// What the pipeline reads at the moment it handles a file.
struct FileSettings {
  std::string keyword;  // Shift_JIS; empty lists the file without a keyword
  MatchMode mode = MatchMode::Plain;
  bool Casesense = true;
  bool Zenhansense = true;
  bool Histfirstonly = false;
  bool showTail = false;  // "終端表示": the listing excerpt is the end of the text
};

// The scan of one file's lines with these settings.
ScanRequest scanRequest(const FileSettings& settings);

// A file whose text could not be read; the run goes on without it.
struct ReadFailure {
  std::string path;
  std::string reason;
};

class SearchPipeline {
 public:
  struct Hooks {
    std::function<FileSettings()> settings;
    // Lets the window breathe between the slow steps, and every few
    // milliseconds while a file's lines are scanned; may be empty.
    std::function<void()> pump;
    // Whether the user asked to stop, looked at during the scan of a file so
    // that a file of very many hits ends early (its rows so far stay); may be
    // empty.
    std::function<bool()> stopRequested;
    // A row for the active list. `hit` is false for a file listed without a
    // keyword (no icon, no caption update).
    std::function<void(ResultRow row, const std::string& fullPath, bool hit)> addRow;
    const extract::DocumentControl* control = nullptr;
  };

  // Without `prefetch` every file is extracted in handleFile itself.
  explicit SearchPipeline(Hooks hooks, std::optional<PrefetchLimits> prefetch = std::nullopt);
  // Waits for the files in extraction, no more.
  ~SearchPipeline();
  SearchPipeline(const SearchPipeline&) = delete;
  SearchPipeline& operator=(const SearchPipeline&) = delete;

  // At the start of a run: the hit counter goes to 0, the failures are
  // forgotten, and what an earlier run prefetched is discarded.
  void startRun();

  // Before a walk: lists `folders` (in this order) with the masks, subfolder
  // switch and date filter of `walk`, and extracts the files it finds ahead of
  // the walk. Does nothing without prefetch.
  void walkAhead(const TFindFile& walk, std::vector<std::string> folders);
  // On a stop, a close or a new search, and after the walk: discards what was
  // prefetched and stops listing; the rest of the run extracts in handleFile.
  // Never waits.
  void cancelPrefetch();
  // See Prefetcher::setListerHooks; does nothing without prefetch.
  void setListerHooks(Prefetcher::ListerHooks hooks);
  Prefetcher::Stats prefetchStats() const;

  // Reuse of unchanged texts (extract/reuse.h). The caller calls
  // reuse().begin(...) at the start of a run and reuse().save() at its end.
  extract::ReuseRecord& reuse() { return *reuse_; }

  // Everything after the progress steps for one file: extraction by route, the
  // cache file, the scan, the rows. A document that cannot be read is recorded
  // in failures() and gives no row; a keyword the engine rejects and a cache
  // file that cannot be written (extract::CacheWriteError) raise their error
  // and so end the run. With prefetch the text may come from a worker;
  // while it is not ready yet, hooks.pump runs every few milliseconds.
  void handleFile(const std::string& name, const std::string& folder, const platform::DirEntry& entry);

  const std::vector<ReadFailure>& failures() const { return failures_; }
  // Whether the last handleFile ended its scan early for a stop request; the
  // walk then ends after that file.
  bool stoppedInFile() const { return stoppedInFile_; }

  // Kept across files (the hit counter is reset by startRun, the last-row file never).
  int hitCounter = 0;
  std::string lastRowFile;

 private:
  std::optional<extract::LineText> extract(const std::string& name, const std::string& folder,
                                           const platform::DirEntry& entry, std::optional<PreparedScan>& scan);
  // The scan request the workers scan with: the one of the last file handled
  // (or of the walk's start). Set on the user-interface thread, read by the workers.
  void publishRequest(const ScanRequest& request);
  std::shared_ptr<const ScanRequest> publishedRequest() const;

  Hooks hooks_;
  std::vector<ReadFailure> failures_;
  bool stoppedInFile_ = false;
  std::filesystem::path scratchDir_;  // where the PDF and RTF components write for the workers
  int scratchLock_ = -1;              // held open and locked while the folder lives
  // Before the prefetcher: its workers use the record until they are done.
  std::unique_ptr<extract::ReuseRecord> reuse_ = std::make_unique<extract::ReuseRecord>();
  mutable std::mutex requestMutex_;
  std::shared_ptr<const ScanRequest> request_;
  // Last: its workers use everything above until they are done.
  std::unique_ptr<Prefetcher> prefetcher_;
};

// The message listing the files a run could not read ("" when there were none).
std::string failureReport(const std::vector<ReadFailure>& failures);

// "123 KB"-style size texts and the date column.
std::string sizeColumn(std::uint64_t bytes, std::uint64_t divisor, const char* suffix);
std::string dateColumn(platform::FileTime lastWrite);

}  // namespace zen::search
