/*
 * Checks the LU solver at three levels: the generated 101 x 101 problem, small matrices with known
 * answers, and the complete test entry with its calibration, buffers and refusals.
 * lu_build_problem derives a matrix and a right-hand side from a reset random sequence, lu_solve
 * works in place on both, and lu_residual measures a solution against the untouched originals.
 * Direct solver calls need lu_row_scale to point at storage, which the fixture lends them; tests
 * that run lu_test clear the pointer first, so that the entry has to supply its own. Refusals end
 * the process and are therefore run in a child process.
 */
#include "tests/float/lu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "harness/harness.h"
#include "services/services.h"
#include "support/exit_output.h"

namespace {

class LuTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        // Zero means no limit here: the entry tests below obtain all their buffers under this
        // setting.
        svc_heap_limit_bytes = 0;
        scale_.assign(lu_size, 0.0);
        lu_row_scale = scale_.data();
    }
    // scale_ dies with the fixture, so the global pointer must not outlive it.
    void TearDown() override { lu_row_scale = nullptr; }

    std::vector<double> scale_;
};

std::vector<double> built_matrix() {
    std::vector<double> a(lu_matrix_elements);
    std::vector<double> b(lu_size);
    lu_build_problem(a.data(), lu_size, b.data());
    return a;
}

TEST_F(LuTest, SolvesTheBuiltSystemToTheDiagonalSolution) {
    std::vector<double> a(lu_matrix_elements);
    std::vector<double> b(lu_size);
    lu_build_problem(a.data(), lu_size, b.data());

    // The diagonal system, replayed from the generator's first 2 x 101 draws:
    // the row mixing leaves its solution b[i] / a[i][i] unchanged.
    std::vector<double> expected(lu_size);
    // The build starts from the same reset, so this replay meets the same draws in the same order:
    // b[i] first, then the diagonal element. Adding 1 gives ranges of 1 to 100 and 1 to 1000,
    // which keeps the divisor away from zero.
    rng_next(1);
    for (int32_t i = 0; i < lu_size; ++i) {
        const double bi = rng_abs_mod(100) + 1;
        const double aii = rng_abs_mod(1000) + 1;
        expected[i] = bi / aii;
    }
    // The mixing really filled the matrix: far more than the diagonal is set.
    int non_zero = 0;
    for (double e : a) {
        non_zero += (e != 0.0);
    }
    // The diagonal alone would give 101 non-zero elements; the bound asks for more than 1010 of
    // the 10201.
    EXPECT_GT(non_zero, 10 * lu_size);

    // The solver replaces the matrix by its factors and the right-hand side by the solution, so it
    // gets copies; lu_residual below still needs the original a and b.
    std::vector<double> m = a;
    std::vector<double> x = b;
    ASSERT_EQ(lu_solve(m.data(), lu_size, x.data()), 1);
    for (int32_t i = 0; i < lu_size; ++i) {
        SCOPED_TRACE(i);
        // The relative part of the tolerance follows the size of the solution, which can be as
        // small as 1 / 1000 or as large as 100; the absolute part is a floor for the small ones.
        EXPECT_NEAR(x[i], expected[i], 1e-9 * std::fabs(expected[i]) + 1e-12);
    }
    EXPECT_LT(lu_residual(a.data(), lu_size, b.data(), x.data()), 1e-6);
}

TEST_F(LuTest, EveryBuildIsBitIdentical) {
    const std::vector<double> first = built_matrix();
    rng_next(0);  // moving the generator on must not matter: the build resets it
    const std::vector<double> second = built_matrix();
    EXPECT_EQ(first, second);
}

TEST_F(LuTest, EveryMixingStepUsesTwoDrawsEvenWhenItsRowsAreOne) {
    built_matrix();
    const RngState after_build = rng_state;

    // The reset, the 2 x 101 draws of the diagonal system, then 8 x 101
    // steps of two draws each.
    rng_next(1);
    // Each rng_abs_mod call of the build takes one draw, so the whole build comes to 202 + 1616 =
    // 1818 draws after the reset.
    for (int32_t draw = 0; draw < 2 * lu_size; ++draw) {
        rng_next(0);
    }
    int same_row_steps = 0;
    for (int32_t step = 0; step < 8 * lu_size; ++step) {
        const int32_t k = rng_abs_mod(lu_size);
        const int32_t k1 = rng_abs_mod(lu_size);
        same_row_steps += (k == k1);
    }
    // The sequence holds steps that add nothing; they count all the same.
    EXPECT_GT(same_row_steps, 0);
    // Equal state after the replay proves the number of draws: a build that skipped the second
    // draw, or the whole step, for equal rows would stop at an earlier point of the sequence.
    EXPECT_EQ(rng_state.s0, after_build.s0);
    EXPECT_EQ(rng_state.s1, after_build.s1);
}

// The zero row is the middle one, so a sound row is scanned before it. The matrix must still be
// intact at the return of 0, which means the singular case is found before elimination writes
// anything; lu_solve must then leave the right-hand side alone too.
TEST_F(LuTest, ZeroRowIsSingularAndLeavesMatrixUnchanged) {
    std::vector<double> m = {4.0, 1.0, 2.0,
                             0.0, 0.0, 0.0,
                             1.0, 5.0, 3.0};
    const std::vector<double> before = m;
    int32_t pivots[3] = {};
    EXPECT_EQ(lu_decompose(m.data(), 3, pivots), 0);
    EXPECT_EQ(m, before);

    std::vector<double> v = {1.0, 2.0, 3.0};
    m = before;
    EXPECT_EQ(lu_solve(m.data(), 3, v.data()), 0);
    EXPECT_EQ(v, (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_F(LuTest, EqualScaledValuesPickTheLowerRow) {
    // Both rows scale to a value of 1.0 in column 0.
    std::vector<double> m = {2.0, 1.0,
                             4.0, 2.5};
    int32_t pivots[2] = {};
    ASSERT_EQ(lu_decompose(m.data(), 2, pivots), 1);
    // Row 0 gives 2 / 2 and row 1 gives 4 / 4. On such a tie the later row wins, so the pivot
    // search has to accept equal values and not just greater ones.
    EXPECT_EQ(pivots[0], 1);
}

TEST_F(LuTest, ZeroPivotIsReplacedAndDecompositionGoesOn) {
    std::vector<double> m = {1.0, 1.0,
                             1.0, 1.0};
    int32_t pivots[2] = {};
    ASSERT_EQ(lu_decompose(m.data(), 2, pivots), 1);
    // Eliminating column 0 leaves 1 - 1 * 1 = 0 in the last position. This matrix has no zero row,
    // so it is not reported as singular; the tiny value stands in for the zero pivot and the
    // result is still 1.
    EXPECT_EQ(m[3], 1e-20);
}

// Each case gives a row-major matrix, a right-hand side and the exact solution. In "exchange", for
// example, the first row 0 2 gives x[1] = 4 / 2 = 2, and the second row 3 1 then gives x[0] = (5 -
// 2) / 3 = 1.
TEST_F(LuTest, SolvesSmallSystemsWithPivotingAndLeadingZeros) {
    struct SolveCase {
        const char* name;
        std::vector<double> m;
        std::vector<double> b;
        std::vector<double> x;
    };
    const SolveCase cases[] = {
        // Row exchange forced: a zero in the first pivot position.
        {"exchange", {0.0, 2.0, 3.0, 1.0}, {4.0, 5.0}, {1.0, 2.0}},
        // Leading zeros in the right-hand side, before and after permutation.
        {"leading zeros", {2.0, 0.0, 0.0, 1.0, 4.0, 0.0, 1.0, 1.0, 5.0},
         {0.0, 0.0, 10.0}, {0.0, 0.0, 2.0}},
        {"dense", {4.0, -2.0, 1.0, -2.0, 4.0, -2.0, 1.0, -2.0, 4.0},
         {11.0, -16.0, 17.0}, {1.0, -2.0, 3.0}},
    };
    for (const SolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t n = static_cast<int32_t>(c.b.size());
        std::vector<double> m = c.m;
        std::vector<double> v = c.b;
        ASSERT_EQ(lu_solve(m.data(), n, v.data()), 1);
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_NEAR(v[i], c.x[i], 1e-12);
        }
    }
}

TEST_F(LuTest, PassSolvesEveryCopyAndLeavesTheProblemAlone) {
    std::vector<double> a(lu_matrix_elements);
    std::vector<double> b(lu_size);
    lu_build_problem(a.data(), lu_size, b.data());
    const std::vector<double> a_before = a;
    const std::vector<double> b_before = b;
    constexpr uint32_t copies = 3;
    // The copies lie one after another without gaps, so solution k starts at element k * 101 of
    // work_b.
    std::vector<double> work_a(copies * lu_matrix_elements);
    std::vector<double> work_b(copies * lu_size);
    lu_pass(a.data(), b.data(), work_a.data(), work_b.data(), copies);
    EXPECT_EQ(a, a_before);
    EXPECT_EQ(b, b_before);
    for (uint32_t k = 0; k < copies; ++k) {
        SCOPED_TRACE(k);
        const double* x = work_b.data() + k * lu_size;
        EXPECT_LT(lu_residual(a.data(), lu_size, b.data(), x), 1e-6);
        // Identical input must give bit-identical solutions, so this comparison with copy 0 has no
        // tolerance.
        EXPECT_EQ(std::vector<double>(x, x + lu_size),
                  std::vector<double>(work_b.data(), work_b.data() + lu_size));
    }
}

TEST_F(LuTest, EntryCalibratesMeasuresAndReleasesItsBuffers) {
    lu_row_scale = nullptr;
    // With no minimum of ticks and no minimum run time, calibration and measurement can end at
    // their first chance, which keeps the test short.
    calib_min_ticks = 0;
    lu_params.min_run_seconds = 0;
    lu_test();
    // Calibration marks its count as fixed, and that flag is why the second run below does not
    // calibrate again.
    EXPECT_EQ(lu_params.size_fixed, 1);
    EXPECT_GE(lu_params.array_count, 1u);
    EXPECT_GT(lu_params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
    EXPECT_EQ(lu_row_scale, nullptr);

    // A second run keeps the calibrated count.
    const uint32_t count = lu_params.array_count;
    lu_test();
    EXPECT_EQ(lu_params.array_count, count);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(LuTest, FixedCountIsMeasuredWithoutCalibration) {
    lu_row_scale = nullptr;
    lu_params.size_fixed = 1;
    lu_params.array_count = 2;
    lu_params.min_run_seconds = 0;
    lu_test();
    EXPECT_EQ(lu_params.array_count, 2u);
    EXPECT_GT(lu_params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

using LuDeathTest = LuTest;

// EXPECT_EXIT evaluates its statement in a child process, so the globals set there do not reach
// the next case. It matches the child's standard error only, hence the call to stdout_to_stderr
// before the entry runs. The sizes follow from 101 * 101 * 8 = 81608 bytes a matrix: 60000 of them
// pass the 32-bit range, a limit of 1000 bytes refuses the first matrix, and 90000 admits that one
// but not the 163216 bytes of two working matrices.
TEST_F(LuDeathTest, RefusedBuffersAndCountsEndWithStatusOne) {
    struct RefusalCase {
        const char* name;
        int32_t size_fixed;
        uint32_t array_count;
        uint32_t heap_limit_bytes;
        int alignment;
        const char* message;
    };
    const RefusalCase cases[] = {
        {"zero count", 1, 0, 0, 8,
         "FPU:LU -- LUNUMARRAYS is 0; a pass needs at least one system"},
        {"count beyond 32-bit bytes", 1, 60000, 0, 8, "FPU:LU -- buffer of 4896480000 bytes"},
        // The problem buffers are checked like the working ones: an
        // alignment offset this large leaves no room for the matrix.
        {"alignment leaves no room for the problem", 1, 1, 0, INT32_MAX,
         "FPU:LU -- ALIGN=2147483647 leaves no room for a buffer of 81608 bytes"},
        {"problem matrix refused", 0, 0, 1000, 8, "ERROR CONDITION\nContext: FPU:LU\nCode: 1"},
        {"working matrices refused", 1, 2, 90000, 8,
         "ERROR CONDITION\nContext: FPU:LU\nCode: 1"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                lu_row_scale = nullptr;
                lu_params.size_fixed = c.size_fixed;
                lu_params.array_count = c.array_count;
                lu_params.min_run_seconds = 0;
                svc_heap_limit_bytes = c.heap_limit_bytes;
                svc_alignment = c.alignment;
                stdout_to_stderr();
                lu_test();
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

// 52629 matrices take 4294947432 bytes, which is 19863 below the largest 32-bit value, so the
// count alone is acceptable and the alignment of 10000 tips the balance. The exit handler is
// registered before lu_test so that it runs during the exit and prints the block count behind the
// message; the expected "|0" shows that the problem buffers were given back first.
TEST_F(LuDeathTest, WorkArraysTooLargeForTheAlignmentReleaseTheProblemBuffers) {
    // The problem's matrix, vector and row scales fit with this ALIGN; the
    // working matrices of 52629 systems do not. The blocks still recorded
    // are counted when the exit runs.
    EXPECT_EXIT(
        {
            lu_row_scale = nullptr;
            lu_params.size_fixed = 1;
            lu_params.array_count = 52629;
            svc_alignment = 10000;
            stdout_to_stderr();
            std::atexit([] { std::printf("|%d", svc_block_count); });
            lu_test();
        },
        ::testing::ExitedWithCode(1),
        exactly("FPU:LU -- ALIGN=10000 leaves no room for a buffer of 4294947432 bytes in a "
                "32-bit byte count\n|0"));
}

}  // namespace
