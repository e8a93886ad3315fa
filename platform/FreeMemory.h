#pragma once

namespace brisfold {

// Gives the system back the pages of freed memory the allocator keeps, in every thread's arena.
// Workers that come and go (a check's thread every 30 s) leave their arenas holding freed pages
// that no later allocation may reuse, and a program that runs all day would grow by them. glibc:
// malloc_trim; elsewhere nothing.
void returnFreeMemory();

} // namespace brisfold
