// Aligned memory blocks: svc_alloc takes a larger block from the heap, hands
// out an address inside it that obeys svc_alignment, and records both
// addresses in svc_block_table so that svc_free can find the heap block.
#include "services/services.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

SvcBlockTable svc_block_table;
int svc_block_count = 0;
int32_t svc_alignment = 8;
uint32_t svc_heap_limit_bytes = 0;

uintptr_t svc_place_address(uintptr_t heap_address, int alignment) {
    if (alignment <= 0) {
        return heap_address;
    }
    if (alignment == 1) {
        return (heap_address & 1u) != 0 ? heap_address : heap_address + 1;
    }
    const uintptr_t n = static_cast<uintptr_t>(alignment);
    uintptr_t p = heap_address;
    const uintptr_t remainder = p % n;
    if (remainder != 0) {
        p += n - remainder;
    }
    // An even multiple of n would also obey the rule for 2n; move on to the
    // next odd multiple, which is still within 2n - 1 bytes of the heap address.
    if ((p / n) % 2 == 0) {
        p += n;
    }
    return p;
}

void* svc_alloc(uint32_t size_bytes, int* code) {
    const int alignment = svc_alignment;
    // A negative rule or a request past an unsigned 32-bit count would hand
    // out a block smaller than asked for: refuse it as the heap would.
    if (alignment < 0) {
        *code = SVC_ERR_NO_MEMORY;
        return nullptr;
    }
    const uint64_t request_bytes =
        static_cast<uint64_t>(size_bytes) + 2 * static_cast<uint64_t>(alignment);
    if (request_bytes > UINT32_MAX ||
        (svc_heap_limit_bytes != 0 && request_bytes > svc_heap_limit_bytes)) {
        *code = SVC_ERR_NO_MEMORY;
        return nullptr;
    }
    void* heap = std::malloc(static_cast<size_t>(request_bytes));
    if (heap == nullptr) {
        // Nothing is recorded, so the caller's svc_free of the null result
        // reports "not in the table" and releases nothing.
        *code = SVC_ERR_NO_MEMORY;
        return nullptr;
    }
    *code = SVC_OK;
    const uintptr_t h = reinterpret_cast<uintptr_t>(heap);
    void* user = static_cast<char*>(heap) + (svc_place_address(h, alignment) - h);
    if (svc_table_add(heap, user) != 0) {
        // The block stays allocated and usable; it can never be released.
        *code = SVC_ERR_TABLE_FULL;
    }
    return user;
}

void svc_free(void* address, int* code) {
    void* heap = nullptr;
    if (svc_table_remove(address, &heap) != 0) {
        *code = SVC_ERR_NOT_IN_TABLE;
        return;
    }
    std::free(heap);
    *code = SVC_OK;
}

// Runs inside the string sort's timed region: a plain memmove, nothing more.
void svc_move(void* dest, const void* src, uint32_t count_bytes) {
    std::memmove(dest, src, count_bytes);
}

// Every refusal of a test's buffer ends the run the same way: the blocks the
// test holds are released before the error exit.
static void release_held_blocks(void* const* held, int held_count) {
    int ignored_code = 0;
    for (int i = 0; i < held_count; ++i) {
        svc_free(held[i], &ignored_code);
    }
}

void* svc_alloc_or_exit(uint32_t size_bytes, const char* context, void* const* held,
                        int held_count) {
    int code = 0;
    void* block = svc_alloc(size_bytes, &code);
    if (code != 0) {
        svc_error_report(context, code);
        release_held_blocks(held, held_count);
        svc_error_exit();
    }
    return block;
}

void svc_table_clear() { svc_block_count = 0; }

int svc_table_add(void* heap_address, void* user_address) {
    if (svc_block_count >= svc_table_size) {
        return -1;
    }
    svc_block_table.heap_address[svc_block_count] = heap_address;
    svc_block_table.user_address[svc_block_count] = user_address;
    ++svc_block_count;
    return 0;
}

int svc_table_remove(void* user_address, void** heap_address) {
    for (int i = 0; i < svc_block_count; ++i) {
        if (svc_block_table.user_address[i] != user_address) {
            continue;
        }
        *heap_address = svc_block_table.heap_address[i];
        for (int j = i + 1; j < svc_block_count; ++j) {
            svc_block_table.heap_address[j - 1] = svc_block_table.heap_address[j];
            svc_block_table.user_address[j - 1] = svc_block_table.user_address[j];
        }
        --svc_block_count;
        return 0;
    }
    return -1;
}

uint32_t svc_block_bytes(uint64_t size_bytes, const char* context, void* const* held,
                         int held_count) {
    const uint64_t offset_bytes =
        2 * static_cast<uint64_t>(svc_alignment > 0 ? svc_alignment : 0);
    // offset_bytes is at most 2 x INT_MAX, below UINT32_MAX: no wrap here.
    if (size_bytes <= UINT32_MAX - offset_bytes) {
        return static_cast<uint32_t>(size_bytes);
    }
    // Name the keyword to change: the size itself, or the room ALIGN asks for.
    if (size_bytes > UINT32_MAX) {
        std::printf("%s -- buffer of %" PRIu64 " bytes does not fit a 32-bit byte count\n",
                    context, size_bytes);
    } else {
        std::printf("%s -- ALIGN=%" PRId32 " leaves no room for a buffer of %" PRIu64
                    " bytes in a 32-bit byte count\n",
                    context, svc_alignment, size_bytes);
    }
    release_held_blocks(held, held_count);
    svc_error_exit();
}
