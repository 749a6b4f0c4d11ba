#include "search/pipeline.h"

#include "extract/cache.h"
#include "extract/extractor.h"
#include "extract/filetypes.h"
#include "extract/textreader.h"
#include "platform/errors.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>

namespace zen::search {
namespace {

class RowSink : public HitSink {
 public:
  RowSink(SearchPipeline& pipeline, const SearchPipeline::Hooks& hooks, const FileSettings& settings,
          const std::string& name, const std::string& folder, const platform::DirEntry& entry)
      : pipeline_(pipeline),
        hooks_(hooks),
        settings_(settings),
        name_(name),
        folder_(folder),
        entry_(entry),
        fullPath_(folder + name) {}

  bool onHit(const Hit& hit) override {
    pipeline_.hitCounter = fullPath_ != pipeline_.lastRowFile ? 1 : pipeline_.hitCounter + 1;
    if (settings_.Histfirstonly && pipeline_.hitCounter != 1) return true;
    ResultRow row;
    row.excerpt = excerpts_.excerpt(hit.line, hit.lineText, hit.excerptStart, hit.excerpt.size());
    row.hitOffset = hit.position - 1 - hit.excerptStart;
    row.hitLength = hit.length;
    row.fileName = name_;
    // The file's columns, made once for all its rows. Plain search counts
    // kilobytes of 1024 bytes, the expression modes of 1000.
    if (size_.empty()) {
      size_ = sizeColumn(entry_.size, settings_.mode == MatchMode::Plain ? 1024 : 1000, " KB");
      date_ = dateColumn(entry_.lastWriteTime);
    }
    row.size = size_;
    row.date = date_;
    pipeline_.lastRowFile = fullPath_;
    row.hitNumber = std::to_string(pipeline_.hitCounter);
    row.lineNumber = std::to_string(hit.line);
    row.folder = folder_;
    if (hooks_.addRow) hooks_.addRow(std::move(row), fullPath_, true);
    return true;
  }

  void onListing(const std::string& excerpt) override {
    ResultRow row;
    row.excerpt = excerpt;
    row.fileName = name_;
    row.size = sizeColumn(entry_.size, 1000, "KB");
    row.date = dateColumn(entry_.lastWriteTime);
    row.folder = folder_;
    if (hooks_.addRow) hooks_.addRow(std::move(row), fullPath_, false);
  }

  // The window turns its event loop every 20 ms of the scan, and a
  // stop takes effect inside the file.
  bool breathe() override {
    if (stopRequested()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!hooks_.pump || now - lastPump_ < kScanPumpInterval) return true;
    hooks_.pump();
    lastPump_ = std::chrono::steady_clock::now();
    return !stopRequested();
  }

  bool stopped() const { return stopped_; }

 private:
  static constexpr auto kScanPumpInterval = std::chrono::milliseconds(20);

  bool stopRequested() {
    if (hooks_.stopRequested && hooks_.stopRequested()) stopped_ = true;
    return stopped_;
  }

  SearchPipeline& pipeline_;
  const SearchPipeline::Hooks& hooks_;
  const FileSettings& settings_;
  const std::string& name_;
  const std::string& folder_;
  const platform::DirEntry& entry_;
  std::string fullPath_;
  std::string size_, date_;
  LineExcerpts excerpts_;
  std::chrono::steady_clock::time_point lastPump_ = std::chrono::steady_clock::now();
  bool stopped_ = false;
};

}  // namespace

namespace {

// The text reader opens a path of any length; the other routes open the file
// by its path, which the system refuses past PATH_MAX. Such a file is an
// unreadable file, not one silently without text.
void requireReachablePath(const std::string& fullPath, extract::Route route) {
  if (route == extract::Route::PlainText || fullPath.size() < PATH_MAX) return;
  throw Error(fullPath + " を読み込めません (" + std::generic_category().message(ENAMETOOLONG) + ")");
}

constexpr std::string_view kScratchPrefix = "zenbrix-prefetch-";

// The process id in a scratch folder's name "zenbrix-prefetch-<pid>-XXXXXX", or 0.
pid_t scratchOwner(std::string_view name) {
  if (!name.starts_with(kScratchPrefix)) return 0;
  name.remove_prefix(kScratchPrefix.size());
  pid_t pid = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), pid);
  if (ec != std::errc() || end == name.data() + name.size() || *end != '-' || pid <= 0) return 0;
  return pid;
}

// Removes the scratch folders that runs killed before they could clean up
// left in `base`: those of this user whose process is gone. A live run holds
// a lock on its folder, which also guards the folder of a process that this
// one cannot see (another process id namespace sharing the folder).
void removeStaleScratchDirs(const std::filesystem::path& base) {
  std::error_code ec;
  for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    const pid_t pid = scratchOwner(it->path().filename().native());
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive (or not ours to ask about)
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) continue;
    const int fd = ::open(it->path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::error_code ignored;
      std::filesystem::remove_all(it->path(), ignored);
    }
    ::close(fd);
  }
}

// A private folder for the component texts of the workers, named with the
// process id and locked while it lives (see removeStaleScratchDirs); empty
// when none can be made (those routes then run at their file's moment).
std::filesystem::path makeScratchDir(int& lock) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  if (ec) return {};
  removeStaleScratchDirs(base);
  std::string templ = (base / (std::string(kScratchPrefix) + std::to_string(::getpid()) + "-XXXXXX")).string();
  if (!::mkdtemp(templ.data())) return {};
  lock = ::open(templ.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (lock >= 0) ::flock(lock, LOCK_EX | LOCK_NB);
  return templ;
}

}  // namespace

SearchPipeline::SearchPipeline(Hooks hooks, std::optional<PrefetchLimits> prefetch) : hooks_(std::move(hooks)) {
  if (!prefetch) return;
  scratchDir_ = makeScratchDir(scratchLock_);
  const extract::DocumentControl* control = hooks_.control;
  const std::filesystem::path scratch = scratchDir_;
  extract::ReuseRecord* reuse = reuse_.get();
  prefetcher_ = std::make_unique<Prefetcher>(
      *prefetch, [this, control, scratch, reuse](const std::string& name, const std::string& folder) {
        const std::string fullPath = folder + name;
        const extract::Route route = extract::chooseRoute(fullPath, name);
        // Before any route opens the file by its path (see extract()); the
        // text reader looks for itself.
        if (route != extract::Route::PlainText) extract::requireRegularFile(fullPath);
        requireReachablePath(fullPath, route);
        PreparedFile file;
        file.document = extract::prepareDocument(route, fullPath, name, control, scratch, reuse);
        extract::settleDocument(file.document, fullPath, name, extract::cacheFilePath(folder, name), reuse);
        const auto& doc = file.document;
        const bool hasText =
            doc.kind == extract::PreparedDocument::Kind::Settled || doc.kind == extract::PreparedDocument::Kind::Reused;
        if (!doc.error && hasText && !doc.lines.empty()) {
          if (const auto request = publishedRequest()) file.scan = prepareScan(doc.lines, *request);
        }
        return file;
      });
}

void SearchPipeline::publishRequest(const ScanRequest& request) {
  auto published = std::make_shared<const ScanRequest>(request);
  std::lock_guard lock(requestMutex_);
  if (request_ && *request_ == request) return;
  request_ = std::move(published);
}

std::shared_ptr<const ScanRequest> SearchPipeline::publishedRequest() const {
  std::lock_guard lock(requestMutex_);
  return request_;
}

SearchPipeline::~SearchPipeline() {
  prefetcher_.reset();  // the workers are done with the scratch folder now
  if (!scratchDir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(scratchDir_, ec);
  }
  if (scratchLock_ >= 0) ::close(scratchLock_);
}

void SearchPipeline::startRun() {
  hitCounter = 0;
  failures_.clear();
  cancelPrefetch();
}

void SearchPipeline::walkAhead(const TFindFile& walk, std::vector<std::string> folders) {
  if (!prefetcher_) return;
  // The workers scan with the request as it stands now; handleFile keeps it
  // current. Settings that cannot be read now (a keyword the window refuses)
  // are refused at the first file's moment instead.
  if (hooks_.settings) {
    try {
      publishRequest(scanRequest(hooks_.settings()));
    } catch (const std::exception&) {
    }
  }
  prefetcher_->walkAhead(walk, std::move(folders));
}

void SearchPipeline::setListerHooks(Prefetcher::ListerHooks hooks) {
  if (prefetcher_) prefetcher_->setListerHooks(std::move(hooks));
}

void SearchPipeline::cancelPrefetch() {
  if (prefetcher_) prefetcher_->cancel();
}

Prefetcher::Stats SearchPipeline::prefetchStats() const {
  return prefetcher_ ? prefetcher_->stats() : Prefetcher::Stats{};
}

std::optional<extract::LineText> SearchPipeline::extract(const std::string& name, const std::string& folder,
                                                         const platform::DirEntry& entry,
                                                         std::optional<PreparedScan>& scan) {
  const std::string fullPath = folder + name;
  // The route as things are now; a text prepared by another route (the control
  // was registered or removed meanwhile) is not used.
  const extract::Route route = extract::chooseRoute(fullPath, name);
  const extract::ExtractContext context{hooks_.pump, hooks_.control, reuse_.get()};
  const std::filesystem::path cacheFile = extract::cacheFilePath(folder, name);
  std::optional<PreparedFile> prepared;
  if (prefetcher_) prepared = prefetcher_->take(name, folder, entry, hooks_.pump);
  const bool usable = prepared && prepared->document.route == route;
  // The walk judged the file by its listing; it may have been replaced by a
  // pipe or a device since, which the routes that open it by its path would
  // wait on for ever. Such a file is an unreadable file. A text the worker
  // has read already (it looked the same way) opens nothing here.
  if (!usable || prepared->document.kind == extract::PreparedDocument::Kind::AtItsMoment) {
    extract::requireRegularFile(fullPath);
    requireReachablePath(fullPath, route);
  }
  if (usable) {
    scan = std::move(prepared->scan);
    return extract::finishDocument(std::move(prepared->document), fullPath, name, cacheFile, context);
  }
  return extract::extractDocument(route, fullPath, name, cacheFile, context);
}

void SearchPipeline::handleFile(const std::string& name, const std::string& folder, const platform::DirEntry& entry) {
  const std::string fullPath = folder + name;
  stoppedInFile_ = false;
  std::optional<extract::LineText> lines;
  std::optional<PreparedScan> prepared;
  // One document that cannot be read costs its own rows only: it is noted, and
  // the walk goes on with the next file.
  try {
    lines = extract(name, folder, entry, prepared);
  } catch (const extract::CacheWriteError&) {
    throw;  // ends the run: see CacheWriteError
  } catch (const std::exception& e) {
    failures_.push_back({fullPath, e.what()});
    return;
  }
  if (!lines || lines->empty()) return;

  // The keyword, the mode and the options as they are now.
  const FileSettings settings = hooks_.settings ? hooks_.settings() : FileSettings{};
  const ScanRequest request = scanRequest(settings);
  if (prefetcher_) publishRequest(request);
  RowSink sink(*this, hooks_, settings, name, folder, entry);
  // An expression the engine rejects ends the run with its message; a line
  // too costly for the engine ends this file only, which is listed with the
  // unreadable ones (its rows so far stay). Hits a worker found with this same
  // request are the hits the scan would find.
  try {
    if (prepared && prepared->request == request)
      replayScan(*prepared, *lines, sink);
    else
      scanText(*lines, request, sink);
  } catch (const MatchLimitError& e) {
    failures_.push_back({fullPath, e.what()});
  }
  stoppedInFile_ = sink.stopped();
}

ScanRequest scanRequest(const FileSettings& settings) {
  ScanRequest request;
  request.keyword = settings.keyword;
  request.mode = settings.mode;
  request.casesense = settings.Casesense;
  request.zenhansense = settings.Zenhansense;
  request.listTail = settings.showTail;
  return request;
}

std::string failureReport(const std::vector<ReadFailure>& failures) {
  if (failures.empty()) return {};
  std::string text = std::to_string(failures.size()) + " 個のファイルを読み込めませんでした。";
  const size_t shown = std::min<size_t>(failures.size(), 10);
  for (size_t i = 0; i < shown; ++i) text += "\n" + failures[i].path + " : " + failures[i].reason;
  if (failures.size() > shown) text += "\n...";
  return text;
}

std::string sizeColumn(std::uint64_t bytes, std::uint64_t divisor, const char* suffix) {
  // The whole 64-bit size counts: a 4 GiB file is not 0 KB.
  return std::to_string(bytes / divisor) + suffix;
}

std::string dateColumn(platform::FileTime lastWrite) {
  return platform::formatDate("yy/mm/dd hh:nn", platform::FileTimeToDate(lastWrite));
}

}  // namespace zen::search
