// Entry point of the desktop tests: a session of their own (X server, window
// manager, Japanese locale), then the program's own application object.
#include "desktop/desktop_session.h"
#include "platform/application.h"

#include <gtest/gtest.h>
#include <cstdio>

int main(int argc, char** argv) {
  zen::test::DesktopSession session;
  if (!session.failure().empty()) {
    std::fprintf(stderr, "no desktop session: %s\n", session.failure().c_str());
    return 77;  // skipped
  }
  if (!session.japaneseLocale()) std::fprintf(stderr, "note: the ja_JP.UTF-8 locale is missing\n");
  zen::platform::Application app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
