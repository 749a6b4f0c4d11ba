#include "platform/shell.h"

#include <QDesktopServices>
#include <QUrl>

namespace zen::platform {

QUrl fileUrl(const std::string& path) {
  // Percent-encoded from the bytes: the address carries a name that is not
  // UTF-8 unchanged, where a QString would replace its bytes.
  const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
  return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

void QtShell::open(const std::string& path) { QDesktopServices::openUrl(fileUrl(path)); }

void QtShell::openAddress(const QString& url) {
  const QUrl address(url, QUrl::StrictMode);
  if (!address.isValid() || (address.scheme() != QLatin1String("https") && address.scheme() != QLatin1String("http")))
    return;
  QDesktopServices::openUrl(address);
}

}  // namespace zen::platform
