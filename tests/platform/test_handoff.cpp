// The keyword hand-off channel: message format, receiver and sender.
#include "platform/handoff.h"
#include "support/testutil.h"
#include "tools/scratch_runtime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <vector>

using namespace zen::platform;
using zen::test::ScratchRuntime;

namespace {

QByteArray header(std::uint64_t kind, std::uint32_t length) {
  QByteArray h;
  for (int i = 0; i < 8; ++i) h.append(static_cast<char>(kind >> (8 * i)));
  for (int i = 0; i < 4; ++i) h.append(static_cast<char>(length >> (8 * i)));
  return h;
}

TEST(CopyData, DecodesExactlyOneWellFormedMessage) {
  const QByteArray good = encodeCopyData({0x0102030405060708ull, QByteArray("ab\0c", 4)});
  EXPECT_EQ(good, header(0x0102030405060708ull, 4) + QByteArray("ab\0c", 4));
  auto back = decodeCopyData(good);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, 0x0102030405060708ull);
  EXPECT_EQ(back->data, QByteArray("ab\0c", 4));  // a zero byte is data like any other

  const QByteArray full(kMaxCopyDataBytes, 'x');
  struct Case {
    const char* what;
    QByteArray bytes;
    bool ok;
  } cases[] = {
      {"empty", QByteArray(), false},
      {"short header", header(1, 0).left(11), false},
      {"empty block", header(1, 0), true},
      {"length says more", header(1, 5) + "abcd", false},
      {"length says less", header(1, 3) + "abcd", false},
      {"largest block", header(1, kMaxCopyDataBytes) + full, true},
      {"oversize", header(1, kMaxCopyDataBytes + 1) + full + "x", false},
      {"length near 4 GB", header(1, 0xFFFFFFFFu) + "ab", false},
  };
  for (const auto& c : cases) EXPECT_EQ(decodeCopyData(c.bytes).has_value(), c.ok) << c.what;
}

// Processes events until `count` messages came or a few seconds passed.
std::vector<CopyData> collect(HandoffServer& server, std::size_t count, int waitMs = 5000) {
  std::vector<CopyData> got;
  QObject::connect(&server, &HandoffServer::received, &server, [&](const CopyData& m) { got.push_back(m); });
  QElapsedTimer timer;
  timer.start();
  while (got.size() < count && timer.elapsed() < waitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  QObject::disconnect(&server, &HandoffServer::received, &server, nullptr);
  return got;
}

int connectRaw(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST(HandoffServer, RoundTripThroughTheEventLoop) {
  ScratchRuntime runtime;
  EXPECT_FALSE(sendCopyData("Twgmain", {1, "abc"}));  // nobody listens yet

  const std::string path = handoffSocketPath("Twgmain");
  EXPECT_EQ(path, (runtime.zenbrixDir() / "Twgmain").string());
  {
    HandoffServer server("Twgmain");
    ASSERT_TRUE(server.isListening());
    // A second receiver of the same class leaves the live one alone.
    HandoffServer rival("Twgmain");
    EXPECT_FALSE(rival.isListening());

    ASSERT_TRUE(sendCopyData("Twgmain", {1, zen::test::sjis("検索").c_str()}));
    ASSERT_TRUE(sendCopyData("Twgmain", {2, QByteArray("x\0y", 3)}));
    auto got = collect(server, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, 1u);
    EXPECT_EQ(got[0].data.toStdString(), zen::test::sjis("検索"));
    EXPECT_EQ(got[1].kind, 2u);
    EXPECT_EQ(got[1].data, QByteArray("x\0y", 3));
  }
  EXPECT_FALSE(std::filesystem::exists(path));  // removed with the server
  EXPECT_FALSE(sendCopyData("Twgmain", {1, "abc"}));
}

TEST(HandoffServer, ReplacesTheSocketOfADeadInstance) {
  ScratchRuntime runtime;
  const std::string path = handoffSocketPath("Twgmain");
  {
    // A socket file nobody listens on any more.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  ASSERT_TRUE(std::filesystem::exists(path));
  HandoffServer server("Twgmain");
  ASSERT_TRUE(server.isListening());
  ASSERT_TRUE(sendCopyData("Twgmain", {1, "abc"}));
  EXPECT_EQ(collect(server, 1).size(), 1u);
}

TEST(HandoffServer, BadPeersAreDroppedAndTheWindowGoesOn) {
  ScratchRuntime runtime;
  HandoffServer server("Twgmain");
  ASSERT_TRUE(server.isListening());
  const std::string path = handoffSocketPath("Twgmain");

  int silent = connectRaw(path);  // connects and never writes
  ASSERT_GE(silent, 0);
  int liar = connectRaw(path);  // announces 100 bytes, sends 4 and hangs up
  ASSERT_GE(liar, 0);
  QByteArray lie = header(1, 100) + "abcd";
  ASSERT_EQ(::write(liar, lie.constData(), lie.size()), lie.size());
  ::close(liar);
  int huge = connectRaw(path);  // announces more than a message may hold
  ASSERT_GE(huge, 0);
  QByteArray big = header(1, kMaxCopyDataBytes + 1);
  ASSERT_EQ(::write(huge, big.constData(), big.size()), big.size());
  ASSERT_TRUE(sendCopyData("Twgmain", {1, "good"}));

  QElapsedTimer timer;
  timer.start();
  auto got = collect(server, 1);
  EXPECT_LT(timer.elapsed(), 3000);  // the silent peer costs a short deadline, no more
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, QByteArray("good"));
  ::close(silent);
  ::close(huge);
}

TEST(HandoffServer, SilentConnectionsNeverHoldTheEventLoop) {
  ScratchRuntime runtime;
  HandoffServer server("Twgmain");
  ASSERT_TRUE(server.isListening());
  const std::string path = handoffSocketPath("Twgmain");

  // A timer that should tick every 10 ms: the longest gap between its ticks
  // is the longest time the event loop was held.
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
  sinceTick.start();
  ticker.start(10);

  std::vector<int> silent;
  for (int i = 0; i < 16; ++i) {
    silent.push_back(connectRaw(path));
    ASSERT_GE(silent.back(), 0);
    QCoreApplication::processEvents();  // the receiver takes each as it comes
  }
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(sendCopyData("Twgmain", {1, "good"}));
  auto got = collect(server, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_LT(timer.elapsed(), 450);  // not after the silent peers' deadlines (500 ms each)
  EXPECT_EQ(got[0].data, QByteArray("good"));

  // The silent peers are dropped once their deadline has passed: they read the end.
  for (int fd : silent) {
    QElapsedTimer waited;
    waited.start();
    char c;
    ssize_t n = -1;
    while (waited.elapsed() < 3000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      n = ::recv(fd, &c, 1, MSG_DONTWAIT);
      if (n == 0) break;
    }
    EXPECT_EQ(n, 0);
    ::close(fd);
  }
  EXPECT_LT(longestGap, 250);  // a silent peer held the loop 500 ms
}

TEST(HandoffServer, PeersOfAnotherUserAreRefused) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  ScratchRuntime runtime;
  HandoffServer server("Twgmain");
  ASSERT_TRUE(server.isListening());
  const std::string path = handoffSocketPath("Twgmain");
  // Open the way for the other user, which the private folder normally bars.
  ::chmod(runtime.path().c_str(), 0711);
  ::chmod(runtime.zenbrixDir().c_str(), 0711);
  ::chmod(path.c_str(), 0777);
  const QByteArray message = encodeCopyData({1, "intruder"});

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    int fd = connectRaw(path);
    if (fd < 0) ::_exit(4);
    ssize_t n = ::write(fd, message.constData(), static_cast<size_t>(message.size()));
    ::close(fd);
    ::_exit(n == message.size() ? 0 : 5);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);  // the stranger reached the socket
  ::chmod(runtime.zenbrixDir().c_str(), 0700);

  ASSERT_TRUE(sendCopyData("Twgmain", {1, "owner"}));
  // The stranger's message was queued first, so it has been dealt with by the
  // time the owner's arrives.
  auto got = collect(server, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data, QByteArray("owner"));
}

}  // namespace
