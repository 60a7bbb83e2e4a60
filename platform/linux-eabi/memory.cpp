// memcpy and memmove of the ARM deliverables, in place of newlib's, which
// copy byte by byte whenever the ranges are not word-aligned alike: the
// string sort's moves would time a library loop instead of the processor.
// Built with -fno-builtin -fno-tree-loop-distribute-patterns, so that GCC
// does not turn the copy loops into calls of these same functions.
#include <cstddef>

#include "platform/linux-eabi/word_copy.h"

extern "C" {

void* memcpy(void* dest, const void* src, std::size_t count) {
    return linux_eabi_memcpy(dest, src, count);
}

void* memmove(void* dest, const void* src, std::size_t count) {
    return linux_eabi_memmove(dest, src, count);
}

}  // extern "C"
