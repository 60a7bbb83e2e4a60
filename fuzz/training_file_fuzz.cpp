// libFuzzer target of the training-file loader. Each input becomes the
// training file of the private folder and is loaded; a refusal (-1) is a
// normal outcome. A finding is a sanitizer report, a leak, a hang, or a
// load taken (0) whose patterns break what the network relies on: at most
// ten of them, every input value 0.1 or 0.9.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/private_folder.h"
#include "services/services.h"
#include "tests/float/training_file.h"

// The loader never ends the process itself; the neural-net test does that
// on its result. Reaching the error exit from here is a finding.
void svc_error_report(const char* context, int code) {
    std::printf("ERROR CONDITION\nContext: %s\n", context);
    std::printf("Code: %d", code);
}

void svc_error_exit() {
    std::fprintf(stderr, "error exit reached from the training-file loader\n");
    std::abort();
}

namespace {

void write_training_file(const uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(training_file_name, "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(training_file_name);
        std::abort();
    }
}

[[noreturn]] void finding(const char* what, int32_t p, int32_t i) {
    std::fprintf(stderr, "%s (pattern %d, element %d, pattern count %d)\n", what, p, i,
                 pattern_count);
    std::abort();
}

void check_loaded_patterns() {
    if (pattern_count > nnet_max_patterns) {
        finding("more patterns than slots", -1, -1);
    }
    for (int32_t p = 0; p < pattern_count; ++p) {
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            if (input_patterns[p][i] != 0.1 && input_patterns[p][i] != 0.9) {
                finding("input value neither 0.1 nor 0.9", p, i);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::make_private_folder("training_file_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Slots a load does not fill keep what they held: clearing them lets
    // the check see only this input's patterns.
    std::memset(input_patterns, 0, sizeof input_patterns);
    std::memset(target_patterns, 0, sizeof target_patterns);
    pattern_count = 0;

    fuzz::enter_private_folder();
    write_training_file(data, size);
    if (load_training_patterns() == 0) {
        check_loaded_patterns();
    }
    fuzz::leave_private_folder();
    return 0;
}
