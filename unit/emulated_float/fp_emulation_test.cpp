/*
 * Checks the emulated floating-point test from its parts up to the whole program. The operation
 * table, operand fill and single pass are compared with results built here from the same
 * arithmetic routines; the entry function is then driven through shared global parameters, and
 * last the built program runs with a command file. The entry tests rely on those globals: a
 * successful run stores its loop count and marks the size as fixed, so the next run in the same
 * process takes a different path.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "emulated_float/emulated_float.h"
#include "harness/harness.h"
#include "services/services.h"
#include "support/run_program.h"
#include "support/exit_output.h"

namespace {

// Present in sanitizer builds only: the block that finds the table full
// can never be released, and the leak check at exit would report it.
extern "C" void __lsan_disable() __attribute__((weak));

// Compares representations rather than values, so two encodings of an equal number count as
// different.
bool same(const EmuReal& x, const EmuReal& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

EmuReal from_int(int32_t value) {
    EmuReal z{};
    emu_from_int32(value, z);
    return z;
}

class FpEmulation : public testing::Test {
protected:
    // A finished run leaves size_fixed at 1 and its loop count in the globals. Without this reset
    // the next test would inherit them and skip calibration.
    void SetUp() override { set_starting_values(); }
    void TearDown() override { svc_heap_limit_bytes = 0; }
};

// ---- Operation mix ------------------------------------------------------------

TEST(EmfOpTable, DefaultArrayGetsTheFixedMix) {
    // With 16 table entries, 3000 elements make 187 full cycles (2992 elements) plus positions 0
    // to 7. Add and subtract hold four positions each, giving 187 * 4 + 4 = 752; multiply holds
    // five, giving 935, and divide three, giving 561.
    int counts[4] = {0, 0, 0, 0};
    for (uint32_t i = 0; i < 3000; ++i) {
        ++counts[emf_op_table[i % emf_op_table_size]];
    }
    EXPECT_EQ(counts[0], 752);  // add
    EXPECT_EQ(counts[1], 752);  // subtract
    EXPECT_EQ(counts[2], 935);  // multiply
    EXPECT_EQ(counts[3], 561);  // divide
    EXPECT_EQ(emf_op_table[2992 % 16], 0);
    EXPECT_EQ(emf_op_table[2999 % 16], 1);
}

// ---- Fill ----------------------------------------------------------------------

TEST(EmfFillOperands, QuotientsOfThreeDrawsPerElementFromTheResetGenerator) {
    constexpr uint32_t n = 2000;
    std::vector<EmuReal> a(n), b(n);
    rng_next(0);  // the fill must reset the generator itself
    emf_fill_operands(a.data(), b.data(), n);

    // Restarts the sequence where the fill is expected to start it, so the draws below line up
    // with those behind a and b.
    rng_next(1);
    for (uint32_t i = 0; i < n; ++i) {
        // The draws stand in separate statements because their order matters and C++ does not fix
        // the order in which function arguments are evaluated. Both quotients share the numerator
        // p, and adding 1 keeps a draw of 0 from becoming a zero divisor.
        const int32_t p = rng_mod(50000);
        const int32_t q = rng_mod(50000);
        const int32_t r = rng_mod(50000);
        EmuReal expected_a, expected_b;
        emu_div(from_int(p), from_int(q + 1), expected_a);
        emu_div(from_int(p), from_int(r + 1), expected_b);
        ASSERT_TRUE(same(a[i], expected_a)) << i;
        ASSERT_TRUE(same(b[i], expected_b)) << i;
    }

    // A second fill continues from a used generator, so equal bytes show that the result does not
    // depend on earlier draws.
    std::vector<EmuReal> a2(n), b2(n);
    emf_fill_operands(a2.data(), b2.data(), n);
    EXPECT_EQ(std::memcmp(a.data(), a2.data(), n * sizeof(EmuReal)), 0);
    EXPECT_EQ(std::memcmp(b.data(), b2.data(), n * sizeof(EmuReal)), 0);
}

// ---- Pass ----------------------------------------------------------------------

TEST(FpEmulationPass, EachElementGetsItsTableOperationAndOperandsStay) {
    constexpr uint32_t n = 40;  // table positions 0 to 15, twice and a half
    std::vector<EmuReal> a(n), b(n), c(n);
    emf_fill_operands(a.data(), b.data(), n);
    const std::vector<EmuReal> a_before = a, b_before = b;

    // No loops: c is not written.
    std::memset(c.data(), 0x5A, n * sizeof(EmuReal));
    const std::vector<EmuReal> c_untouched = c;
    fp_emulation_pass(a.data(), b.data(), c.data(), n, 0);
    EXPECT_EQ(std::memcmp(c.data(), c_untouched.data(), n * sizeof(EmuReal)), 0);

    // Three loops must leave the same c as one, since each starts again from unchanged operands;
    // feeding results back into a or b would break both the expected values and the comparisons
    // with the saved copies.
    fp_emulation_pass(a.data(), b.data(), c.data(), n, 3);
    for (uint32_t i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EmuReal expected;
        switch (i % 16) {
        case 0: case 1: case 2: case 3: emu_add_sub(emu_op_add, a[i], b[i], expected); break;
        case 4: case 5: case 6: case 7: emu_add_sub(emu_op_subtract, a[i], b[i], expected); break;
        case 13: case 14: case 15: emu_div(a[i], b[i], expected); break;
        // Positions 8 to 12 multiply.
        default: emu_mul(a[i], b[i], expected); break;
        }
        EXPECT_TRUE(same(c[i], expected));
        EXPECT_TRUE(same(a[i], a_before[i]));
        EXPECT_TRUE(same(b[i], b_before[i]));
    }
}

// ---- Entry -----------------------------------------------------------------------

TEST_F(FpEmulation, RunsInTheDefaultSelection) {
    // The program test at the end depends on this default: its command file switches other tests
    // off but never switches this one on.
    EXPECT_EQ(test_enabled[test_fp_emulation], 1);
    EXPECT_EQ(test_entry_table[test_fp_emulation], &fp_emulation_test);
}

TEST_F(FpEmulation, CalibratesToAPowerOfTwoThenKeepsIt) {
    fp_emulation_params.element_count = 16;
    fp_emulation_params.min_run_seconds = 0;
    calib_min_ticks = 0;
    fp_emulation_test();
    const uint32_t loops = fp_emulation_params.loop_count;
    EXPECT_EQ(fp_emulation_params.size_fixed, 1);
    EXPECT_GE(loops, 1u);
    // Doubling from 1 gives 19 counts below the limit, the last being 262144; the next, 524288, is
    // past 500000.
    EXPECT_LT(loops, 500000u);
    // A power of two shares no bit with its predecessor: 8 & 7 is 0, while 6 & 5 is 4. Zero would
    // pass as well, which is why the lower bound is checked separately.
    EXPECT_EQ(loops & (loops - 1), 0u) << loops;
    EXPECT_GT(fp_emulation_params.rate, 0.0);
    EXPECT_TRUE(std::isfinite(fp_emulation_params.rate));
    EXPECT_EQ(svc_block_count, 0) << "all three arrays released";

    // A later run skips calibration: even an impossible threshold is not
    // consulted, and the stored loop count is measured.
    calib_min_ticks = UINT32_MAX;
    // Clearing the first run's rate makes the later check prove that the second run stored a new
    // one.
    fp_emulation_params.rate = 0.0;
    fp_emulation_test();
    EXPECT_EQ(fp_emulation_params.loop_count, loops);
    EXPECT_GT(fp_emulation_params.rate, 0.0);
}

using FpEmulationDeathTest = FpEmulation;

TEST_F(FpEmulationDeathTest, CalibrationLimitEndsTheRun) {
    // One element and a threshold no pass can pass: all 19 loop counts are
    // tried quickly and every one is too short.
    fp_emulation_params.element_count = 1;
    calib_min_ticks = UINT32_MAX;
    // The statement runs in a child process, whose exit leaves the parent's globals alone.
    // EXPECT_EXIT matches the child's stderr, hence the redirection of stdout, and the anchors at
    // both ends of the pattern allow no other output.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            fp_emulation_test();
        },
        testing::ExitedWithCode(1), "^CPU:EMFPU -- CMPUEMFLOATLOOPMAX limit hit\n$");
}

TEST_F(FpEmulationDeathTest, ZeroLoopCountFromOutsideTakesTheLimitPath) {
    fp_emulation_params.element_count = 1;
    fp_emulation_params.size_fixed = 1;
    // A fixed size normally means the stored count is measured as it stands. Zero is the
    // exception: it must end with the same message and status as an exhausted calibration.
    fp_emulation_params.loop_count = 0;
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            fp_emulation_test();
        },
        testing::ExitedWithCode(1), "^CPU:EMFPU -- CMPUEMFLOATLOOPMAX limit hit\n$");
}

TEST_F(FpEmulationDeathTest, RefusedArraysReportAndExit) {
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            svc_heap_limit_bytes = 64;
            fp_emulation_test();
        },
        testing::ExitedWithCode(1),
        "^ERROR CONDITION\nContext: CPU:Floating Emulation\nCode: 1$");
    // The third array finds the block table full.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            if (__lsan_disable != nullptr) {
                // An undefined weak function has a null address, so the call is made only where
                // the symbol was linked in.
                __lsan_disable();
            }
            static char spare[svc_table_size];
            for (int i = 0; i < svc_table_size - 2; ++i) {
                // Leaves two free entries, which the first two arrays take, so the third
                // allocation fails and reports code 2 instead of 1. This count holds only if the
                // table is empty at the start. The static array supplies a distinct address for
                // each entry, valid until the process exits.
                svc_table_add(&spare[i], &spare[i]);
            }
            fp_emulation_test();
        },
        testing::ExitedWithCode(1),
        "^ERROR CONDITION\nContext: CPU:Floating Emulation\nCode: 2$");
}

TEST_F(FpEmulationDeathTest, ArraySizePastA32BitByteCountIsRefused) {
    // With elements larger than one byte, 4294967295 of them need more bytes than 32 bits can
    // count.
    fp_emulation_params.element_count = UINT32_MAX;
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            fp_emulation_test();
        },
        testing::ExitedWithCode(1), "^CPU:Floating Emulation -- .*32-bit byte count\n$");
}

// ---- The program -----------------------------------------------------------------

TEST(FpEmulationProgram, RunsWhenOnlyTheOtherTestsAreSwitchedOff) {
    ScratchDir dir;
    dir.write("RUN.CMD",
              "DONUMSORT=F\nDOSTRINGSORT=F\nDOBITFIELD=F\nDOASSIGN=F\nDOIDEA=F\n"
              "DOHUFF=F\nEMFARRAYSIZE=64\nEMFMINSECONDS=0\n");
    const ProgramRun run = run_program(dir, {"-cRUN.CMD"});
    ASSERT_EQ(run.exit_status, 0) << run.output;
    // The rate follows the name on its line, or on the continuation line
    // after the warnings when the runs did not settle.
    int lines = 0;
    bool rate_seen = false;
    for (const std::string& line : split_lines(run.output)) {
        if (line.rfind("FP EMULATION", 0) == 0) {
            ++lines;
        }
        double rate = 0.0;
        // The length check comes first so that column 20 and the text after it exist. The name
        // line is counted before this test, so a rate on that same line qualifies; otherwise the
        // first later line with a colon in column 20 and a number after it is taken.
        if (lines == 1 && !rate_seen && line.size() > 21 && line[20] == ':' &&
            std::sscanf(line.c_str() + 21, "%lf", &rate) == 1) {
            rate_seen = true;
            EXPECT_GT(rate, 0.0) << line;
        }
    }
    EXPECT_TRUE(rate_seen) << run.output;
    EXPECT_EQ(lines, 1) << run.output;
}

}  // namespace
