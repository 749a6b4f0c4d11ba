#include "platform/shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace zen::platform {

void QtShell::open(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void QtShell::openAddress(const QString& url) {
  const QUrl address(url, QUrl::StrictMode);
  if (!address.isValid() || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")))
    return;
  QDesktopServices::openUrl(address);
}

}  // namespace zen::platform
