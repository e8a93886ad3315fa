#include "platform/FreeMemory.h"

#include <cstdlib> // defines __GLIBC__ where it is glibc
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace brisfold {

void returnFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void mapLargeBlocksApart()
{
#if defined(__GLIBC__)
    // Setting it also stops the threshold's rise.
    ::mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
#endif
}

void keepFewHeaps()
{
#if defined(__GLIBC__)
    ::mallopt(M_ARENA_MAX, heapsForAllThreads);
#endif
}

} // namespace brisfold
