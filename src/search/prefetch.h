// Extraction ahead of the walk. While the user-interface thread handles one
// file, a lister thread walks the same folders with the same masks, subfolder
// switch and date filter, and a pool of worker threads extracts the text of
// the files it lists, in listing order. The user-interface thread still walks
// for itself and hands the pipeline exactly the files its own walk finds, in
// its own order; for each it takes the prepared text when the lister listed
// that same file, and otherwise the pipeline extracts the file as it would
// without prefetch. So a listing that differs (a file created or removed
// meanwhile, a date filter changed during the run) costs time, never a row.
//
// Workers only produce a document's text or its error: they touch no widget,
// no cache file and no state of the run. What they made waits in memory (or,
// for the PDF and RTF components, in a private scratch file) until its file's
// moment, bounded by a number of files and a number of bytes.
#pragma once

#include "extract/extractor.h"
#include "platform/filetime.h"
#include "search/findfile.h"
#include "search/preparedscan.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace zen::search {

// The number of cores this process may run on, at least 2.
unsigned defaultWorkerCount();

struct PrefetchLimits {
  unsigned workers = defaultWorkerCount();
  // Files listed ahead of the pipeline: waiting to be extracted, being
  // extracted, or extracted and waiting for their moment.
  std::size_t maxFiles = 64;
  // Extracted text waiting for its moment, together with the files in
  // extraction (counted by their size until their text is known). A file that
  // would pass it is started only when nothing else waits or is in extraction,
  // so a single large text is held once and alone.
  std::size_t maxBytes = std::size_t{256} << 20;
};

// What a worker made of one file: its text (extract/extractor.h: with the
// cache file written already when the route allows it) and, when the scan
// request of the moment was known, its hits.
struct PreparedFile {
  PreparedFile() = default;
  PreparedFile(extract::PreparedDocument document) : document(std::move(document)) {}  // NOLINT: implicit
  extract::PreparedDocument document;
  std::optional<PreparedScan> scan;
  std::size_t bytes() const { return document.bytes() + (scan ? scan->bytes() : 0); }
};

class Prefetcher {
 public:
  // Produces one file's text on a worker thread: name, folder (ending in the
  // separator). An exception it lets out is kept and raised at the file's moment.
  using Work = std::function<PreparedFile(const std::string& name, const std::string& folder)>;

  Prefetcher(PrefetchLimits limits, Work work);
  // Discards what waits and waits for the files in flight, no more.
  ~Prefetcher();
  Prefetcher(const Prefetcher&) = delete;
  Prefetcher& operator=(const Prefetcher&) = delete;

  // Seams on the lister thread, for tests that change a folder at a chosen
  // moment of the listing: before the lister lists a folder (its path ending in
  // the separator), and when it has listed a file, just before the file is
  // queued for the workers. Taken by the next walkAhead.
  struct ListerHooks {
    std::function<void(const std::string& folder)> beforeFolder;
    std::function<void(const std::string& name, const std::string& folder)> listed;
  };
  void setListerHooks(ListerHooks hooks);

  // Starts listing ahead for a walk with the settings of `walk` (masks,
  // subfolders, date filter) over `folders` in this order. Discards what an
  // earlier walk left.
  void walkAhead(const TFindFile& walk, std::vector<std::string> folders);

  // The prepared text of the file the walk hands over now. Files listed ahead
  // of it that the walk did not hand over are discarded. nullopt when the file
  // was not listed ahead or changed since it was listed. A file not listed yet
  // is waited for only while the lister is still walking: not when it is done
  // or asleep for room (it may have looked while the file was away). Waits for the text
  // while a worker is on it, running `pump` every few milliseconds meanwhile.
  // A file no worker has started yet goes to the next free worker before any
  // other, whatever the budget; without `pump` (nobody to keep responsive) it
  // is extracted on this thread instead.
  std::optional<PreparedFile> take(const std::string& name, const std::string& folder, const platform::DirEntry& entry,
                                   const std::function<void()>& pump);

  // Discards everything listed or prepared and stops listing. Files in
  // extraction finish in the background and are thrown away; a file `take` is
  // waiting for is still delivered. Never waits.
  void cancel();

  struct Stats {
    std::size_t taken = 0;      // files handed over prepared
    std::size_t missed = 0;     // files the pipeline extracted itself
    std::size_t discarded = 0;  // files listed or prepared and thrown away
    std::size_t peakFiles = 0;  // most files listed ahead at once
    std::size_t peakBytes = 0;  // most bytes waiting or in extraction at once
  };
  Stats stats() const;

 private:
  struct Slot;
  struct Request {
    std::uint64_t generation = 0;
    TFindFile walk;
    std::vector<std::string> folders;
    ListerHooks hooks;
  };

  void listerLoop();
  void workerLoop();
  bool push(std::uint64_t generation, const std::string& name, const std::string& folder,
            const platform::DirEntry& entry);
  std::shared_ptr<Slot> claimable();
  void dropLocked(const std::shared_ptr<Slot>& slot);
  struct Grave {
    PreparedFile text;
    std::size_t bytes = 0;
  };
  void buryLocked(PreparedFile dead, std::size_t bytes);
  void wakeWorkersLocked();
  static void release(Grave& grave);
  bool current(std::uint64_t generation) const;
  std::size_t usedBytesLocked() const { return waitingBytes_ + graveyardBytes_ + inFlightBytes_; }
  PreparedFile run(const Slot& slot);

  const PrefetchLimits limits_;
  const Work work_;

  mutable std::mutex mutex_;
  std::condition_variable workCv_;           // workers: a file to start, or the end
  std::condition_variable listCv_;           // lister: a request, room, or the end
  std::condition_variable takeCv_;           // take: a file listed or done, the listing over
  std::deque<std::shared_ptr<Slot>> slots_;  // listing order
  std::size_t waitingBytes_ = 0;
  // Texts no longer needed, freed by the workers (counted in the budget until then).
  std::deque<Grave> graveyard_;
  std::size_t graveyardBytes_ = 0;
  std::size_t inFlightBytes_ = 0;  // the sizes of the files in extraction
  std::shared_ptr<Slot> urgent_;   // the file take() waits for, before any other
  // Written under the mutex; the lister reads them without it at every entry.
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> stopping_{false};
  std::optional<Request> request_;
  ListerHooks listerHooks_;
  bool listing_ = false;  // the lister still walks for the current generation
  // Who sleeps now, so that nobody is woken for nothing: on a virtual machine
  // each needless wake-up costs more than extracting a small text file.
  bool listerWaiting_ = false;
  bool takeWaiting_ = false;
  unsigned idleWorkers_ = 0;
  Stats stats_;

  std::vector<std::thread> threads_;
};

}  // namespace zen::search
