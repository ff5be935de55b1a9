#include "lvmemory.h"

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
