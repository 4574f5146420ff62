// malloc/free over the pool (see std_memory.h).
#include "platform/uefi/support/std_memory.h"

#include "platform/uefi/support/pool.h"

namespace uefi::stdio {

void* malloc(size_t size) {
  return pool_allocate_zeroed(size);
}
void free(void* block) {
  pool_free(block);
}

}  // namespace uefi::stdio
