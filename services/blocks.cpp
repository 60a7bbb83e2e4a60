// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

SvcBlockTable svc_block_table;
int svc_block_count;
int svc_alignment;
uint32_t svc_heap_limit_bytes;
void* svc_alloc(uint32_t, int* code) { *code = SVC_ERR_NO_MEMORY; return nullptr; }
void svc_free(void*, int* code) { *code = SVC_ERR_NOT_IN_TABLE; }
void svc_move(void*, const void*, uint32_t) {}
void svc_table_clear() {}
int svc_table_add(void*, void*) { return -1; }
int svc_table_remove(void*, void**) { return -1; }
uint32_t svc_block_bytes(uint64_t size_bytes, const char*) { return static_cast<uint32_t>(size_bytes); }
