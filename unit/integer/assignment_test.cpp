#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "harness/harness.h"
#include "services/services.h"
#include "tests/integer/assignment.h"
#include "support/exit_output.h"

namespace {

using Matrix = std::vector<int32_t>;
constexpr int32_t n = assign_size;

int32_t at(const Matrix& m, int32_t i, int32_t j) { return m[i * n + j]; }

Matrix filled_matrix() {
    Matrix m(assign_cells);
    fill_cost_matrix(m.data());
    return m;
}

// Costs 0 .. range - 1 from a fixed seed: small ranges give many zeros and
// ties, where the marking of independent zeros is easiest to get wrong.
Matrix random_matrix(uint32_t seed, uint32_t range) {
    std::mt19937 draw(seed);
    Matrix m(assign_cells);
    for (int32_t& cost : m) {
        cost = static_cast<int32_t>(draw() % range);
    }
    return m;
}

// Kuhn's augmenting paths, written apart from the solver: a row for every
// column among the zeros of m, or an empty result when no such permutation
// of zeros exists.
bool find_column(const Matrix& m, int32_t row, std::vector<bool>& seen,
                 std::vector<int32_t>& row_of_column) {
    for (int32_t j = 0; j < n; ++j) {
        if (at(m, row, j) != 0 || seen[j]) {
            continue;
        }
        seen[j] = true;
        if (row_of_column[j] < 0 || find_column(m, row_of_column[j], seen, row_of_column)) {
            row_of_column[j] = row;
            return true;
        }
    }
    return false;
}

std::vector<int32_t> zero_permutation(const Matrix& m) {
    std::vector<int32_t> row_of_column(n, -1);
    for (int32_t i = 0; i < n; ++i) {
        std::vector<bool> seen(n, false);
        if (!find_column(m, i, seen, row_of_column)) {
            return {};
        }
    }
    std::vector<int32_t> column_of_row(n);
    for (int32_t j = 0; j < n; ++j) {
        column_of_row[row_of_column[j]] = j;
    }
    return column_of_row;
}

// A certificate of least cost, independent of how the solver got there:
// reduced = original - u[i] - v[j] for some u and v, no reduced cost is
// negative, and the chosen cells are reduced zeros. Then every assignment
// costs sum(u) + sum(v) plus its reduced costs, so the chosen one is least.
void expect_least_cost(const Matrix& original, const Matrix& reduced,
                       const std::vector<int32_t>& column_of_row) {
    ASSERT_EQ(column_of_row.size(), static_cast<size_t>(n));
    std::vector<bool> column_used(n, false);
    int64_t chosen_cost = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t j = column_of_row[i];
        ASSERT_TRUE(j >= 0 && j < n && !column_used[j]) << "row " << i;
        column_used[j] = true;
        EXPECT_EQ(at(reduced, i, j), 0) << "row " << i;
        chosen_cost += at(original, i, j);
    }
    auto shift = [&](int32_t i, int32_t j) {
        return static_cast<int64_t>(at(original, i, j)) - at(reduced, i, j);
    };
    int64_t dual = 0;
    for (int32_t i = 0; i < n; ++i) {
        dual += shift(i, 0) - shift(0, 0);  // u[i], with v[0] = shift(0, 0)
    }
    for (int32_t j = 0; j < n; ++j) {
        dual += shift(0, j);  // v[j]
    }
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            ASSERT_GE(at(reduced, i, j), 0) << i << "," << j;
            ASSERT_EQ(shift(i, j), shift(i, 0) - shift(0, 0) + shift(0, j)) << i << "," << j;
        }
    }
    EXPECT_EQ(chosen_cost, dual);
}

// The marks that make_assignments leaves: every 1 or 2 on a zero, no two 1s
// in a line, no free zero left, and the count returned is the count of 1s.
void expect_sound_marks(const Matrix& m, const std::vector<uint16_t>& marks, int32_t returned) {
    std::vector<int32_t> ones_in_row(n, 0), ones_in_column(n, 0);
    int32_t ones = 0;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            const uint16_t mark = marks[i * n + j];
            ASSERT_LE(mark, assign_mark_crossed);
            if (at(m, i, j) != 0) {
                ASSERT_EQ(mark, assign_mark_free) << i << "," << j;
            } else {
                ASSERT_NE(mark, assign_mark_free) << "free zero left at " << i << "," << j;
            }
            if (mark == assign_mark_assigned) {
                ++ones;
                ++ones_in_row[i];
                ++ones_in_column[j];
            }
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        EXPECT_LE(ones_in_row[k], 1) << "row " << k;
        EXPECT_LE(ones_in_column[k], 1) << "column " << k;
    }
    EXPECT_EQ(returned, ones);
}

// Seed and range of a matrix whose first marking stops short and whose lines
// then cover every cell (found by search, checked below).
constexpr uint32_t stuck_seed = 1;
constexpr uint32_t stuck_range = 5;

class AssignmentTest : public testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        assignment_params.min_run_seconds = 0;
    }
};

TEST_F(AssignmentTest, FillDrawsRowByRowFromTheResetGeneratorIntoEveryMatrix) {
    std::vector<int32_t> block(assign_cells * 3, -1);
    rng_next(0);  // off the start: the fill must reset
    fill_cost_matrices(block.data(), 3);

    rng_next(1);
    for (uint32_t c = 0; c < 3; ++c) {
        EXPECT_EQ(block[c], rng_abs_mod(5000000)) << "cell " << c;
    }
    for (uint32_t c = 0; c < assign_cells; ++c) {
        ASSERT_GE(block[c], 0);
        ASSERT_LT(block[c], 999563);
        ASSERT_EQ(block[assign_cells + c], block[c]) << "matrix 1 cell " << c;
        ASSERT_EQ(block[2 * assign_cells + c], block[c]) << "matrix 2 cell " << c;
    }
}

// Rows first, then columns: the result is the original less each row's
// least cost and a column constant, with no negative cost and a zero in
// every row and every column (so each column constant is the least of its
// row-reduced column).
TEST_F(AssignmentTest, ReductionTakesRowLeastsThenColumnLeasts) {
    const Matrix original = filled_matrix();
    Matrix m = original;
    reduce_rows_and_columns(m.data());
    std::vector<int32_t> row_least(n);
    for (int32_t i = 0; i < n; ++i) {
        row_least[i] = *std::min_element(original.begin() + i * n, original.begin() + (i + 1) * n);
    }
    std::vector<bool> row_zero(n, false), column_zero(n, false);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            const int32_t column_shift = at(original, 0, j) - at(m, 0, j) - row_least[0];
            ASSERT_GE(column_shift, 0) << "column " << j;
            ASSERT_EQ(at(original, i, j) - at(m, i, j), row_least[i] + column_shift) << i << "," << j;
            ASSERT_GE(at(m, i, j), 0) << i << "," << j;
            row_zero[i] = row_zero[i] || at(m, i, j) == 0;
            column_zero[j] = column_zero[j] || at(m, i, j) == 0;
        }
    }
    for (int32_t k = 0; k < n; ++k) {
        EXPECT_TRUE(row_zero[k]) << "row " << k;
        EXPECT_TRUE(column_zero[k]) << "column " << k;
    }
}

TEST_F(AssignmentTest, MarkingIsSoundOnRealAndTiedCosts) {
    std::vector<Matrix> cases = {filled_matrix()};
    for (uint32_t range : {2u, 3u, 5u, 100u}) {
        cases.push_back(random_matrix(range, range));
    }
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        Matrix& m = cases[k];
        reduce_rows_and_columns(m.data());
        std::vector<uint16_t> marks(assign_cells, 9);
        expect_sound_marks(m, marks, make_assignments(m.data(), marks.data()));
    }
}

TEST_F(AssignmentTest, ClosingPassTakesTheLowestColumnAfterTheScansSkipTies) {
    // Rows and columns 0 and 1 hold two zeros each, every other line one.
    Matrix m(assign_cells, 7);
    for (int32_t i = 0; i < n; ++i) {
        m[i * n + i] = 0;
    }
    m[0 * n + 1] = 0;
    m[1 * n + 0] = 0;
    std::vector<uint16_t> marks(assign_cells);
    EXPECT_EQ(make_assignments(m.data(), marks.data()), n);
    EXPECT_EQ(marks[0 * n + 0], assign_mark_assigned);
    EXPECT_EQ(marks[0 * n + 1], assign_mark_crossed);
    EXPECT_EQ(marks[1 * n + 0], assign_mark_crossed);
    EXPECT_EQ(marks[1 * n + 1], assign_mark_assigned);
    for (int32_t i = 2; i < n; ++i) {
        EXPECT_EQ(marks[i * n + i], assign_mark_assigned);
    }
}

TEST_F(AssignmentTest, AdjustmentShiftsLinesAndMakesANewZero) {
    const Matrix original = filled_matrix();
    Matrix m = original;
    reduce_rows_and_columns(m.data());
    std::vector<uint16_t> marks(assign_cells);
    ASSERT_LT(make_assignments(m.data(), marks.data()), n);
    const Matrix before = m;
    EXPECT_EQ(cover_and_adjust(m.data(), marks.data()), 1);

    bool new_zero = false;
    for (uint32_t c = 0; c < assign_cells; ++c) {
        ASSERT_GE(m[c], 0);
        new_zero = new_zero || (before[c] != 0 && m[c] == 0);
    }
    EXPECT_TRUE(new_zero);
    // A change by row and column constants only: differences of differences vanish.
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            const int64_t d = static_cast<int64_t>(before[i * n + j]) - m[i * n + j];
            const int64_t d_row = static_cast<int64_t>(before[i * n]) - m[i * n];
            const int64_t d_column = static_cast<int64_t>(before[j]) - m[j];
            const int64_t d_corner = static_cast<int64_t>(before[0]) - m[0];
            ASSERT_EQ(d - d_row - d_column + d_corner, 0) << i << "," << j;
        }
    }
}

// Worked example: rows 0 and 1 have their only zero in column 0, every
// other row i its zero at (i, i), all else 10 except (0, 1) = 3, (1, 1) = 4
// and (1, 2) = 2. The marking assigns (0, 0) and the diagonal and crosses
// (1, 0); the lines then leave rows 0 and 1 marked and column 0 marked, so
// 2 comes off rows 0 and 1 outside column 0 and goes onto column 0 below
// row 1.
TEST_F(AssignmentTest, AdjustmentOfAWorkedExample) {
    Matrix m(assign_cells, 10);
    m[0 * n + 0] = 0;
    m[1 * n + 0] = 0;
    for (int32_t i = 2; i < n; ++i) {
        m[i * n + i] = 0;
    }
    m[0 * n + 1] = 3;
    m[1 * n + 1] = 4;
    m[1 * n + 2] = 2;
    std::vector<uint16_t> marks(assign_cells);
    ASSERT_EQ(make_assignments(m.data(), marks.data()), n - 1);
    EXPECT_EQ(marks[0 * n + 0], assign_mark_assigned);
    EXPECT_EQ(marks[1 * n + 0], assign_mark_crossed);

    Matrix expected = m;
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            if (i <= 1 && j >= 1) {
                expected[i * n + j] -= 2;
            } else if (i >= 2 && j == 0) {
                expected[i * n + j] += 2;
            }
        }
    }
    EXPECT_EQ(cover_and_adjust(m.data(), marks.data()), 1);
    EXPECT_EQ(m, expected);
    EXPECT_EQ(m[1 * n + 2], 0);
}

TEST_F(AssignmentTest, LinesCoveringEveryCellChangeNothing) {
    Matrix m = random_matrix(stuck_seed, stuck_range);
    reduce_rows_and_columns(m.data());
    std::vector<uint16_t> marks(assign_cells);
    const int32_t assigned = make_assignments(m.data(), marks.data());
    ASSERT_LT(assigned, n);
    ASSERT_EQ(zero_permutation(m).size(), static_cast<size_t>(n))
        << "the marking stopped short of a full set that exists";
    const Matrix before = m;
    EXPECT_EQ(cover_and_adjust(m.data(), marks.data()), 0);
    EXPECT_EQ(m, before);
}

TEST_F(AssignmentTest, SolveOfTheRealCostsEndsOnALeastCostPermutationOfZeros) {
    const Matrix original = filled_matrix();
    Matrix m = original;
    solve_assignment(m.data());
    // The solve ended on a marking of 101; marking the final matrix again
    // yields those same cells.
    std::vector<uint16_t> marks(assign_cells);
    ASSERT_EQ(make_assignments(m.data(), marks.data()), n);
    std::vector<int32_t> column_of_row(n, -1);
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            if (marks[i * n + j] == assign_mark_assigned) {
                column_of_row[i] = j;
            }
        }
    }
    expect_least_cost(original, m, column_of_row);
}

TEST_F(AssignmentTest, SolveEndsWithLeastCostAlsoWhereTheMarkingStopsShort) {
    struct SolveCase { uint32_t seed; uint32_t range; };
    constexpr SolveCase solve_cases[] = {
        {stuck_seed, stuck_range}, {2, 2}, {3, 3}, {4, 10}, {5, 100}, {6, 5000000},
    };
    for (const SolveCase& c : solve_cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << " range " << c.range);
        const Matrix original = random_matrix(c.seed, c.range);
        Matrix m = original;
        solve_assignment(m.data());
        expect_least_cost(original, m, zero_permutation(m));
    }
}

TEST_F(AssignmentTest, PassSolvesEveryMatrixOfTheBlockAlike) {
    Matrix solved = filled_matrix();
    solve_assignment(solved.data());
    std::vector<int32_t> block(assign_cells * 3, -1);
    assignment_pass(block.data(), 3);
    for (uint32_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(std::equal(solved.begin(), solved.end(), block.begin() + assign_cells * k));
    }
}

TEST_F(AssignmentTest, CalibrationKeepsOneMatrixWhenAnyTickIsEnough) {
    calib_min_ticks = 0;
    assignment_test();
    EXPECT_EQ(assignment_params.array_count, 1u);
    EXPECT_EQ(assignment_params.size_fixed, 1);
    EXPECT_GT(assignment_params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(AssignmentTest, FixedSizeSkipsCalibration) {
    calib_min_ticks = 0xFFFFFFFFu;  // a calibration would never end
    assignment_params.size_fixed = 1;
    assignment_params.array_count = 2;
    assignment_test();
    EXPECT_EQ(assignment_params.array_count, 2u);
    EXPECT_GT(assignment_params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

void print_array_count_at_exit() {
    std::printf(" array_count %u", static_cast<unsigned>(assignment_params.array_count));
}

struct RefusalCase {
    const char* what;
    uint32_t heap_limit_bytes;
    int32_t size_fixed;
    uint32_t array_count;
    const char* message;  // regex on the program's output, then the count at exit
};
constexpr RefusalCase refusal_cases[] = {
    {"first block refused", 1000, 0, 0,
     "^ERROR CONDITION\nContext: CPU:Assignment\nCode: 1 array_count 1$"},
    // No pass is ever long enough: the count grows by one until the block
    // of three matrices no longer fits.
    {"calibration grows one matrix at a time", 100000, 0, 0,
     "^ERROR CONDITION\nContext: CPU:Assignment\nCode: 1 array_count 3$"},
    {"fixed block refused", 100000, 1, 5,
     "^ERROR CONDITION\nContext: CPU:Assignment\nCode: 1 array_count 5$"},
    {"no matrix", 0, 1, 0, "^CPU:Assignment -- ASSIGNARRAYS is 0; a pass needs at least one matrix\\.\n"
     " array_count 0$"},
    {"block past 32-bit bytes", 0, 1, 200000,
     "^CPU:Assignment -- buffer of 8160800000 bytes does not fit"},
};

TEST_F(AssignmentTest, RefusedWorkloadsReportAndExitWithOne) {
    for (const RefusalCase& c : refusal_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                std::atexit(print_array_count_at_exit);
                calib_min_ticks = 0xFFFFFFFFu;
                svc_heap_limit_bytes = c.heap_limit_bytes;
                assignment_params.size_fixed = c.size_fixed;
                assignment_params.array_count = c.array_count;
                assignment_test();
            },
            testing::ExitedWithCode(1), c.message);
    }
}

}  // namespace
