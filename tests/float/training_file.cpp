// The training file of the neural-net test: line one gives the grid's row
// width and row count and the output count, line two the number of
// patterns, then each pattern's input rows and its targets, all as decimal
// integers separated by white space.
#include "tests/float/training_file.h"

#include <climits>
#include <cstdio>

const char* const training_file_name = "NNET.DAT";
double input_patterns[nnet_max_patterns][nnet_input_count];
double target_patterns[nnet_max_patterns][nnet_output_count];
int32_t pattern_count;

static_assert(sizeof(int) == sizeof(int32_t), "the numbers read fill 32-bit counts");

// fscanf's %d leaves a number past the int range undefined: glibc cuts it
// to its low 32 bits on 64-bit builds but takes the nearest end of the range
// on 32-bit ones. Numbers are read as long long and brought into the range
// here, so that every build reads a file alike.
static int in_int_range(long long number) {
    if (number > INT_MAX) {
        return INT_MAX;
    }
    if (number < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(number);
}

// Every failure prints its message and gives up at once, reading nothing
// further.
static int training_file_failure(std::FILE* file) {
    std::fclose(file);
    return -1;
}

int load_training_patterns() {
    std::FILE* file = std::fopen(training_file_name, "r");
    if (file == nullptr) {
        std::printf("\n CPU:NNET--error in opening file!");
        return -1;
    }

    long long line_one[3] = {0, 0, 0};
    int got = std::fscanf(file, "%lld  %lld  %lld", &line_one[0], &line_one[1], &line_one[2]);
    const int row_width = in_int_range(line_one[0]);
    const int row_count = in_int_range(line_one[1]);
    if (got != 3) {
        std::printf("\n CPU:NNET -- Should read 3 items in line one; did read %d", got);
        return training_file_failure(file);
    }
    // The grid steers where the input values go: any other shape would
    // write past a pattern's 35 values or leave some of them unset.
    if (row_width != nnet_row_width || row_count != nnet_row_count) {
        std::printf("\n CPU:NNET -- Should read a grid of 5 by 7 in line one; did read %d by %d",
                    row_width, row_count);
        return training_file_failure(file);
    }

    long long declared = 0;
    got = std::fscanf(file, "%lld", &declared);
    const int declared_count = in_int_range(declared);
    if (got != 1) {
        std::printf("\n CPU:NNET -- Should read 1 item in line 2; did read %d", got);
        return training_file_failure(file);
    }
    // Patterns after the tenth are left unread.
    pattern_count = declared_count > nnet_max_patterns ? nnet_max_patterns : declared_count;

    for (int32_t p = 0; p < pattern_count; ++p) {
        double* const inputs = input_patterns[p];
        for (int32_t r = 0; r < nnet_row_count; ++r) {
            long long v[nnet_row_width];
            if (std::fscanf(file, "%lld  %lld  %lld  %lld  %lld", &v[0], &v[1], &v[2], &v[3],
                            &v[4]) != nnet_row_width) {
                std::printf("\n CPU:NNET -- failure in reading input!");
                return training_file_failure(file);
            }
            for (int32_t c = 0; c < nnet_row_width; ++c) {
                inputs[r * nnet_row_width + c] = static_cast<double>(in_int_range(v[c]));
            }
        }
        // Inputs are kept off the sigmoid's flat ends: 0 and below become
        // 0.1, 1 and above 0.9.
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            if (inputs[i] >= 0.9) {
                inputs[i] = 0.9;
            }
            if (inputs[i] <= 0.1) {
                inputs[i] = 0.1;
            }
        }
        long long t[nnet_output_count];
        if (std::fscanf(file, "%lld  %lld  %lld  %lld  %lld  %lld  %lld  %lld", &t[0], &t[1],
                        &t[2], &t[3], &t[4], &t[5], &t[6], &t[7]) != nnet_output_count) {
            std::printf("\n CPU:NNET -- failure in reading targets!");
            return training_file_failure(file);
        }
        for (int32_t k = 0; k < nnet_output_count; ++k) {
            target_patterns[p][k] = static_cast<double>(in_int_range(t[k]));
        }
    }
    std::fclose(file);
    return 0;
}
