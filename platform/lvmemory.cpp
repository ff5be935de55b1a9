#include "lvmemory.h"

// Any C library header says which C library this is; without one, the test
// below is always false and the function silently does nothing.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lv {

void returnFreedMemory()
{
#if defined(__GLIBC__)
    // Every arena, and the free pages inside them, not only a heap's top.
    malloc_trim(0);
#endif
}

} // namespace lv
