// The shell's "open" verb: opens a file or folder with its associated program.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <string>
#include <vector>

namespace zen::platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the file or folder named by `path`, the path's bytes exactly as the
  // file system has them (a name need not be valid UTF-8). Failures are not
  // reported (the shell shows its own errors, if any).
  virtual void open(const std::string& path) = 0;
  // Hands a web address (http or https) to the desktop's browser as an
  // address, never as a file name; anything else is ignored.
  virtual void openAddress(const QString& url) = 0;
};

// The file: address of a path's bytes, as the desktop receives it.
QUrl fileUrl(const std::string& path);

class QtShell : public Shell {
 public:
  void open(const std::string& path) override;
  void openAddress(const QString& url) override;
};

}  // namespace zen::platform
