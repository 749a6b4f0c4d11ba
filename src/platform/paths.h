// Where the program lives and where it keeps things.
//
// The program's own files (component libraries, the registry stand-in, the help
// page, the automation helper) are read-only and lie in privateDir(): beside the
// executable in a build folder or a portable copy, or in <prefix>/lib/zenbrix
// when the executable lies in <prefix>/bin of an installed tree.
//
// The user's files (settings, histories, the text cache) lie beside the
// executable when its folder is writable and it is not an installed tree;
// otherwise in the XDG folders of the user: $XDG_CONFIG_HOME/zenbrix (default
// ~/.config/zenbrix) and $XDG_CACHE_HOME/zenbrix/Tempfol (default
// ~/.cache/zenbrix/Tempfol). userFolders() alone decides this.
#pragma once

#include <filesystem>

namespace zen::platform {

// The executable's path. Tests point it into a scratch folder.
std::filesystem::path programFile();
void setProgramFile(const std::filesystem::path& file);

inline std::filesystem::path programDir() { return programFile().parent_path(); }

// programFile() with its extension replaced.
std::filesystem::path programFileWithExtension(const char* ext);

// True when the executable lies in <prefix>/bin and <prefix>/lib/zenbrix exists.
bool installedLayout();

// The folder of the program's own read-only files (see above).
std::filesystem::path privateDir();

// A per-user folder and where it hangs: `base` is the folder it is made in
// (the program's folder, or the XDG base folder, which may itself be made when
// its parent exists); `path` is the folder itself.
struct UserFolder {
  std::filesystem::path base;
  std::filesystem::path path;
};

struct UserFolders {
  UserFolder settings;  // the settings file and the history files
  UserFolder cache;     // the text cache (Tempfol)
  bool besideProgram = false;
};

// Decided anew at every call from the program's location and the environment
// (XDG_CONFIG_HOME, XDG_CACHE_HOME, HOME; relative XDG values are ignored, as
// the XDG rules say). Makes nothing.
UserFolders userFolders();

// The settings file (".ini"), the histories (".sls", ".fls") and the restore
// marker (".rep"): the executable's name with that extension, in the settings
// folder.
std::filesystem::path settingsFile(const char* ext);

// Makes `folder.path` where it is missing, each new folder with mode 0700. The
// base folder is made only when its parent exists (a missing home folder is
// never made). With refuseSymlink, a folder below the base that is a symbolic
// link is refused: nothing is written through it to somewhere else. Throws
// zen::Error "<folder> に書き込めません (<why>)" when the folder cannot be made
// or written.
void makeUserFolder(const UserFolder& folder, bool refuseSymlink);

// The user's Documents folder (the default start folder). In the UI library
// (paths_ui.cpp): it asks Qt.
std::filesystem::path documentsDir();

}  // namespace zen::platform
