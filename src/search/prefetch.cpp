#include "search/prefetch.h"

#include <algorithm>
#include <cctype>
#include <chrono>

#include <sched.h>

namespace zen::search {

namespace {

// How often a wait for a worker lets the window breathe.
constexpr auto kPumpInterval = std::chrono::milliseconds(10);

// What a file in extraction counts for until its text is known: its size. A
// PDF counts for at least what the PDF component may inflate one page's
// content to, since a small PDF can unpack to that much while it is read.
constexpr std::size_t kPdfInFlightBytes = std::size_t{32} << 20;

std::size_t inFlightBytes(const std::string& name, std::uint64_t size) {
  const auto bytes = static_cast<std::size_t>(size);
  if (name.size() < 4) return bytes;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".pdf" ? std::max(bytes, kPdfInFlightBytes) : bytes;
}

}  // namespace

// The cores this process may run on (taskset, a container's CPU set), not the
// cores the machine has: more threads than that only take turns on them.
unsigned defaultWorkerCount() {
  unsigned cores = 0;
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) cores = static_cast<unsigned>(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return std::max(2u, cores);
}

struct Prefetcher::Slot {
  enum class State { Queued, Running, Done };

  Slot(const std::string& name, const std::string& folder, const platform::DirEntry& entry)
      : name(name), folder(folder), fullPath(folder + name), entry(entry) {}

  const std::string name;
  const std::string folder;
  const std::string fullPath;
  const platform::DirEntry entry;  // as the lister saw it
  State state = State::Queued;
  bool dropped = false;  // thrown away: a worker on it discards its result
  bool pinned = false;   // take() waits for it; its text is not counted as waiting
  bool counted = false;  // its text counts in waitingBytes_
  std::size_t bytes = 0;
  std::size_t reserved = 0;  // counted in inFlightBytes_ while a worker is on it
  PreparedFile result;
};

namespace {
PrefetchLimits sane(PrefetchLimits limits) {
  limits.workers = std::max(1u, limits.workers);
  limits.maxFiles = std::max<std::size_t>(1, limits.maxFiles);
  return limits;
}
}  // namespace

Prefetcher::Prefetcher(PrefetchLimits limits, Work work) : limits_(sane(limits)), work_(std::move(work)) {
  threads_.reserve(limits_.workers + 1);
  threads_.emplace_back([this] { listerLoop(); });
  for (unsigned i = 0; i < limits_.workers; ++i) threads_.emplace_back([this] { workerLoop(); });
}

Prefetcher::~Prefetcher() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  cancel();
  for (std::thread& t : threads_) t.join();
  for (Grave& grave : graveyard_) release(grave);
}

void Prefetcher::walkAhead(const TFindFile& walk, std::vector<std::string> folders) {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    for (const auto& slot : slots_) dropLocked(slot);
    slots_.clear();
    Request request;
    request.generation = generation_;
    // The settings only: the lister walks with handlers of its own.
    request.walk.FileMask = walk.FileMask;
    request.walk.IsFindSub = walk.IsFindSub;
    request.walk.FollowLinks = walk.FollowLinks;
    request.walk.CheckTimeIs = walk.CheckTimeIs;
    request.walk.CheckTimeKind = walk.CheckTimeKind;
    request.walk.CheckedTime = walk.CheckedTime;
    request.folders = std::move(folders);
    request.hooks = listerHooks_;
    request_ = std::move(request);
    listing_ = true;
  }
  listCv_.notify_all();
  workCv_.notify_all();
}

void Prefetcher::setListerHooks(ListerHooks hooks) {
  std::lock_guard lock(mutex_);
  listerHooks_ = std::move(hooks);
}

void Prefetcher::cancel() {
  {
    std::lock_guard lock(mutex_);
    ++generation_;
    request_.reset();
    listing_ = false;
    for (const auto& slot : slots_) dropLocked(slot);
    slots_.clear();
  }
  listCv_.notify_all();
  takeCv_.notify_all();
  workCv_.notify_all();
}

void Prefetcher::release(Grave& grave) { grave.text = PreparedFile(); }

bool Prefetcher::current(std::uint64_t generation) const {
  return !stopping_.load() && generation_.load() == generation;
}

Prefetcher::Stats Prefetcher::stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void Prefetcher::dropLocked(const std::shared_ptr<Slot>& slot) {
  slot->dropped = true;
  if (slot->counted) {
    waitingBytes_ -= slot->bytes;
    slot->counted = false;
  }
  if (slot->state == Slot::State::Done) buryLocked(std::move(slot->result), slot->bytes);
  ++stats_.discarded;
}

void Prefetcher::buryLocked(PreparedFile dead, std::size_t bytes) {
  graveyardBytes_ += bytes;
  graveyard_.push_back(Grave{std::move(dead), bytes});
}

void Prefetcher::wakeWorkersLocked() {
  if (idleWorkers_ > 0 && claimable()) workCv_.notify_one();
}

PreparedFile Prefetcher::run(const Slot& slot) {
  try {
    return work_(slot.name, slot.folder);
  } catch (...) {
    PreparedFile failed;
    failed.document.error = std::current_exception();
    return failed;
  }
}

std::optional<PreparedFile> Prefetcher::take(const std::string& name, const std::string& folder,
                                             const platform::DirEntry& entry, const std::function<void()>& pump) {
  const std::string fullPath = folder + name;
  std::unique_lock lock(mutex_);

  auto lastPump = std::chrono::steady_clock::now();
  auto waitAWhile = [&] {
    takeWaiting_ = true;
    if (!pump) {
      takeCv_.wait(lock);
      takeWaiting_ = false;
      return;
    }
    takeCv_.wait_for(lock, kPumpInterval);
    takeWaiting_ = false;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastPump >= kPumpInterval) {
      lock.unlock();
      pump();
      lock.lock();
      lastPump = std::chrono::steady_clock::now();
    }
  };

  // The file among those listed ahead; the ones before it were not handed over
  // by the walk (gone since they were listed) and are thrown away. While the
  // lister is still behind, wait for it.
  std::shared_ptr<Slot> slot;
  for (;;) {
    auto it = std::find_if(slots_.begin(), slots_.end(), [&](const auto& s) { return s->fullPath == fullPath; });
    if (it != slots_.end()) {
      const bool skipped = it != slots_.begin();
      for (auto before = slots_.begin(); before != it; ++before) dropLocked(*before);
      slot = *it;
      slots_.erase(slots_.begin(), it + 1);
      if (skipped && idleWorkers_ > 0) workCv_.notify_one();  // to free what was dropped
      break;
    }
    // Not listed (yet). Only a lister still on its way may bring it: one that
    // is done, or asleep until the queue has room, will not, since it may have
    // looked while the file was away (renamed by an editor or a sync tool). So
    // no wait here depends on the lister having seen the same folder contents:
    // the file is extracted at its moment.
    const bool listerAsleep = listerWaiting_ && slots_.size() > limits_.maxFiles / 2;
    if (!listing_ || listerAsleep || slots_.size() >= limits_.maxFiles) {
      ++stats_.missed;
      return std::nullopt;
    }
    waitAWhile();
  }
  if (slot->counted) {
    waitingBytes_ -= slot->bytes;
    slot->counted = false;
  }
  // Budget for the workers, and room for the lister once half the files are taken.
  wakeWorkersLocked();
  if (listerWaiting_ && slots_.size() <= limits_.maxFiles / 2) listCv_.notify_one();

  // A file written to since it was listed is read again at its moment.
  if (entry.size != slot->entry.size || entry.lastWriteTime != slot->entry.lastWriteTime) {
    dropLocked(slot);
    ++stats_.missed;
    return std::nullopt;
  }
  ++stats_.taken;
  if (slot->state == Slot::State::Queued && !pump) {
    // No worker has started it, and nobody waits for this thread.
    slot->state = Slot::State::Running;
    lock.unlock();
    return run(*slot);
  }
  slot->pinned = true;
  if (slot->state == Slot::State::Queued) {
    // The window stays responsive while a worker extracts it.
    urgent_ = slot;
    if (idleWorkers_ > 0) workCv_.notify_one();
  }
  while (slot->state != Slot::State::Done) waitAWhile();
  return std::move(slot->result);
}

bool Prefetcher::push(std::uint64_t generation, const std::string& name, const std::string& folder,
                      const platform::DirEntry& entry) {
  std::unique_lock lock(mutex_);
  if (slots_.size() >= limits_.maxFiles) {
    // Full: go on when half of it has been taken, so that the lister and the
    // pipeline do not wake each other for every file.
    listerWaiting_ = true;
    if (takeWaiting_) takeCv_.notify_all();  // a file the lister did not list is not coming
    listCv_.wait(lock, [&] { return stopping_ || generation_ != generation || slots_.size() <= limits_.maxFiles / 2; });
    listerWaiting_ = false;
  }
  if (stopping_ || generation_ != generation) return false;
  slots_.push_back(std::make_shared<Slot>(name, folder, entry));
  stats_.peakFiles = std::max(stats_.peakFiles, slots_.size());
  wakeWorkersLocked();
  if (takeWaiting_) takeCv_.notify_all();
  return true;
}

void Prefetcher::listerLoop() {
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      listCv_.wait(lock, [&] { return stopping_ || request_.has_value(); });
      if (stopping_) return;
      request = std::move(*request_);
      request_.reset();
    }
    auto current = [&] { return this->current(request.generation); };
    for (const std::string& folder : request.folders) {
      if (!current()) break;
      TFindFile walk = request.walk;
      walk.FolderName = folder;
      // The walk looks at its cancel flag after every pump: a discarded
      // listing unwinds at its next entry.
      walk.OnPump = [&] {
        if (!current()) walk.Cancel = true;
      };
      walk.OnFolder = request.hooks.beforeFolder;
      walk.OnFind = [&](const std::string& name, const std::string& in, const platform::DirEntry& entry, bool& cancel) {
        if (request.hooks.listed) request.hooks.listed(name, in);
        if (!push(request.generation, name, in, entry)) cancel = true;
      };
      walk.Execute();
    }
    {
      std::lock_guard lock(mutex_);
      if (generation_ == request.generation) listing_ = false;
    }
    takeCv_.notify_all();
  }
}

std::shared_ptr<Prefetcher::Slot> Prefetcher::claimable() {
  if (urgent_ && urgent_->state == Slot::State::Queued) return urgent_;
  const std::size_t used = usedBytesLocked();
  for (const auto& slot : slots_) {
    if (slot->state != Slot::State::Queued) continue;
    // In walk order: a file that does not fit waits until it does, or until
    // it is alone. The file's size stands for its text until that is known.
    if (used > 0 && (used >= limits_.maxBytes || inFlightBytes(slot->name, slot->entry.size) > limits_.maxBytes - used))
      return nullptr;
    return slot;
  }
  return nullptr;
}

void Prefetcher::workerLoop() {
  for (;;) {
    std::shared_ptr<Slot> slot;
    {
      std::unique_lock lock(mutex_);
      ++idleWorkers_;
      workCv_.wait(lock, [&] {
        slot = claimable();
        return stopping_ || slot != nullptr || !graveyard_.empty();
      });
      --idleWorkers_;
      if (stopping_) return;
      if (!graveyard_.empty() && !(slot && slot == urgent_)) {
        // Freeing first keeps the memory bounded and makes room in the budget;
        // only the file the pipeline waits for comes before.
        Grave dead = std::move(graveyard_.front());
        graveyard_.pop_front();
        lock.unlock();
        release(dead);
        lock.lock();
        graveyardBytes_ -= dead.bytes;
        wakeWorkersLocked();
        continue;
      }
      slot->state = Slot::State::Running;
      if (slot == urgent_) urgent_.reset();
      slot->reserved = inFlightBytes(slot->name, slot->entry.size);
      inFlightBytes_ += slot->reserved;
      stats_.peakBytes = std::max(stats_.peakBytes, usedBytesLocked());
      wakeWorkersLocked();  // another file may fit too
    }
    PreparedFile result = run(*slot);
    const std::size_t bytes = result.bytes();
    {
      std::lock_guard lock(mutex_);
      inFlightBytes_ -= slot->reserved;
      slot->reserved = 0;
      if (slot->dropped) {
        buryLocked(std::move(result), bytes);
      } else {
        slot->result = std::move(result);
        slot->bytes = bytes;
        slot->state = Slot::State::Done;
        if (!slot->pinned) {
          slot->counted = true;
          waitingBytes_ += bytes;
          stats_.peakBytes = std::max(stats_.peakBytes, usedBytesLocked());
        }
      }
      if (takeWaiting_) takeCv_.notify_all();
      wakeWorkersLocked();  // the text may be smaller than the file
    }
  }
}

}  // namespace zen::search
