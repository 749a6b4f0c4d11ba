#include "desktop/desktop_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <vector>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zen::test {
namespace {

pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The helpers' chatter stays out of the test log.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void stop(pid_t& pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    ::usleep(20000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

bool commandSucceeds(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished();
    return false;
  }
  if (out) *out = p.readAllStandardOutput();
  return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

DesktopSession::DesktopSession() {
  // The Japanese locale, when it is there, as a Japanese user's session has it.
  if (std::setlocale(LC_ALL, "ja_JP.UTF-8")) {
    ::setenv("LANG", "ja_JP.UTF-8", 1);
    ::setenv("LC_ALL", "ja_JP.UTF-8", 1);
    japanese_ = true;
  }
  ::unsetenv("LANGUAGE");
  ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  if (!startServer()) return;
  startWindowManager();
}

DesktopSession::~DesktopSession() {
  stop(windowManager_);
  stop(server_);
}

bool DesktopSession::startServer() {
  int fds[2];
  if (::pipe(fds) != 0) {
    failure_ = "pipe failed";
    return false;
  }
  // Xvfb writes the display number it took to the descriptor it is given.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const std::string fd = std::to_string(fds[1]);
  std::vector<std::string> argv = {"Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                                   "-noreset"};
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  int rc = posix_spawnp(&server_, "Xvfb", &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    server_ = -1;
    failure_ = "Xvfb is not installed";
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 15000) {
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = ::read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    failure_ = "Xvfb did not start";
    stop(server_);
    return false;
  }
  display_ = ":" + number;
  ::setenv("DISPLAY", display_.c_str(), 1);
  return true;
}

bool DesktopSession::startWindowManager() {
  windowManager_ = spawn({"openbox", "--sm-disable"});
  if (windowManager_ < 0) {
    failure_ = "openbox is not installed";
    return false;
  }
  // The manager is up once it has announced itself on the root window.
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 15000) {
    QByteArray out;
    if (commandSucceeds(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}, &out) &&
        out.contains("window id"))
      return true;
    ::usleep(100000);
  }
  failure_ = "openbox did not start";
  return false;
}

bool xdotool(const QStringList& arguments) { return commandSucceeds(QStringLiteral("xdotool"), arguments); }

void clickAt(QWidget* widget, QPoint pos, int button) {
  const QPoint global = widget->mapToGlobal(pos);
  xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
  settle(50);
  xdotool({"click", QString::number(button)});
}

void pressKey(const QString& keys) { xdotool({"key", keys}); }

bool waitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return done();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(10);
  }
  return true;
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(10);
  }
}

}  // namespace zen::test
