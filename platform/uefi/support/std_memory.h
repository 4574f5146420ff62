#pragma once
// malloc/free for StdLib-style code, over the boot-services pool. Blocks
// come zero-filled. Names live in uefi::stdio (see std_files.h).
#include <stddef.h>

namespace uefi::stdio {

void* malloc(size_t size);
void free(void* block);

}  // namespace uefi::stdio
