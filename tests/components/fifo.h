// A FIFO for the tests that make sure a component never waits on one: the
// call runs on its own thread, and when it has not returned within the limit
// the FIFO is opened for writing and closed again, which lets a blocked
// reader go on, so a hang fails the test instead of blocking the suite.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

namespace zen::test {

inline void makeFifo(const std::filesystem::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; }

// Runs `call` and gives its result; fails the test when it took longer than
// `limit` (it was blocked on `fifo`).
template <class Call>
auto returnsWithin(const std::filesystem::path& fifo, Call call,
                   std::chrono::seconds limit = std::chrono::seconds(10)) {
  std::packaged_task<decltype(call())()> task(call);
  auto result = task.get_future();
  std::thread runner(std::move(task));
  if (result.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on " << fifo;
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  runner.join();
  return result.get();
}

}  // namespace zen::test
