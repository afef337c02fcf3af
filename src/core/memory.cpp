#include "core/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qa {

void give_back_free_memory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace qa
