// The part of the program paths that asks Qt, apart so that the base library
// needs no Qt.
#include "platform/paths.h"

#include <QStandardPaths>

namespace zen::platform {

std::filesystem::path documentsDir() {
  QString d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  return std::filesystem::path(d.toStdString());
}

}  // namespace zen::platform
