#pragma once

// Plain C++, so that the Windows part is cross-built with the Win32 layer. The file calls of the
// support log; Linux: PosixLogFiles.cpp, Windows: win32/Win32LogFiles.cpp.

#include <cstdio>
#include <filesystem>

namespace brisfold {

// Opens `path` for appending in binary mode, creating it if missing. Linux: a new file is readable
// and writable by its owner alone (0600) and the descriptor is not inherited by child programs;
// Windows: a new file takes the permissions its folder hands down. nullptr on failure.
std::FILE *openLogForAppend(const std::filesystem::path &path);

// Opens `path` for reading in binary mode; nullptr on failure.
std::FILE *openLogForReading(const std::filesystem::path &path);

// Removes the file. A failure is not reported: the next day's clean-up tries again.
void removeLogFile(const std::filesystem::path &path);

} // namespace brisfold
