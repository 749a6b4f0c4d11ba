// The widget boundary of the conversions, apart from the rest so that the
// components, which never show a widget, do not pull in Qt.
#include "platform/encoding.h"

#include <QString>

namespace zen::platform {

QString fromSjis(std::string_view sjis) {
  std::u16string u = cp932ToUtf16(sjis);
  return QString::fromUtf16(u.data(), static_cast<qsizetype>(u.size()));
}

std::string toSjis(const QString& text) {
  return utf16ToCp932(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

}  // namespace zen::platform
