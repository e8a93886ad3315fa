#include "platform/LogFiles.h"

#include <fcntl.h>
#include <unistd.h>

namespace brisfold {

std::FILE *openLogForAppend(const std::filesystem::path &path)
{
    // open() rather than fopen(): only open() sets the mode of the file it creates.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    std::FILE *file = ::fdopen(fd, "a");
    if (!file)
        ::close(fd);
    return file;
}

std::FILE *openLogForReading(const std::filesystem::path &path)
{
    return std::fopen(path.c_str(), "rb");
}

void removeLogFile(const std::filesystem::path &path)
{
    std::remove(path.c_str());
}

} // namespace brisfold
