// The single-instance guard: an advisory lock (flock) on a per-user lock file
// named after the guard. The kernel frees the lock when its owner dies, so a
// guard left by a dead process never blocks a new start.
#pragma once

#include <string>

namespace zen::platform {

class SingleInstanceGuard {
 public:
  explicit SingleInstanceGuard(const std::string& name);
  ~SingleInstanceGuard();
  SingleInstanceGuard(const SingleInstanceGuard&) = delete;
  SingleInstanceGuard& operator=(const SingleInstanceGuard&) = delete;

  // False only when another live process holds the guard. Any other outcome
  // (acquired, or the lock file could not be made) lets the program go on.
  bool acquired() const { return acquired_; }

 private:
  int fd_ = -1;
  bool acquired_ = true;
};

// The per-user private folder (mode 0700) for the lock file and the hand-off
// socket: "zenbrix" in XDG_RUNTIME_DIR, or without one "zenbrix-<uid>" in the
// temporary folder (TMPDIR, else /tmp), refused there unless it is a real
// folder of this user with mode 0700. Empty when neither can be used.
std::string userRuntimeDir();

}  // namespace zen::platform
