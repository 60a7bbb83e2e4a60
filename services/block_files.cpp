// Block files: create, open and close a file, and read or write a block of
// at most 65,535 bytes at a byte offset from its start.
#include "services/services.h"

void svc_file_create(const char* name, int* code) {
    std::FILE* file = std::fopen(name, "w");
    if (file == nullptr) {
        *code = SVC_ERR_FILE_CREATE;
        return;
    }
    std::fclose(file);
    *code = SVC_OK;
}

std::FILE* svc_file_open(const char* name, int* code) {
    std::FILE* file = std::fopen(name, "w+");
    *code = file == nullptr ? SVC_ERR_FILE_OPEN : SVC_OK;
    return file;
}

void svc_file_close(std::FILE* file, int* code) {
    if (file != nullptr) {
        std::fclose(file);
    }
    *code = SVC_OK;
}

// Only the low 16 bits of a block count count: 65,537 moves 1 byte.
static size_t block_count_bytes(uint32_t count_bytes) { return count_bytes & 0xFFFFu; }

void svc_file_read(std::FILE* file, int32_t offset_bytes, uint32_t count_bytes,
                   void* buffer, int* code) {
    *code = SVC_OK;
    if (std::fseek(file, offset_bytes, SEEK_SET) != 0) {
        *code = SVC_ERR_FILE_SEEK;
        return;
    }
    const size_t wanted = block_count_bytes(count_bytes);
    if (std::fread(buffer, 1, wanted, file) < wanted) {
        *code = SVC_ERR_FILE_READ;
    }
}

void svc_file_write(std::FILE* file, int32_t offset_bytes, uint32_t count_bytes,
                    const void* buffer, int* code) {
    *code = SVC_OK;
    if (std::fseek(file, offset_bytes, SEEK_SET) != 0) {
        *code = SVC_ERR_FILE_SEEK;
        return;
    }
    const size_t wanted = block_count_bytes(count_bytes);
    if (std::fwrite(buffer, 1, wanted, file) < wanted) {
        *code = SVC_ERR_FILE_WRITE;
    }
}
