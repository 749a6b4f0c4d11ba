// The shell's "open" verb: opens a file or folder with its associated program.
#pragma once

#include <QString>
#include <QStringList>

namespace zen::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Failures are not reported (the shell shows its own errors, if any).
  virtual void open(const QString& path) = 0;
  // Hands a web address (http or https) to the desktop's browser as an
  // address, never as a file name; anything else is ignored.
  virtual void openAddress(const QString& url) = 0;
};

class QtShell : public Shell {
 public:
  void open(const QString& path) override;
  void openAddress(const QString& url) override;
};

class FakeShell : public Shell {
 public:
  QStringList opened;
  QStringList addresses;
  void open(const QString& path) override { opened << path; }
  void openAddress(const QString& url) override { addresses << url; }
};

}  // namespace zen::platform
