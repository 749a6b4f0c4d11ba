#include "dialogs/help.h"

#include "dialogs/texts.h"
#include "platform/paths.h"
#include "platform/shell.h"
#include "platform/uiservices.h"

namespace zen::dialogs {

std::filesystem::path helpPage() {
  std::filesystem::path name = platform::programFile().filename();
  return platform::privateDir() / name.replace_extension(".htm");
}

void openHelp(platform::Shell& shell, platform::UiServices& ui) {
  const std::filesystem::path page = helpPage();
  std::error_code ec;
  if (std::filesystem::is_regular_file(page, ec))
    shell.open(page.string());
  else
    ui.message(texts::kHelpMissing);
}

}  // namespace zen::dialogs
