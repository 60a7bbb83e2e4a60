/*
 * Checks the integer sort from the bottom up: single sift steps and the heap sort, the fill that
 * supplies the input, the pass that joins fill and sort, and the complete test with its
 * calibration. A block holds equally long arrays back to back, so array k starts at n * k. The
 * entry tests work on global settings: the fixture resets them, then each test sets the tick
 * threshold, sizes or heap limit before it calls numeric_sort_test. Runs that must end the process
 * go through EXPECT_EXIT, which executes them in a child process, so settings changed inside it do
 * not reach the next case.
 */
#include "tests/integer/numeric_sort.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "harness/harness.h"
#include "services/services.h"
#include "support/exit_output.h"

// ---- Heap sort ----------------------------------------------------------------

TEST(HeapSortNumbers, WorkedExampleBuildAndSortPhases) {
    // A hand trace of [2, 1, 4, 3, 5] with bottom 0 and top 4.
    std::vector<int32_t> a = {2, 1, 4, 3, 5};
    // The children of i are 2i and 2i + 1, so 4 / 2 is the last parent. Sifting i = 2 swaps 4 with
    // 5 and gives [2, 1, 5, 3, 4]; sifting i = 1 then takes the 1 down past 5 and 4.
    for (uint32_t i = 4 / 2; i > 0; --i) {
        sift_number(a.data(), i, 4);
    }
    EXPECT_EQ(a, (std::vector<int32_t>{2, 5, 4, 3, 1})) << "element 0 stays out of the build";

    const std::vector<std::vector<int32_t>> after_step = {
        {1, 4, 2, 3, 5}, {1, 3, 2, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}};
    // Element 0 joins the heap here, above element 1. For i = 4 the sift takes 2 down past 5 and
    // 4, giving [5, 4, 2, 3, 1], and the swap parks 5 at the end. The next sift stops at i = 3, so
    // parked values stay put.
    for (uint32_t i = 4; i > 0; --i) {
        SCOPED_TRACE(i);
        sift_number(a.data(), 0, i);
        std::swap(a[0], a[i]);
        EXPECT_EQ(a, after_step[4 - i]);
    }

    std::vector<int32_t> whole = {2, 1, 4, 3, 5};
    // Both bounds are inclusive indexes: 4 names the last element, not the count.
    heap_sort_numbers(whole.data(), 0, 4);
    EXPECT_EQ(whole, (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

struct SortCase {
    const char* name;
    std::vector<int32_t> values;
};

TEST(HeapSortNumbers, LeavesEachArraySortedWithTheSameValues) {
    const std::vector<SortCase> cases = {
        {"one element", {7}},
        {"two, descending", {9, -9}},
        {"two, ascending", {-9, 9}},
        {"negatives before positives", {3, -1, 2}},
        {"all equal", {4, 4, 4, 4, 4, 4}},
        {"duplicates", {5, 1, 5, 0, 1, 5, 0, 2}},
        {"descending", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
        {"extremes", {INT32_MAX, 0, INT32_MIN, -1, INT32_MAX, INT32_MIN, 1}},
    };
    for (const SortCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> sorted = c.values;
        // The inclusive top needs at least one value in each case: for an empty vector, size - 1
        // would wrap to 0xFFFFFFFF after the cast.
        heap_sort_numbers(sorted.data(), 0, static_cast<uint32_t>(sorted.size() - 1));
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
        // Order alone would also accept an array overwritten with one repeated value; this catches
        // lost or doubled elements.
        EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), c.values.begin()));
    }
}

TEST(HeapSortNumbers, SortsTheGeneratedArray) {
    constexpr uint32_t n = 8111;
    std::vector<int32_t> a(n);
    fill_numeric_arrays(a.data(), n, 1);
    const std::vector<int32_t> input = a;
    heap_sort_numbers(a.data(), 0, n - 1);
    EXPECT_TRUE(std::is_sorted(a.begin(), a.end()));
    EXPECT_TRUE(std::is_permutation(a.begin(), a.end(), input.begin()));
}

// ---- Fill -----------------------------------------------------------------------

TEST(FillNumericArrays, SameGeneratorValuesInEveryArrayAndNothingBeyond) {
    constexpr uint32_t n = 500;
    constexpr uint16_t arrays = 3;
    constexpr int32_t sentinel = 0x5A5A5A5A;  // outside the generator's range
    // Elements 0 to 1499 belong to the three arrays; 1500 to 1503 are guards that show a write
    // past the end.
    std::vector<int32_t> block(n * arrays + 4, sentinel);

    rng_next(0);  // the fill must reset the generator itself
    fill_numeric_arrays(block.data(), n, arrays);

    // The generator's values lie within +-999,562.
    for (uint32_t i = 0; i < n; ++i) {
        EXPECT_GE(block[i], -999562);
        EXPECT_LE(block[i], 999562);
    }
    for (uint32_t k = 1; k < arrays; ++k) {
        EXPECT_TRUE(std::equal(block.begin(), block.begin() + n, block.begin() + n * k)) << k;
    }
    for (size_t i = n * arrays; i < block.size(); ++i) {
        EXPECT_EQ(block[i], sentinel);
    }

    // A fill of one array must give the same sequence, so the values depend neither on the array
    // count nor on earlier draws.
    std::vector<int32_t> again(n);
    fill_numeric_arrays(again.data(), n, 1);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), block.begin()));
}

// ---- Pass and self-check ------------------------------------------------------

TEST(NumericSortPass, SortsEveryArrayOfTheFill) {
    constexpr uint32_t n = 8111;
    constexpr uint16_t arrays = 4;
    std::vector<int32_t> expected(n);
    fill_numeric_arrays(expected.data(), n, 1);
    std::sort(expected.begin(), expected.end());

    // The block starts as zeros, so matching the sorted fill proves that the pass fills the arrays
    // itself before it sorts them.
    std::vector<int32_t> block(n * arrays);
    numeric_sort_pass(block.data(), n, arrays);
    EXPECT_TRUE(numeric_arrays_sorted(block.data(), n, arrays));
    for (uint32_t k = 0; k < arrays; ++k) {
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), block.begin() + n * k)) << k;
    }
}

TEST(NumericArraysSorted, FindsOneMisplacedElementInAnyArray) {
    // The middle array holds 4, 6, 5. The first change turns it into 4, 6, 6; the second makes the
    // last array 7, 8, 6, which a check of two arrays must not see.
    std::vector<int32_t> block = {1, 2, 3, 4, 6, 5, 7, 8, 9};
    EXPECT_FALSE(numeric_arrays_sorted(block.data(), 3, 3));
    block[5] = 6;
    EXPECT_TRUE(numeric_arrays_sorted(block.data(), 3, 3)) << "equal neighbours are in order";
    block[8] = 6;
    EXPECT_FALSE(numeric_arrays_sorted(block.data(), 3, 3));
    EXPECT_TRUE(numeric_arrays_sorted(block.data(), 3, 2)) << "only the arrays asked for";
}

// ---- Entry --------------------------------------------------------------------

class NumericSortEntry : public testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        numeric_sort_params.min_run_seconds = 0;
    }
    NumericSortParams& params = numeric_sort_params;
};

TEST_F(NumericSortEntry, CalibratesThenFixesTheSizeAndReleasesTheBlock) {
    // With a threshold of zero ticks any pass counts as long enough, so calibration can settle at
    // once.
    calib_min_ticks = 0;
    numeric_sort_test();
    EXPECT_EQ(params.size_fixed, 1);
    EXPECT_GE(params.array_count, 1);
    EXPECT_LE(params.array_count, numeric_sort_max_array_count + 1);
    EXPECT_GT(params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(NumericSortEntry, FixedSizeRunsNoCalibrationPass) {
    // No pass can be long enough, so a calibration would end at its limit.
    calib_min_ticks = 0xFFFFFFFF;
    params.size_fixed = 1;
    params.array_count = 3;
    params.element_count = 200;
    numeric_sort_test();
    // Calibration would have replaced the count or ended the run, so an unchanged 3 shows that it
    // was skipped.
    EXPECT_EQ(params.array_count, 3);
    EXPECT_EQ(params.size_fixed, 1);
    EXPECT_GT(params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(NumericSortEntry, ArrayCountZeroIsFineWhenCalibrating) {
    calib_min_ticks = 0;
    params.array_count = 0;
    numeric_sort_test();
    EXPECT_GE(params.array_count, 1);
    EXPECT_GT(params.rate, 0.0);
}

TEST_F(NumericSortEntry, CalibrationLimitComesAfterTenThousandAndOneArrays) {
    // Every pass is too short. With one integer per array and blocks placed
    // at the heap address, a heap limit of 4 x n bytes lets exactly the
    // counts up to n be tried: an attempt after them shows as a refused buffer.
    struct LimitCase {
        uint32_t heap_limit_bytes;
        const char* last_output;
    };
    // With 40000 bytes the try at 10001 arrays is refused. With 40004 bytes it fits, and the limit
    // message must come before a try at 10002, which would print the error report instead.
    const LimitCase cases[] = {
        {4 * 10000, "^ERROR CONDITION\nContext: CPU:Numeric Sort\nCode: 1$"},
        {4 * 10001, "^CPU:NSORT -- NUMNUMARRAYS hit.\n$"},
    };
    calib_min_ticks = 0xFFFFFFFF;
    params.element_count = 1;
    svc_alignment = 0;
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.heap_limit_bytes);
        // EXPECT_EXIT matches stderr only, hence the redirect. The pattern is anchored at both
        // ends, so other output before or after the message fails the test.
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                svc_heap_limit_bytes = c.heap_limit_bytes;
                numeric_sort_test();
            },
            testing::ExitedWithCode(1), c.last_output);
    }
}

TEST_F(NumericSortEntry, RefusedBufferEndsTheRunWithTheErrorReport) {
    // Both ways to the buffer are covered: 0 allocates while calibrating, 1 goes straight to the
    // fixed size. The limit of 64 bytes has room for just 16 integers.
    for (int size_fixed : {0, 1}) {
        SCOPED_TRACE(size_fixed);
        params.size_fixed = size_fixed;
        params.array_count = 2;
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                svc_heap_limit_bytes = 64;
                numeric_sort_test();
            },
            testing::ExitedWithCode(1),
            "^ERROR CONDITION\nContext: CPU:Numeric Sort\nCode: 1$");
    }
}

TEST_F(NumericSortEntry, BlockPastThirtyTwoBitsIsRefused) {
    // 4 x 2^30 integers x 1 array is 2^32 bytes.
    params.element_count = 0x40000000;
    // In 32 bits this product would wrap to 0, so the message must show the full size.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            numeric_sort_test();
        },
        testing::ExitedWithCode(1), "^CPU:Numeric Sort -- buffer of 4294967296 bytes");
}

TEST_F(NumericSortEntry, EmptySizesAreRefusedBeforeAnyBlock) {
    params.element_count = 0;
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            numeric_sort_test();
        },
        testing::ExitedWithCode(1), "^CPU:Numeric Sort -- NUMARRAYSIZE is 0");

    // A valid element count gets past the first check. The size must be fixed as well, because
    // calibration accepts an array count of zero.
    params.element_count = 8111;
    params.size_fixed = 1;
    params.array_count = 0;
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            numeric_sort_test();
        },
        testing::ExitedWithCode(1), "^CPU:Numeric Sort -- NUMNUMARRAYS is 0");
}
