// String sort test: heap sorts of arrays of packed, length-prefixed strings.
// Timed: the sorts of every array of a pass, whose exchanges move the strings
// themselves and everything behind them. Work unit of rate: one array sorted.
#include "tests/integer/string_sort.h"

#include <cstdio>
#include <cstring>

#include "harness/harness.h"
#include "services/services.h"

// string_sort_params lives in the test table (harness/test_table.cpp).

constexpr const char* string_sort_label = "CPU:String Sort";
constexpr const char* string_offsets_label = "CPU:Stringsort";
constexpr int32_t string_max_length = 76;
constexpr int32_t string_content_values = 254;  // content bytes 0 to 253
constexpr uint32_t string_exchange_bytes = 80;  // one whole packed string
constexpr uint64_t string_offset_bytes = 4;
constexpr uint16_t string_max_array_count = 65535;

// ---- Data -------------------------------------------------------------------

// Every pass sorts the same strings: array 0 from the reset generator, the
// others copies of it. The last string is cut to end exactly at
// element_count, down to an empty string when one byte is left.
uint32_t* fill_string_arrays(uint8_t* strings, uint32_t array_count, uint32_t* string_count,
                             uint32_t element_count) {
    rng_next(1);
    uint32_t p = 0;
    uint32_t count = 0;
    bool last = false;
    while (!last) {
        uint32_t length = static_cast<uint32_t>(rng_abs_mod(string_max_length) + 1);
        last = p + length + 1 >= element_count;
        if (last) {
            length = element_count - p - 1;
        }
        strings[p] = static_cast<uint8_t>(length);
        for (uint32_t b = 1; b <= length; ++b) {
            strings[p + b] = static_cast<uint8_t>(rng_abs_mod(string_content_values));
        }
        p += length + 1;
        ++count;
    }
    const uint32_t stride_bytes = element_count + string_spare_bytes;
    for (uint32_t i = 1; i < array_count; ++i) {
        std::memcpy(strings + static_cast<size_t>(stride_bytes) * i, strings, element_count);
    }

    void* const held[] = {strings};
    const uint32_t offsets_bytes = svc_block_bytes(
        string_offset_bytes * array_count * count, string_offsets_label, held, 1);
    uint32_t* offsets =
        static_cast<uint32_t*>(svc_alloc_or_exit(offsets_bytes, string_offsets_label, held, 1));
    offsets[0] = 0;
    for (uint32_t s = 1; s < count; ++s) {
        offsets[s] = offsets[s - 1] + strings[offsets[s - 1]] + 1;
    }
    for (uint32_t i = 1; i < array_count; ++i) {
        std::memcpy(offsets + static_cast<size_t>(count) * i, offsets,
                    static_cast<size_t>(count) * sizeof(uint32_t));
    }
    *string_count = count;
    return offsets;
}

// ---- Work -------------------------------------------------------------------

// strncmp from the length bytes: a shorter non-empty string sorts first, an
// empty one last, and strings of one length by all but their last content
// byte, up to a zero byte they share.
int string_before(const uint32_t* offsets, const uint8_t* array, uint32_t a, uint32_t b) {
    const uint8_t* string_a = array + offsets[a];
    const uint8_t* string_b = array + offsets[b];
    const uint8_t length_a = string_a[0];
    const uint8_t length_b = string_b[0];
    const size_t n = length_a < length_b ? length_a : length_b;
    const int order = std::strncmp(reinterpret_cast<const char*>(string_a),
                                   reinterpret_cast<const char*>(string_b), n);
    if (order != 0) {
        return order < 0 ? 1 : 0;
    }
    return length_a > length_b ? 1 : 0;
}

// The slot's own offset stays; every string behind it moves, even when the
// length does not change.
void resize_string_slot(uint32_t* offsets, uint8_t* array, uint32_t string_count,
                        uint32_t slot, uint8_t new_length) {
    const uint32_t last_slot = string_count - 1;
    if (slot == last_slot) {
        array[offsets[slot]] = new_length;
        return;
    }
    const uint8_t old_length = array[offsets[slot]];
    const uint32_t from = offsets[slot + 1];
    const uint32_t end = offsets[last_slot] + array[offsets[last_slot]] + 1;
    svc_move(array + offsets[slot] + new_length + 1, array + from, end - from);
    const uint32_t shift = static_cast<uint32_t>(new_length) - old_length;  // wraps when shrinking
    for (uint32_t s = slot + 1; s <= last_slot; ++s) {
        offsets[s] += shift;
    }
    array[offsets[slot]] = new_length;
}

static void exchange_string_slots(uint32_t* offsets, uint8_t* array, uint32_t string_count,
                                  uint32_t x, uint32_t y, uint8_t* temp) {
    svc_move(temp, array + offsets[x], array[offsets[x]] + 1u);
    resize_string_slot(offsets, array, string_count, x, array[offsets[y]]);
    svc_move(array + offsets[x], array + offsets[y], array[offsets[y]] + 1u);
    resize_string_slot(offsets, array, string_count, y, temp[0]);
    svc_move(array + offsets[y], temp, temp[0] + 1u);
}

// The heap is rooted at slot 1 with slot 0 above it: slot i >= 1 has the
// children 2i and 2i + 1, and slot 0's only candidate child is slot 1.
void sift_string(uint32_t* offsets, uint8_t* array, uint32_t string_count, uint32_t i,
                 uint32_t j) {
    uint8_t temp[string_exchange_bytes];
    uint32_t k = 2 * i;
    while (k <= j) {
        if (k < j && string_before(offsets, array, k, k + 1) == 1) {
            ++k;
        }
        if (string_before(offsets, array, i, k) != 1) {
            return;
        }
        exchange_string_slots(offsets, array, string_count, k, i, temp);
        i = k;
        k = 2 * i;
    }
}

void heap_sort_strings(uint32_t* offsets, uint8_t* array, uint32_t string_count, uint32_t top) {
    uint8_t temp[string_exchange_bytes];
    for (uint32_t i = top / 2; i > 0; --i) {
        sift_string(offsets, array, string_count, i, top);
    }
    for (uint32_t i = top; i > 0; --i) {
        sift_string(offsets, array, string_count, 0, i);
        exchange_string_slots(offsets, array, string_count, 0, i, temp);
    }
}

bool string_array_sorted(const uint8_t* array, uint32_t element_count) {
    uint32_t pair[2] = {0, 0};  // offsets of the string before and the current one
    uint32_t p = 0;
    bool first = true;
    while (p < element_count) {
        pair[1] = p;
        if (!first && string_before(pair, array, 1, 0) == 1) {
            return false;
        }
        first = false;
        pair[0] = p;
        p += array[p] + 1u;
    }
    return p == element_count;
}

// ---- Pass -------------------------------------------------------------------

uint32_t string_sort_pass(uint8_t* strings, uint32_t array_count, uint32_t element_count) {
    // Build the strings and their offsets before the stopwatch starts:
    // neither is part of sorting an array.
    uint32_t string_count = 0;
    uint32_t* offsets = fill_string_arrays(strings, array_count, &string_count, element_count);
    const uint32_t stride_bytes = element_count + string_spare_bytes;
    const uint32_t start_ticks = svc_stopwatch_start();
    for (uint32_t i = 0; i < array_count; ++i) {
        heap_sort_strings(offsets + static_cast<size_t>(string_count) * i,
                          strings + static_cast<size_t>(stride_bytes) * i, string_count,
                          string_count - 1);
    }
    const uint32_t pass_ticks = svc_stopwatch_stop(start_ticks);
    int ignored_code = 0;
    svc_free(offsets, &ignored_code);
    return pass_ticks;
}

// ---- Entry ------------------------------------------------------------------


uint16_t string_sort_next_array_count(uint16_t tried_count) {
    if (tried_count >= string_max_array_count) {
        std::printf("%s -- %u arrays per pass are still too short; NUMSTRARRAYS cannot go higher.\n",
                    string_sort_label, static_cast<unsigned>(string_max_array_count));
        svc_error_exit();
    }
    return static_cast<uint16_t>(tried_count + 1);
}

// The fill always builds one string in array 0: refuse sizes that leave it
// no room before any block is obtained.
static void refuse_empty_sizes(const StringSortParams& params) {
    if (params.element_count == 0) {
        std::printf("%s -- STRARRAYSIZE is 0; an array needs at least one byte.\n",
                    string_sort_label);
        svc_error_exit();
    }
    if (params.size_fixed != 0 && params.array_count == 0) {
        std::printf("%s -- NUMSTRARRAYS is 0; a pass needs at least one array.\n",
                    string_sort_label);
        svc_error_exit();
    }
}

// Nothing is held yet, so a refused block is not released.
static uint8_t* obtain_string_block(uint32_t element_count, uint16_t array_count) {
    const uint32_t size_bytes = svc_block_bytes(
        static_cast<uint64_t>(array_count) * (uint64_t{element_count} + string_spare_bytes),
        string_sort_label, nullptr, 0);
    return static_cast<uint8_t*>(svc_alloc_or_exit(size_bytes, string_sort_label, nullptr, 0));
}

void string_sort_test() {
    StringSortParams& params = string_sort_params;
    refuse_empty_sizes(params);
    uint8_t* block = nullptr;
    int ignored_code = 0;

    // Calibrate
    if (params.size_fixed == 0) {
        params.array_count = 1;
        for (;;) {
            block = obtain_string_block(params.element_count, params.array_count);
            const uint32_t pass_ticks =
                string_sort_pass(block, params.array_count, params.element_count);
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                break;
            }
            svc_free(block, &ignored_code);
            params.array_count = string_sort_next_array_count(params.array_count);
        }
    } else {
        block = obtain_string_block(params.element_count, params.array_count);
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        return SvcPassResult{string_sort_pass(block, params.array_count, params.element_count),
                             static_cast<double>(params.array_count)};
    });
    svc_free(block, &ignored_code);

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
}
