// The neural-net test's training patterns and their loader.
#pragma once

#include <cstdint>

constexpr int32_t nnet_row_width = 5;   // input values per grid row
constexpr int32_t nnet_row_count = 7;   // grid rows per pattern
constexpr int32_t nnet_input_count = 35;
constexpr int32_t nnet_output_count = 8;
constexpr int32_t nnet_max_patterns = 10;

extern const char* const training_file_name;
// Pattern p's grid row by row: row r, column c at element r x 5 + c.
extern double input_patterns[nnet_max_patterns][nnet_input_count];
extern double target_patterns[nnet_max_patterns][nnet_output_count];
extern int32_t pattern_count;

// Reads the training file afresh. 0 when read; -1 after printing why not.
int load_training_patterns();
