#pragma once

namespace brisfold::test {

// Counts the disk syncs SQLite asks for: while one of these lives, every database opened goes
// through a file system that forwards to the default one and counts each sync of a file. A
// synced commit in write-ahead-log mode is one sync of the log.
class SyncCountingVfs final
{
public:
    SyncCountingVfs();
    ~SyncCountingVfs();
    SyncCountingVfs(const SyncCountingVfs &) = delete;
    SyncCountingVfs &operator=(const SyncCountingVfs &) = delete;

    // Syncs since the start, or since the last reset.
    int syncs() const;
    void reset();
};

} // namespace brisfold::test
