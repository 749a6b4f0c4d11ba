// The folder walk: lists a folder (and, when asked, its subfolders depth first)
// in the order the file system returns the entries, and reports every file that
// passes the masks and the date filter. Symbolic links to folders are followed
// when asked; a walk enters each folder (by device and inode) once, so a link
// back up the tree or a second path to one folder is walked once.
#pragma once

#include "platform/filetime.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zen::search {

enum class TimeCheck { tmNone, tmOlder, tmNewer };
enum class TimeKind { tmCreate, tmLastWrite, tmLastAccess };

class TFindFile {
 public:
  std::string FolderName;  // UTF-8 native path
  std::vector<std::string> FileMask;
  bool IsFindSub = false;
  TimeCheck CheckTimeIs = TimeCheck::tmNewer;
  TimeKind CheckTimeKind = TimeKind::tmCreate;
  platform::DateValue CheckedTime = platform::kUnixEpochDate;
  // Enter symbolic links to folders (each folder still once per walk). Off
  // for walks that act on what they find, such as deleting the cache's files:
  // a link must not lead them out of their folder.
  bool FollowLinks = false;
  bool Cancel = false;  // cleared when a walk starts; the handler may set it

  // Called for each accepted file: name, folder path ending in the native
  // separator, the entry, the cancel flag.
  std::function<void(const std::string& name, const std::string& folder, const platform::DirEntry&, bool& cancel)>
      OnFind;
  // Called once per directory entry, before the cancel flag is looked at, so a
  // stop button gets its chance. The window passes platform::pump; may be empty.
  std::function<void()> OnPump;
  // Called with a folder path (ending in the separator) just before the folder
  // is listed; may be empty.
  std::function<void(const std::string& folder)> OnFolder;

  // Walks FolderName to its end (or until the cancel flag is set).
  void Execute();

 private:
  bool accepts(const std::string& name) const;
  bool passesDateFilter(const platform::DirEntry& entry) const;
  void pump();
};

// Whether a file name matches one walk mask. Both are compared in upper case
// (ASCII letters); each is split at its last "." into base and extension; an
// empty base never matches; "*" and "?" are wildcards in either part.
bool MatchesMask(std::string_view name, std::string_view mask);

}  // namespace zen::search
