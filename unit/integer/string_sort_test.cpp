/*
 * Checks the string sort on packed strings, each a length byte followed by its content, stored end
 * to end and found through a table of offsets. The tests climb from the comparison and the
 * resizing of one slot to the heap sort, the self-check, the fill, the pass and the complete test
 * with its calibration. Since strings differ in length, sorting moves bytes and must keep the
 * offsets in step, so many checks walk the length bytes again and compare the result with the
 * table. The entry tests reset global settings first, and runs that must end the process execute
 * in a child through EXPECT_EXIT.
 */
#include "tests/integer/string_sort.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "services/services.h"
#include "support/exit_output.h"

namespace {

using Packed = std::vector<uint8_t>;  // a length byte, then the content

// One array of packed strings with its offsets, as the fill lays them out,
// with the spare room behind it.
struct StringArray {
    // Holds the strings followed by string_spare_bytes of 0xEE, the room a slot needs when it
    // grows before another one shrinks.
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> offsets;
    // Counts the bytes the strings occupy, without the spare room; count() gives the number of
    // strings.
    uint32_t element_count = 0;

    explicit StringArray(const std::vector<Packed>& strings) {
        for (const Packed& s : strings) {
            offsets.push_back(static_cast<uint32_t>(bytes.size()));
            bytes.insert(bytes.end(), s.begin(), s.end());
        }
        // Must be taken before the resize below, or the spare bytes would count as strings.
        element_count = static_cast<uint32_t>(bytes.size());
        bytes.resize(bytes.size() + string_spare_bytes, 0xEE);
    }
    uint32_t count() const { return static_cast<uint32_t>(offsets.size()); }
};

// The strings of one array, walked by their length bytes.
std::vector<Packed> walk_strings(const uint8_t* array, uint32_t element_count) {
    std::vector<Packed> strings;
    // The step is the length plus one for the length byte itself, so even an empty string advances
    // p and the loop ends. The last string must end within the array, because its bytes are copied
    // without a further bound check.
    for (uint32_t p = 0; p < element_count; p += array[p] + 1u) {
        strings.emplace_back(array + p, array + p + array[p] + 1);
    }
    return strings;
}

// Uses plain byte order, not the order of string_before. It only brings two lists into a common
// form, so that they can be compared as collections whatever order equal strings ended up in.
std::vector<Packed> sorted_copy(std::vector<Packed> strings) {
    std::sort(strings.begin(), strings.end());
    return strings;
}

}  // namespace

// ---- Order ------------------------------------------------------------------------

struct OrderCase {
    const char* name;
    Packed a;
    Packed b;
    int a_before_b;
    int b_before_a;
};

TEST(StringBefore, OrderOfPairs) {
    const std::vector<OrderCase> cases = {
        {"shorter first, whatever the content", {2, 253, 253}, {3, 0, 0, 0}, 1, 0},
        {"length 1 strings are all equal", {1, 7}, {1, 200}, 0, 0},
        {"last content byte takes no part", {3, 5, 6, 7}, {3, 5, 6, 9}, 0, 0},
        {"content bytes are unsigned", {3, 0x7F, 9, 9}, {3, 0x80, 0, 0}, 1, 0},
        {"first differing content byte decides", {4, 1, 2, 9, 0}, {4, 1, 3, 0, 0}, 1, 0},
        {"a shared zero byte ends the comparison", {4, 1, 0, 9, 1}, {4, 1, 0, 3, 2}, 0, 0},
        {"a zero byte in one string only is small", {3, 0, 5, 1}, {3, 1, 0, 1}, 1, 0},
        {"empty sorts after non-empty", {1, 250}, {0}, 1, 0},
        {"empty after the longest", {76, 253}, {0}, 1, 0},
        {"two empty strings are equal", {0}, {0}, 0, 0},
        {"equal strings", {3, 4, 5, 6}, {3, 4, 5, 6}, 0, 0},
    };
    for (OrderCase c : cases) {
        SCOPED_TRACE(c.name);
        // The loop variable is a copy, so the table stays as written. For {76, 253} this appends
        // 75 zero bytes to reach 77; the other cases already have length + 1 bytes and do not
        // change.
        c.a.resize(c.a[0] + 1u);  // the long case lists only its first content byte
        StringArray array({c.a, c.b});
        EXPECT_EQ(string_before(array.offsets.data(), array.bytes.data(), 0, 1), c.a_before_b);
        EXPECT_EQ(string_before(array.offsets.data(), array.bytes.data(), 1, 0), c.b_before_a);
        // A string never comes before itself, as a strict order requires.
        EXPECT_EQ(string_before(array.offsets.data(), array.bytes.data(), 0, 0), 0);
    }
}

// ---- Resize -----------------------------------------------------------------------

TEST(ResizeStringSlot, MovesEverythingBehindTheSlotAndKeepsItsOffset) {
    const std::vector<Packed> strings = {{2, 1, 2}, {3, 4, 5, 6}, {1, 7}, {2, 8, 9}};
    struct ResizeCase {
        uint32_t slot;
        uint8_t new_length;
    };
    // The strings start at 0, 3, 7 and 9. Growing slot 1 from length 3 to 6 moves the later ones
    // to 10 and 12; shrinking it to 0 moves them to 4 and 6. Slots 0 and 2 keep their length, so
    // nothing may move, and slot 3 has nothing behind it.
    for (const ResizeCase c : {ResizeCase{1, 6}, ResizeCase{1, 0}, ResizeCase{0, 2},
                               ResizeCase{3, 5}, ResizeCase{2, 1}}) {
        SCOPED_TRACE(testing::Message() << "slot " << c.slot << " to " << int{c.new_length});
        StringArray array(strings);
        const uint32_t slot_offset = array.offsets[c.slot];
        resize_string_slot(array.offsets.data(), array.bytes.data(), array.count(), c.slot,
                           c.new_length);
        EXPECT_EQ(array.offsets[c.slot], slot_offset);
        EXPECT_EQ(array.bytes[slot_offset], c.new_length);
        // The next string starts right behind the resized slot: its length byte plus new_length
        // content bytes.
        uint32_t expected_offset = slot_offset + c.new_length + 1;
        for (uint32_t s = c.slot + 1; s < array.count(); ++s) {
            EXPECT_EQ(array.offsets[s], expected_offset) << s;
            // Compares the length byte together with the content. A tail copied in the wrong
            // direction would overwrite itself and show up here.
            const Packed moved(array.bytes.begin() + array.offsets[s],
                               array.bytes.begin() + array.offsets[s] + strings[s].size());
            EXPECT_EQ(moved, strings[s]) << s;
            expected_offset += static_cast<uint32_t>(strings[s].size());
        }
        // Strings in front of the slot must keep their places.
        for (uint32_t s = 0; s < c.slot; ++s) {
            EXPECT_EQ(array.offsets[s], StringArray(strings).offsets[s]);
        }
    }
}

// ---- Heap sort --------------------------------------------------------------------

TEST(HeapSortStrings, HandTableSortsIntoTheOrder) {
    const std::vector<Packed> input = {
        {2, 7, 1}, {0}, {3, 1, 2, 3}, {1, 9}, {2, 3, 4}, {5, 9, 9, 9, 9, 9}, {1, 2}};
    // Lengths ascending, one length by content, the empty string last; the two
    // strings of length 1 are equal, so either may come first.
    StringArray array(input);
    // The last argument is the inclusive index of the top string, 6 for these seven, next to the
    // plain count.
    heap_sort_strings(array.offsets.data(), array.bytes.data(), array.count(), array.count() - 1);
    std::vector<Packed> sorted = walk_strings(array.bytes.data(), array.element_count);
    // Has to stop the test on failure, since the lines below index the list and read five strings
    // from position 2.
    ASSERT_EQ(sorted.size(), input.size());
    EXPECT_EQ(sorted[0][0], 1);
    EXPECT_EQ(sorted[1][0], 1);
    const std::vector<Packed> rest = {{2, 3, 4}, {2, 7, 1}, {3, 1, 2, 3}, {5, 9, 9, 9, 9, 9}, {0}};
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), sorted.begin() + 2));
    // Resizing slots during the sort could damage content, so the strings must also be the same
    // ones as before.
    EXPECT_EQ(sorted_copy(sorted), sorted_copy(input));
    uint32_t p = 0;
    for (uint32_t s = 0; s < array.count(); ++s) {
        // The sorted strings start at 0, 2, 4, 7, 10, 14 and 20; the empty one takes the last of
        // the 21 bytes.
        EXPECT_EQ(array.offsets[s], p) << "offsets follow the moved strings";
        p += array.bytes[p] + 1u;
    }
    EXPECT_TRUE(string_array_sorted(array.bytes.data(), array.element_count));
}

TEST(HeapSortStrings, OneStringIsLeftAlone) {
    StringArray array({{3, 1, 2, 3}});
    // The copy includes the spare bytes, so a write behind the string would show as well.
    const std::vector<uint8_t> before = array.bytes;
    heap_sort_strings(array.offsets.data(), array.bytes.data(), 1, 0);
    EXPECT_EQ(array.bytes, before);
}

// ---- Self-check -------------------------------------------------------------------

TEST(StringArraySorted, FindsDisorderAndABrokenChain) {
    // The sizes 2, 3 and 1 add up to 6. Each temporary StringArray lives until the end of its
    // statement, so the pointer into its bytes stays valid during the call.
    EXPECT_TRUE(string_array_sorted(StringArray({{1, 5}, {2, 1, 1}, {0}}).bytes.data(), 6));
    EXPECT_FALSE(string_array_sorted(StringArray({{2, 1, 1}, {1, 5}, {0}}).bytes.data(), 6));
    EXPECT_FALSE(string_array_sorted(StringArray({{0}, {1, 5}}).bytes.data(), 3));
    // The chain of lengths must end exactly at the array's end.
    EXPECT_FALSE(string_array_sorted(StringArray({{1, 5}, {2, 1, 1}}).bytes.data(), 4));
}

// ---- Fill -------------------------------------------------------------------------

class StringFill : public testing::Test {
protected:
    void SetUp() override { set_starting_values(); }

    // Fills array_count arrays of element_count bytes into a block whose
    // spare bytes are marked, and returns the strings of array 0.
    std::vector<Packed> fill(uint32_t element_count, uint32_t array_count) {
        block.assign(static_cast<size_t>(element_count + string_spare_bytes) * array_count, 0xEE);
        uint32_t* offsets = fill_string_arrays(block.data(), array_count, &count, element_count);
        offsets_copy.assign(offsets, offsets + static_cast<size_t>(count) * array_count);
        int code = 0;
        svc_free(offsets, &code);
        EXPECT_EQ(code, 0);
        return walk_strings(block.data(), element_count);
    }
    std::vector<uint8_t> block;
    std::vector<uint32_t> offsets_copy;
    uint32_t count = 0;
};

TEST_F(StringFill, StringsEndExactlyAtTheArrayEndInEveryArray) {
    // Sizes 1 to 3 leave hardly any room for a string, 80 is just above the 77 bytes of the
    // longest one, and 8111 holds many.
    for (uint32_t element_count : {1u, 2u, 3u, 80u, 8111u}) {
        SCOPED_TRACE(element_count);
        constexpr uint32_t arrays = 3;
        const std::vector<Packed> strings = fill(element_count, arrays);
        ASSERT_EQ(strings.size(), count);
        uint32_t bytes = 0;
        for (size_t s = 0; s < strings.size(); ++s) {
            const uint8_t length = strings[s][0];
            // Only the last string may be empty, as a result of being cut to fit the end of the
            // array.
            if (s + 1 < strings.size()) {
                EXPECT_GE(length, 1);
            }
            EXPECT_LE(length, 76);
            for (size_t b = 1; b < strings[s].size(); ++b) {
                EXPECT_LE(strings[s][b], 253);
            }
            EXPECT_EQ(offsets_copy[s], bytes);
            bytes += length + 1u;
        }
        EXPECT_EQ(bytes, element_count);
        const uint32_t stride = element_count + string_spare_bytes;
        for (uint32_t i = 0; i < arrays; ++i) {
            EXPECT_TRUE(std::equal(block.begin(), block.begin() + element_count,
                                   block.begin() + stride * i));
            // Equal tables in every array mean that offsets count from the start of their own
            // array, not from the start of the block.
            EXPECT_TRUE(std::equal(offsets_copy.begin(), offsets_copy.begin() + count,
                                   offsets_copy.begin() + count * i));
            EXPECT_TRUE(std::all_of(block.begin() + stride * i + element_count,
                                    block.begin() + stride * (i + 1),
                                    [](uint8_t b) { return b == 0xEE; }))
                << "spare bytes of array " << i << " untouched";
        }
    }
}

TEST_F(StringFill, OneByteHoldsOneEmptyString) {
    const std::vector<Packed> strings = fill(1, 1);
    EXPECT_EQ(strings, (std::vector<Packed>{{0}}));
}

TEST_F(StringFill, LastStringIsCutEmptyOrKeptWhole) {
    // Strings are drawn the same way whatever the array size, so the string
    // starts of a large fill tell where smaller arrays end.
    const std::vector<Packed> large = fill(8111, 1);
    // More than three strings ensure that string 2 is not the last of the large fill and so was
    // not cut itself.
    ASSERT_GT(large.size(), 3u);
    // If strings 0 and 1 took 30 bytes, string 2 would start at 30, and an array of 31 bytes would
    // have room for its length byte alone.
    const uint32_t start_2 = static_cast<uint32_t>(large[0].size() + large[1].size());
    const uint32_t start_3 = start_2 + static_cast<uint32_t>(large[2].size());

    // One byte behind string 1: string 2 is empty.
    std::vector<Packed> cut = fill(start_2 + 1, 1);
    EXPECT_EQ(cut, (std::vector<Packed>{large[0], large[1], {0}}));
    // String 2 ends exactly at the end: it is the last and keeps its length.
    cut = fill(start_3, 1);
    EXPECT_EQ(cut, (std::vector<Packed>{large[0], large[1], large[2]}));
    // One byte short: string 2 is the last, one shorter.
    cut = fill(start_3 - 1, 1);
    ASSERT_EQ(cut.size(), 3u);
    EXPECT_EQ(cut[2][0], large[2][0] - 1);
    // Content is skipped past the length byte, which differs by one; the bytes that remain must
    // match the start of the full string.
    EXPECT_TRUE(std::equal(cut[2].begin() + 1, cut[2].end(), large[2].begin() + 1));
}

// ---- Pass -------------------------------------------------------------------------

TEST_F(StringFill, PassLeavesEverySortedArrayWithTheSameStrings) {
    for (uint32_t element_count : {1u, 2u, 8111u}) {
        SCOPED_TRACE(element_count);
        constexpr uint32_t arrays = 3;
        // Serves as the reference because the pass draws the same strings as a separate fill,
        // whatever the array count.
        const std::vector<Packed> input = sorted_copy(fill(element_count, 1));
        const uint32_t stride = element_count + string_spare_bytes;
        std::vector<uint8_t> strings(static_cast<size_t>(stride) * arrays);
        string_sort_pass(strings.data(), arrays, element_count);
        EXPECT_EQ(svc_block_count, 0) << "the pass releases its offsets";
        for (uint32_t i = 0; i < arrays; ++i) {
            const uint8_t* array = strings.data() + stride * i;
            EXPECT_TRUE(string_array_sorted(array, element_count)) << i;
            // The order check does not notice a lost or altered string, so the strings are
            // compared with the input as well.
            EXPECT_EQ(sorted_copy(walk_strings(array, element_count)), input) << i;
        }
    }
}

// ---- Entry ------------------------------------------------------------------------

TEST(StringSortCalibration, ArrayCountGrowsByOneUpTo65535ThenTheRunEnds) {
    // Exercises the step function directly: 65534 may still grow to 65535, while a call with 65535
    // must end the process instead of returning a count.
    EXPECT_EQ(string_sort_next_array_count(1), 2);
    EXPECT_EQ(string_sort_next_array_count(65534), 65535);
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            string_sort_next_array_count(65535);
        },
        testing::ExitedWithCode(1), "^CPU:String Sort -- 65535 arrays per pass are still too short");
}

class StringSortEntry : public testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        string_sort_params.min_run_seconds = 0;
    }
    StringSortParams& params = string_sort_params;
};

TEST_F(StringSortEntry, CalibratesThenFixesTheSizeAndReleasesTheBlocks) {
    // No pass can fall short of zero ticks, so the run gets through calibration without needing a
    // large array count.
    calib_min_ticks = 0;
    string_sort_test();
    EXPECT_EQ(params.size_fixed, 1);
    EXPECT_GE(params.array_count, 1);
    EXPECT_GT(params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(StringSortEntry, FixedSizeRunsNoCalibrationPass) {
    // No pass can be long enough, so a calibration would not end here.
    calib_min_ticks = 0xFFFFFFFF;
    params.size_fixed = 1;
    params.array_count = 3;
    params.element_count = 200;
    string_sort_test();
    // A calibration would have changed the count of 3.
    EXPECT_EQ(params.array_count, 3);
    EXPECT_EQ(params.size_fixed, 1);
    EXPECT_GT(params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(StringSortEntry, RefusedStringBlockEndsTheRunWithTheErrorReport) {
    // The string block is requested both while calibrating and with a fixed size, and a refusal
    // must give the same report either way.
    for (int size_fixed : {0, 1}) {
        SCOPED_TRACE(size_fixed);
        params.size_fixed = size_fixed;
        params.array_count = 2;
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                svc_heap_limit_bytes = 64;
                string_sort_test();
            },
            testing::ExitedWithCode(1), "^ERROR CONDITION\nContext: CPU:String Sort\nCode: 1$");
    }
}

TEST_F(StringSortEntry, RefusedOffsetsEndTheRunWithTheirOwnReport) {
    // The offsets are smaller than the string block, so a heap limit cannot
    // refuse them alone: fill the block table instead, leaving one entry
    // for the string block. A block refused for a full table stays
    // allocated, so a leak-checking build adds its report after ours.
    static char placeholder[svc_table_size];
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            for (int i = 0; i < svc_table_size - 1; ++i) {
                // Each entry gets its own address from the static array. The table is filled
                // inside the child, so the parent process and later tests keep theirs unchanged.
                svc_table_add(&placeholder[i], &placeholder[i]);
            }
            string_sort_test();
        },
        testing::ExitedWithCode(1), "^ERROR CONDITION\nContext: CPU:Stringsort\nCode: 2");
}

TEST_F(StringSortEntry, BlockPastThirtyTwoBitsIsRefused) {
    // element_count + 100 would wrap in 32 bits to a block of a few bytes.
    params.element_count = 0xFFFFFFF0;
    // The sum is 4294967280 + 100 = 4294967380; wrapped to 32 bits it would be just 84.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            string_sort_test();
        },
        testing::ExitedWithCode(1), "^CPU:String Sort -- buffer of 4294967380 bytes");
}

TEST_F(StringSortEntry, EmptySizesAreRefusedBeforeAnyBlock) {
    params.element_count = 0;
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            string_sort_test();
        },
        testing::ExitedWithCode(1), "^CPU:String Sort -- STRARRAYSIZE is 0");

    // Restores a usable element count so that the run reaches the second check, and fixes the size
    // so that the zero array count is used as given.
    params.element_count = 8111;
    params.size_fixed = 1;
    params.array_count = 0;
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            string_sort_test();
        },
        testing::ExitedWithCode(1), "^CPU:String Sort -- NUMSTRARRAYS is 0");
}
