// Numeric sort test: heap sorts of arrays of signed 32-bit integers.
// Timed: the in-place sorts of every array of a pass, nothing else.
// Work unit of rate: one array sorted.
#include "tests/integer/numeric_sort.h"

#include <cstdio>
#include <cstring>

#include "harness/harness.h"
#include "services/services.h"

// numeric_sort_params lives in the test table (harness/test_table.cpp).

constexpr const char* numeric_sort_label = "CPU:Numeric Sort";
constexpr uint64_t numeric_cell_bytes = 4;

// ---- Data -------------------------------------------------------------------

// Every pass sorts the same values: the first array from the reset
// generator, the others copies of it.
void fill_numeric_arrays(int32_t* array, uint32_t element_count, uint16_t array_count) {
    rng_next(1);
    for (uint32_t i = 0; i < element_count; ++i) {
        array[i] = rng_next(0);
    }
    const size_t array_bytes = static_cast<size_t>(element_count) * sizeof(int32_t);
    for (uint32_t k = 1; k < array_count; ++k) {
        std::memcpy(array + static_cast<size_t>(element_count) * k, array, array_bytes);
    }
}

// ---- Work -------------------------------------------------------------------

// The heap is rooted at element 1 with element 0 above it: node i >= 1 has
// the children 2i and 2i + 1, and node 0's only candidate child is node 1.
void sift_number(int32_t* array, uint32_t i, uint32_t j) {
    while (2 * i <= j) {
        uint32_t k = 2 * i;
        if (k < j && array[k] < array[k + 1]) {
            ++k;
        }
        if (!(array[i] < array[k])) {
            return;
        }
        const int32_t held = array[i];
        array[i] = array[k];
        array[k] = held;
        i = k;
    }
}

void heap_sort_numbers(int32_t* array, uint32_t bottom, uint32_t top) {
    for (uint32_t i = top / 2; i > 0; --i) {
        sift_number(array, i, top);
    }
    for (uint32_t i = top; i > 0; --i) {
        sift_number(array, bottom, i);
        const int32_t largest = array[0];
        array[0] = array[i];
        array[i] = largest;
    }
}

bool numeric_arrays_sorted(const int32_t* array, uint32_t element_count,
                           uint16_t array_count) {
    for (uint32_t k = 0; k < array_count; ++k) {
        const int32_t* a = array + static_cast<size_t>(element_count) * k;
        for (uint32_t i = 1; i < element_count; ++i) {
            if (a[i] < a[i - 1]) {
                return false;
            }
        }
    }
    return true;
}

// ---- Pass -------------------------------------------------------------------

uint32_t numeric_sort_pass(int32_t* array, uint32_t element_count, uint16_t array_count) {
    // Fill before the stopwatch starts: building the data is not part of
    // sorting an array.
    fill_numeric_arrays(array, element_count, array_count);
    const uint32_t start_ticks = svc_stopwatch_start();
    for (uint32_t k = 0; k < array_count; ++k) {
        heap_sort_numbers(array + static_cast<size_t>(element_count) * k, 0, element_count - 1);
    }
    return svc_stopwatch_stop(start_ticks);
}

// ---- Entry ------------------------------------------------------------------


// An empty array has no last index, and a pass needs at least one array:
// refuse both before any block is obtained.
static void refuse_empty_sizes(const NumericSortParams& params) {
    if (params.element_count == 0) {
        std::printf("%s -- NUMARRAYSIZE is 0; an array needs at least one integer.\n",
                    numeric_sort_label);
        svc_error_exit();
    }
    if (params.size_fixed != 0 && params.array_count == 0) {
        std::printf("%s -- NUMNUMARRAYS is 0; a pass needs at least one array.\n",
                    numeric_sort_label);
        svc_error_exit();
    }
}

static int32_t* obtain_numeric_block(uint32_t element_count, uint16_t array_count) {
    const uint32_t size_bytes = svc_block_bytes(
        numeric_cell_bytes * element_count * array_count, numeric_sort_label, nullptr, 0);
    // Nothing else is held. A refused address is never recorded, so releasing
    // it, as this test's failure path does, would change nothing.
    return static_cast<int32_t*>(svc_alloc_or_exit(size_bytes, numeric_sort_label, nullptr, 0));
}

void numeric_sort_test() {
    NumericSortParams& params = numeric_sort_params;
    refuse_empty_sizes(params);
    int32_t* block = nullptr;
    int ignored_code = 0;

    // Calibrate
    if (params.size_fixed == 0) {
        params.array_count = 1;
        for (;;) {
            block = obtain_numeric_block(params.element_count, params.array_count);
            const uint32_t pass_ticks =
                numeric_sort_pass(block, params.element_count, params.array_count);
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                break;
            }
            svc_free(block, &ignored_code);
            const uint16_t tried_count = params.array_count;
            params.array_count = static_cast<uint16_t>(tried_count + 1);
            if (tried_count > numeric_sort_max_array_count) {
                std::printf("CPU:NSORT -- NUMNUMARRAYS hit.\n");
                svc_error_exit();
            }
        }
    } else {
        block = obtain_numeric_block(params.element_count, params.array_count);
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        return SvcPassResult{numeric_sort_pass(block, params.element_count, params.array_count),
                             static_cast<double>(params.array_count)};
    });
    svc_free(block, &ignored_code);

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
}
