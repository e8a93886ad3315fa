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

// Called once at start: the threads share two heaps (arenas). glibc otherwise gives threads that
// run at once heaps of their own, up to eight per processor, and the workers that come and go
// spread what they keep over all of them, each heap with its own free room and partly used pages.
// An allocation waits for another thread's at most for the few instructions either takes.
void keepFewHeaps();
inline constexpr int heapsForAllThreads = 2;

} // namespace brisfold
