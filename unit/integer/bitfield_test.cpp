/*
 * Checks packed 32-bit bitmaps against a slow bit-by-bit model in a vector<bool>. Two tests apply
 * runs to the bitmap and to the model in step and compare them after each run. The fixture tests
 * then replay the runs that bitfield_pass records, and drive bitfield_test through calibration,
 * fixed sizes and refusals. Parameters, calibration ticks, generator state and the block count are
 * globals, so the fixture resets its starting values before each test, and the refusals run in
 * child processes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "harness/harness.h"
#include "services/services.h"
#include "tests/integer/bitfield.h"
#include "support/exit_output.h"

namespace {

// The order matters: the random test casts 0, 1 or 2 to this type, and traces print the number.
enum class RunKind { set, clear, toggle };

// The bitmap as the test reads it: bit b is bit b mod 32 of word b / 32.
std::vector<bool> model_of(const std::vector<uint32_t>& words) {
    // Bits start false and the loop overwrites all of them, so two words give 64 entries, and bit
    // 33 comes from bit 1 of word 1.
    std::vector<bool> bits(words.size() * 32);
    for (size_t b = 0; b < bits.size(); ++b) {
        bits[b] = ((words[b / 32] >> (b % 32)) & 1u) != 0;
    }
    return bits;
}

// The run must end within the model, because operator[] does not check the index. A count of 0
// changes nothing.
void apply_to_model(std::vector<bool>& bits, uint32_t first_bit, uint32_t bit_count, RunKind kind) {
    for (uint32_t b = first_bit; b < first_bit + bit_count; ++b) {
        bits[b] = kind == RunKind::set ? true : kind == RunKind::clear ? false : !bits[b];
    }
}

// Only a pointer goes to the bit functions, without the size of the bitmap, so the caller must
// keep first_bit + bit_count within words.size() * 32.
void apply_run(std::vector<uint32_t>& words, uint32_t first_bit, uint32_t bit_count, RunKind kind) {
    switch (kind) {
    case RunKind::set: set_or_clear_bit_run(words.data(), first_bit, bit_count, 1); break;
    case RunKind::clear: set_or_clear_bit_run(words.data(), first_bit, bit_count, 0); break;
    case RunKind::toggle: toggle_bit_run(words.data(), first_bit, bit_count); break;
    }
}

struct RunCase {
    uint32_t first_bit;
    uint32_t bit_count;
    RunKind kind;
};
// Applied in order to a five-word bitmap of alternating bits; no run reaches
// word 4, which must keep its fill.
constexpr RunCase run_cases[] = {
    {0, 0, RunKind::set},       {0, 0, RunKind::toggle},   {1, 1, RunKind::set},
    {0, 1, RunKind::clear},     {31, 2, RunKind::toggle},  {30, 4, RunKind::set},
    {32, 32, RunKind::clear},   {5, 64, RunKind::toggle},  {64, 64, RunKind::set},
    {0, 128, RunKind::toggle},  {127, 1, RunKind::clear},  {100, 3, RunKind::set},
    {7, 9, RunKind::set},       {7, 9, RunKind::set},      {7, 9, RunKind::toggle},
    {0, 128, RunKind::clear},
};

// The runs build on each other, which is why the cases cover both edges and repeats: {31, 2}
// crosses from word 0 into word 1, {0, 128} fills words 0 to 3 exactly, and {7, 9} is set twice
// before it is toggled.
TEST(BitRuns, MatchABitVectorModelRunByRun) {
    std::vector<uint32_t> words(5, bitfield_fill_word);
    std::vector<bool> model = model_of(words);
    for (const RunCase& c : run_cases) {
        SCOPED_TRACE(testing::Message() << "first " << c.first_bit << " count " << c.bit_count
                                        << " kind " << static_cast<int>(c.kind));
        apply_run(words, c.first_bit, c.bit_count, c.kind);
        apply_to_model(model, c.first_bit, c.bit_count, c.kind);
        // Stops at the first mismatch, since later runs would start from a bitmap that already
        // differs.
        ASSERT_EQ(model_of(words), model);
    }
    EXPECT_EQ(words[4], bitfield_fill_word);
}

TEST(BitRuns, MatchABitVectorModelOnRandomRuns) {
    // A fixed seed gives the same 500 runs each time, so a failing run number can be reproduced.
    std::mt19937 draw(20261221u);
    std::vector<uint32_t> words(8, bitfield_fill_word);
    std::vector<bool> model = model_of(words);
    for (int i = 0; i < 500; ++i) {
        const uint32_t first_bit = draw() % 256;
        // The modulus lets a run end exactly at bit 256, the end of the eight words, but not past
        // it. From first bit 255 the count is 0 or 1; from 0 it is 0 to 256.
        const uint32_t bit_count = draw() % (257 - first_bit);
        const RunKind kind = static_cast<RunKind>(draw() % 3);
        apply_run(words, first_bit, bit_count, kind);
        apply_to_model(model, first_bit, bit_count, kind);
        ASSERT_EQ(model_of(words), model) << "after run " << i;
    }
}

class BitfieldTest : public testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        // Set after the reset, which would otherwise be free to replace it; the tests then ask for
        // no minimum run time.
        bitfield_params.min_run_seconds = 0;
    }
};

// One pass on the default bitmap: the drawn runs, their sum and the bitmap
// they leave, checked against the model running set, clear, complement.
TEST_F(BitfieldTest, PassLeavesTheBitmapTheModelPredicts) {
    const uint32_t word_count = bitfield_params.bitfield_length;
    // The kinds repeat every three runs, so 31 runs give 11 sets, 10 clears and 10 toggles.
    const int32_t run_count = 31;
    std::vector<uint32_t> bitmap(word_count, 0);
    std::vector<BitRunOp> runs(run_count);
    // A nonzero start shows that the pass stores its own total and does not add to what was there.
    uint32_t bits_touched = 7;
    bitfield_pass(bitmap.data(), runs.data(), run_count, &bits_touched);

    std::vector<bool> model(size_t{word_count} * 32);
    for (size_t b = 0; b < model.size(); ++b) {
        // The fill is written out here as even bits set, independently of bitfield_fill_word, so a
        // changed constant would show up as a mismatch.
        model[b] = b % 2 == 0;
    }
    uint32_t bit_sum = 0;
    for (int32_t i = 0; i < run_count; ++i) {
        SCOPED_TRACE(i);
        // A start is at most 262139 and a length is less than 262140 minus the start, so the sum
        // stays at 262139 or below.
        EXPECT_LE(runs[i].first_bit + runs[i].bit_count, 262139u);
        bit_sum += runs[i].bit_count;
        const RunKind kind = i % 3 == 0 ? RunKind::set : i % 3 == 1 ? RunKind::clear : RunKind::toggle;
        apply_to_model(model, runs[i].first_bit, runs[i].bit_count, kind);
    }
    EXPECT_EQ(bits_touched, bit_sum);
    EXPECT_GT(bit_sum, 0u);
    EXPECT_EQ(model_of(bitmap), model);
    // Bit 262139 lies in word 8191, so words from bitfield_min_words on are beyond the reach of
    // the runs and must still hold the fill.
    for (uint32_t w = bitfield_min_words; w < word_count; ++w) {
        ASSERT_EQ(bitmap[w], bitfield_fill_word) << "word " << w;
    }
}

TEST_F(BitfieldTest, DrawsStartThenLengthFromTheResetGenerator) {
    std::vector<uint32_t> bitmap(bitfield_params.bitfield_length);
    std::vector<BitRunOp> runs(2);
    uint32_t bits_touched = 0;
    rng_next(0);  // leave the generator off its start: the pass must reset it
    bitfield_pass(bitmap.data(), runs.data(), 2, &bits_touched);

    // Replays the draws from the same reset. The order is fixed, because the range of the length
    // depends on the start just drawn, and the second run continues where the first stopped.
    rng_next(1);
    for (const BitRunOp& run : runs) {
        const int32_t first_bit = rng_abs_mod(262140);
        EXPECT_EQ(run.first_bit, static_cast<uint32_t>(first_bit));
        EXPECT_EQ(run.bit_count, static_cast<uint32_t>(rng_abs_mod(262140 - first_bit)));
    }
}

TEST_F(BitfieldTest, EveryPassRefillsAndRedrawsTheSameWork) {
    const uint32_t word_count = bitfield_params.bitfield_length;
    // The maps start with different contents, zeros and ones, so they can only end equal if the
    // pass refills them.
    std::vector<uint32_t> first_map(word_count), second_map(word_count, 0xFFFFFFFFu);
    std::vector<BitRunOp> first_runs(10), second_runs(10);
    uint32_t first_bits = 0, second_bits = 0;
    bitfield_pass(first_map.data(), first_runs.data(), 10, &first_bits);
    bitfield_pass(second_map.data(), second_runs.data(), 10, &second_bits);
    EXPECT_EQ(first_bits, second_bits);
    EXPECT_EQ(first_map, second_map);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(first_runs[i].first_bit, second_runs[i].first_bit);
        EXPECT_EQ(first_runs[i].bit_count, second_runs[i].bit_count);
    }
}

TEST_F(BitfieldTest, NoRunsLeaveTheFillAndCountNothing) {
    std::vector<uint32_t> bitmap(bitfield_params.bitfield_length, 0);
    // One element is enough for the run table, as no run is expected to be drawn.
    BitRunOp unused{};
    // The pass itself treats a negative count like 0; it is bitfield_test that refuses one, as the
    // refusal cases show.
    for (int32_t run_count : {0, -5}) {
        SCOPED_TRACE(run_count);
        uint32_t bits_touched = 99;
        bitfield_pass(bitmap.data(), &unused, run_count, &bits_touched);
        EXPECT_EQ(bits_touched, 0u);
        for (uint32_t word : bitmap) {
            ASSERT_EQ(word, bitfield_fill_word);
        }
    }
}

TEST_F(BitfieldTest, CalibrationKeepsTheFirstLengthWhenAnyTickIsEnough) {
    calib_min_ticks = 0;
    bitfield_test();
    EXPECT_EQ(bitfield_params.op_array_length, 30);
    EXPECT_EQ(bitfield_params.size_fixed, 1);
    EXPECT_GT(bitfield_params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(BitfieldTest, CalibrationGrowsInStepsOfOneHundredAndReleasesEveryTable) {
    calib_min_ticks = 20000;
    bitfield_test();
    EXPECT_GE(bitfield_params.op_array_length, 30);
    // Starting at 30 and growing by 100 gives 30, 130, 230 and so on. The final length depends on
    // the speed of the machine, so only the remainder is checked.
    EXPECT_EQ(bitfield_params.op_array_length % 100, 30);
    EXPECT_EQ(bitfield_params.size_fixed, 1);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(BitfieldTest, FixedSizeSkipsCalibration) {
    struct FixedCase { int32_t op_array_length; uint32_t bitfield_length; bool has_work; };
    // 8192 words is the smallest bitmap accepted. Zero runs are allowed too, but they must leave
    // the rate at 0 or below.
    constexpr FixedCase fixed_cases[] = {{7, 32768, true}, {1, 8192, true}, {0, 32768, false}};
    for (const FixedCase& c : fixed_cases) {
        SCOPED_TRACE(c.op_array_length);
        set_starting_values();
        bitfield_params.min_run_seconds = 0;
        calib_min_ticks = 0xFFFFFFFFu;  // a calibration would never end
        bitfield_params.size_fixed = 1;
        bitfield_params.op_array_length = c.op_array_length;
        bitfield_params.bitfield_length = c.bitfield_length;
        bitfield_test();
        EXPECT_EQ(bitfield_params.op_array_length, c.op_array_length);
        EXPECT_EQ(bitfield_params.size_fixed, 1);
        EXPECT_EQ(bitfield_params.rate > 0.0, c.has_work);
        EXPECT_EQ(svc_block_count, 0);
    }
}

struct RefusalCase {
    const char* what;
    uint32_t heap_limit_bytes;
    uint32_t bitfield_length;
    int32_t fixed_op_array_length;  // -2: calibrate
    const char* message;            // regex on the program's output
};
// Differs from -1, which is itself a run count under test.
constexpr int32_t calibrate = -2;
// The sizes follow from 4 bytes a word and 8 a run. 32768 words need 131072 bytes, over the limit
// of 1000; 8192 words need 32768 and fit in 100000, but 20000 runs need 160000. Both 0x40000000
// words and 0x20000000 runs come to 2^32 bytes, one more than 32 bits can hold.
constexpr RefusalCase refusal_cases[] = {
    {"bitmap refused", 1000, 32768, calibrate,
     "^ERROR CONDITION\nContext: CPU:Bitfields\nCode: 1$"},
    {"run table refused", 100000, 8192, 20000,
     "^ERROR CONDITION\nContext: CPU:Bitfields\nCode: 1$"},
    {"bitmap below the runs' reach", 0, 8191, calibrate,
     "^CPU:Bitfields -- BITFIELDSIZE is 8191; the bit runs need at least 8192 words\\.\n$"},
    {"negative run count", 0, 32768, -1,
     "^CPU:Bitfields -- NUMBITOPS is -1; a pass needs 0 runs or more\\.\n$"},
    {"bitmap past 32-bit bytes", 0, 0x40000000u, calibrate,
     "^CPU:Bitfields -- buffer of 4294967296 bytes does not fit"},
    {"run table past 32-bit bytes", 0, 32768, 0x20000000,
     "^CPU:Bitfields -- buffer of 4294967296 bytes does not fit"},
    // The first 65536 drawn runs already cover more than 2^32 bits.
    {"bit sum past 32 bits", 0, 32768, 100000,
     "^CPU:Bitfields -- 100000 bit runs cover more than 4294967295 bits; a pass counts "
     "its bits in 32 bits\\.\n$"},
};

TEST_F(BitfieldTest, RefusedWorkloadsReportAndExitWithOne) {
    for (const RefusalCase& c : refusal_cases) {
        SCOPED_TRACE(c.what);
        // The block runs in a child process, so its changes to the globals do not reach the next
        // case and no reset is needed. Only stderr is matched against the message, hence the
        // redirection before anything is printed.
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                svc_heap_limit_bytes = c.heap_limit_bytes;
                bitfield_params.bitfield_length = c.bitfield_length;
                if (c.fixed_op_array_length != calibrate) {
                    bitfield_params.size_fixed = 1;
                    bitfield_params.op_array_length = c.fixed_op_array_length;
                }
                bitfield_test();
            },
            testing::ExitedWithCode(1), c.message);
    }
}

// The default bitmap is obtained before the run table is refused for its size, so a final count of
// 0 shows that the bitmap was given back before the exit.
TEST_F(BitfieldTest, RunTableTooLargeReleasesTheBitmap) {
    // The blocks still recorded are counted when the exit runs.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            bitfield_params.size_fixed = 1;
            bitfield_params.op_array_length = 0x20000000;
            std::atexit([] { std::printf("|%d", svc_block_count); });
            bitfield_test();
        },
        testing::ExitedWithCode(1),
        exactly("CPU:Bitfields -- buffer of 4294967296 bytes does not fit a 32-bit byte "
                "count\n|0"));
}

}  // namespace
