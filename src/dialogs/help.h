// The Help command: opens the help page that lies beside the executable.
#pragma once

#include <filesystem>

namespace zen::platform {
class Shell;
class UiServices;
}  // namespace zen::platform

namespace zen::dialogs {

// The executable's name with the extension ".htm", in the program's private
// folder (beside the executable in a build).
std::filesystem::path helpPage();

// Hands the help page to the shell, or says "ﾍﾙﾌﾟﾌｧｲﾙが見つかりません" when it
// is not there.
void openHelp(platform::Shell& shell, platform::UiServices& ui);

}  // namespace zen::dialogs
