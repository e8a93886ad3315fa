#include "platform/LogFiles.h"

#include <stdio.h>

namespace brisfold {

// The wide calls, so that a folder name outside the ANSI code page still opens.

std::FILE *openLogForAppend(const std::filesystem::path &path)
{
    return _wfopen(path.c_str(), L"ab");
}

std::FILE *openLogForReading(const std::filesystem::path &path)
{
    return _wfopen(path.c_str(), L"rb");
}

void removeLogFile(const std::filesystem::path &path)
{
    _wremove(path.c_str());
}

} // namespace brisfold
