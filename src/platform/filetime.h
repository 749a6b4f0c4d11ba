// File times and date values.
//
// A FileTime counts 100-nanosecond intervals since 1601-01-01 UTC (the Windows
// FILETIME the result rows and the date filter are defined on). A date value
// counts days since 1899-12-30 00:00 local time, the time of day as the fraction.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zen::platform {

using FileTime = std::uint64_t;
using DateValue = double;

constexpr DateValue kUnixEpochDate = 25569.0;  // 1970-01-01 00:00

// What the folder walk knows of one directory entry.
struct DirEntry {
  std::string name;  // without folder
  bool isDirectory = false;
  std::uint64_t size = 0;
  FileTime creationTime = 0;  // birth time; the last write time where the file system has none
  FileTime lastAccessTime = 0;
  FileTime lastWriteTime = 0;
};

// Fills the times and size of `entry` from the file at `path` (statx, following
// symbolic links). False when the file cannot be examined.
bool readDirEntry(const std::filesystem::path& path, DirEntry& entry);

FileTime fileTimeFromUnix(std::int64_t seconds, std::uint32_t nanoseconds);

// A file time in UTC to a local date value; a zero file time gives 0.
DateValue FileTimeToDate(FileTime time);

// Local calendar fields to a date value, and back.
DateValue encodeDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);
struct DateFields {
  int year, month, day, hour, minute, second, millisecond;
};
DateFields decodeDate(DateValue date);

// True when the file cannot be opened for reading: it is missing, unreadable,
// a folder, or another program holds a write lock on it (the nearest thing to
// a Windows share mode that denies reading while it writes). The pipelines
// then read a copy of the file, and the open commands refuse it.
bool FileInUse(const std::filesystem::path& file);

// Formats a date value with "yy/mm/dd hh:nn"-style patterns: yyyy, yy, mm, dd,
// hh, nn, ss; every other character is copied.
std::string formatDate(const std::string& pattern, DateValue date);

}  // namespace zen::platform

namespace zen::platform {

// When TZ is unset, names the zone the C library uses anyway (/etc/localtime)
// in it. Without it every mktime() (libzip calls one for each entry of each
// archive it opens) reads the zone file's status again while holding a lock
// all threads share, and threads extracting documents side by side mostly
// wait for each other there. Call once at start, before any thread.
void settleTimeZone();

}  // namespace zen::platform
