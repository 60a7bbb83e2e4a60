// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

void svc_file_create(const char*, int* code) { *code = SVC_ERR_FILE_CREATE; }
std::FILE* svc_file_open(const char*, int* code) { *code = SVC_ERR_FILE_OPEN; return nullptr; }
void svc_file_close(std::FILE*, int* code) { *code = SVC_OK; }
void svc_file_read(std::FILE*, int32_t, uint32_t, void*, int* code) { *code = SVC_ERR_FILE_READ; }
void svc_file_write(std::FILE*, int32_t, uint32_t, const void*, int* code) { *code = SVC_ERR_FILE_WRITE; }
