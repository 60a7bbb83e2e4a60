// The numeric sort test's work and checks, for the unit tests.
#pragma once

#include <cstdint>

// Calibration gives up once a pass over this many arrays, and then one more,
// is still too short.
constexpr uint16_t numeric_sort_max_array_count = 10000;

uint32_t numeric_sort_pass(int32_t* array, uint32_t element_count, uint16_t array_count);
void fill_numeric_arrays(int32_t* array, uint32_t element_count, uint16_t array_count);
void heap_sort_numbers(int32_t* array, uint32_t bottom, uint32_t top);
void sift_number(int32_t* array, uint32_t i, uint32_t j);

// Self-check: every one of the array_count arrays is in ascending order.
bool numeric_arrays_sorted(const int32_t* array, uint32_t element_count,
                           uint16_t array_count);
