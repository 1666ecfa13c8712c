#include "platform/rtl/Allocator.h"

#include <malloc.h>

namespace platform::rtl {

void ConfigureAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_MXFAST, 0); // small blocks still go through the per-thread cache first
#endif
}

} // namespace platform::rtl
