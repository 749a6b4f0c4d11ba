// The registry stand-in: a key directly under HKEY_CLASSES_ROOT exists when the
// folder HKEY_CLASSES_ROOT/<key> exists in the
// program's private folder (platform::privateDir(), beside the executable in a build). The build
// registers the document text control there.
#pragma once

#include <string_view>

namespace zen::platform {

inline constexpr const char* kXdocProgId = "XDOC2TXT.xdoc2txtCtrl.1";
inline constexpr const char* kWordProgId = "Word.Application";

// Asked anew at every call, so a component installed or removed while the
// program runs is seen at once. A name that is not a plain key name (empty,
// with a path separator, "." or "..") is never registered.
bool IsProgIdRegistered(std::string_view progId);

// Makes the process see a registered ProgID as absent (the headless command's
// "behave as if the component were not installed").
void hideProgId(std::string_view progId);

}  // namespace zen::platform
