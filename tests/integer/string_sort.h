// The string sort test's work and checks, for the unit tests. An array is a
// run of packed strings (a length byte, then that many content bytes) with
// a table of the offsets of its slots.
#pragma once

#include <cstdint>

// Room behind each array's packed strings for a half-done exchange.
constexpr uint32_t string_spare_bytes = 100;

uint32_t string_sort_pass(uint8_t* strings, uint32_t array_count, uint32_t element_count);
// Returns string_offsets, a block from svc_alloc that the caller releases.
uint32_t* fill_string_arrays(uint8_t* strings, uint32_t array_count, uint32_t* string_count,
                             uint32_t element_count);
void heap_sort_strings(uint32_t* offsets, uint8_t* array, uint32_t string_count, uint32_t top);
void sift_string(uint32_t* offsets, uint8_t* array, uint32_t string_count, uint32_t i,
                 uint32_t j);
int string_before(const uint32_t* offsets, const uint8_t* array, uint32_t a, uint32_t b);
void resize_string_slot(uint32_t* offsets, uint8_t* array, uint32_t string_count,
                        uint32_t slot, uint8_t new_length);

// The array count of the calibration's next attempt. The record keeps 16
// bits, so after 65535 arrays the run ends with a message instead.
uint16_t string_sort_next_array_count(uint16_t tried_count);

// Self-check: the packed strings of one array end exactly at element_count
// and no string sorts before the one in front of it.
bool string_array_sorted(const uint8_t* array, uint32_t element_count);
