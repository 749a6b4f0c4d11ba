// A real desktop session for the tests that need one: an X server (Xvfb) of
// its own with the openbox window manager on it, the Japanese locale when the
// system has it, and Qt on the xcb platform. What a window manager does (it
// activates windows, moves the focus back when a dialog closes, decorates and
// places windows) happens here as on a user's desktop; the offscreen platform
// does none of it.
//
// The session is started by the test program itself before the application
// object exists, so the tests run under plain ctest, as root and without a
// display, as in CI.
#pragma once

#include <sys/types.h>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <functional>
#include <string>

class QWidget;

namespace zen::test {

class DesktopSession {
 public:
  DesktopSession();
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  // Empty when the session runs; otherwise why it could not start.
  const std::string& failure() const { return failure_; }
  const std::string& display() const { return display_; }
  bool japaneseLocale() const { return japanese_; }

 private:
  bool startServer();
  bool startWindowManager();
  std::string failure_;
  std::string display_;
  bool japanese_ = false;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
};

// Runs xdotool on the session's display; true when it succeeded.
bool xdotool(const QStringList& arguments);
// The title the X server holds for a shown window (what the window manager
// puts in its title bar), read with xdotool.
QString xWindowTitle(QWidget* window);
// A real click of the X server at a widget's point (through the window manager
// and the X event queue, as a user's click arrives). button: 1 left, 3 right.
void clickAt(QWidget* widget, QPoint pos, int button = 1);
// Real key presses on whatever window has the X focus ("Escape", "Return", ...).
void pressKey(const QString& keys);
// Processes events until `done` holds or `ms` pass; the final value of `done`.
bool waitFor(const std::function<bool()>& done, int ms = 5000);
// Lets the event loop run for `ms`, without waiting for anything.
void settle(int ms);

}  // namespace zen::test
