/*
 * Builds a private X desktop for the tests and drives it from outside. The constructor sets the
 * Japanese locale when it exists and picks the xcb platform, then starts Xvfb. It reads the
 * display number Xvfb reports through a pipe, exports DISPLAY, and starts openbox. The session
 * must therefore exist before the Qt application object, as desktop_main creates them. failure_
 * keeps the first reason the setup stopped, and the destructor ends both helpers. The input
 * helpers send real X events through xdotool and keep Qt's event loop running while they wait.
 */
#include "desktop/desktop_session.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zen::test {
namespace {

// Starts a helper that dies with this process, also when the test is killed
// (a time-out) or crashes. `keepFd` stays open in the helper.
pid_t spawn(const std::vector<std::string>& argv, int keepFd = -1) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The parent's pid is taken before fork, so a child whose parent died before prctl took effect
  // sees a different getppid and exits.
  const pid_t parent = ::getpid();
  pid_t pid = ::fork();
  // A failed fork returns -1 to the caller; the parent gets the child's pid and returns here.
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(1);
  // The helpers' chatter stays out of the test log.
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 1);
  ::dup2(null, 2);
  // Descriptors up to 1023, other than keepFd, are closed, so the helper holds none of the test's
  // files or pipes open.
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) ::close(fd);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// SIGTERM is given 100 polls of 20 ms, two seconds in all, before SIGKILL and a blocking wait.
// Setting pid to -1 makes a second call, or a pid that never started, a no-op.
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

// A command that runs past ten seconds is killed, reaped and counted as a failure. Success needs a
// normal exit with code 0.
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
  // Without a server the window manager is not started, and failure_ already holds the reason.
  if (!startServer()) return;
  startWindowManager();
}

// The window manager is stopped first, while its display still exists.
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
  server_ = spawn(
      {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"},
      fds[1]);
  ::close(fds[1]);
  if (server_ < 0) {
    ::close(fds[0]);
    failure_ = "fork failed";
    return false;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  QElapsedTimer t;
  t.start();
  // The display number is read one byte at a time until the newline, for at most 15 s; for "1\n"
  // the display is ":1".
  while (t.elapsed() < 15000) {
    if (::poll(&p, 1, 200) <= 0) continue;
    char c;
    ssize_t n = ::read(fds[0], &c, 1);
    if (n <= 0 || c == '\n') break;
    number += c;
  }
  ::close(fds[0]);
  if (number.empty()) {
    failure_ = "Xvfb did not start (is it installed?)";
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
    failure_ = "fork failed";
    return false;
  }
  // The manager is up once it has announced itself on the root window.
  QElapsedTimer t;
  t.start();
  // xprop is polled every 100 ms for up to 15 s until the root window names the manager's check
  // window.
  while (t.elapsed() < 15000) {
    QByteArray out;
    if (commandSucceeds(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"}, &out) &&
        out.contains("window id"))
      return true;
    ::usleep(100000);
  }
  failure_ = "openbox did not start (is it installed?)";
  return false;
}

bool xdotool(const QStringList& arguments) { return commandSucceeds(QStringLiteral("xdotool"), arguments); }

// --sync waits until the pointer has arrived, and the 50 ms settle lets Qt see the move before the
// click.
void clickAt(QWidget* widget, QPoint pos, int button) {
  const QPoint global = widget->mapToGlobal(pos);
  xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
  settle(50);
  xdotool({"click", QString::number(button)});
}

QString xWindowTitle(QWidget* window) {
  QByteArray out;
  if (!commandSucceeds(QStringLiteral("xdotool"), {"getwindowname", QString::number(window->window()->winId())}, &out))
    return QStringLiteral("<no window>");
  return QString::fromUtf8(out).trimmed();
}

void pressKey(const QString& keys) { xdotool({"key", keys}); }

// After the time-out done() is asked once more, so a condition met at the last moment still
// counts.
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

// Events are processed for the whole period instead of sleeping, so widgets repaint and react
// meanwhile.
void settle(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(10);
  }
}

}  // namespace zen::test
