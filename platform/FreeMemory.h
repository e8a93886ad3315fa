#pragma once

namespace brisfold {

// Gives the system back the pages of freed memory the allocator keeps, in every thread's arena.
// Workers that come and go (a check's thread every 30 s) leave their arenas holding freed pages
// that no later allocation may reuse, and a program that runs all day would grow by them. glibc:
// malloc_trim; elsewhere nothing.
void returnFreeMemory();

// Called once at start: blocks of 64 kB and more (the board's rows, read again every 2 s) are
// mapped on their own when the heap has no room for them, and given back the moment they are
// freed. glibc otherwise raises that threshold to the largest block freed so far, after which such
// blocks grow the heap, which keeps what it grew.
void mapLargeBlocksApart();
inline constexpr int largeBlockBytes = 64 * 1024;

} // namespace brisfold
