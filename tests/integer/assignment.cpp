// Assignment test: 101 x 101 assignment problems solved by the textbook
// Hungarian method (reduce, mark independent zeros, cover them with lines,
// adjust by the least uncovered cost, repeat).
// Timed: the solves of every matrix of a pass, not the fill or the copies.
// Work unit of rate: one matrix solved.
#include "tests/integer/assignment.h"

#include <cinttypes>
#include <cstdio>

#include "harness/harness.h"
#include "services/services.h"

// assignment_params lives in the test table (harness/test_table.cpp).

constexpr const char* assignment_label = "CPU:Assignment";
constexpr int32_t assign_cost_range = 5000000;
constexpr int32_t assign_no_cost = 2147483647;  // start of every least-cost search

// ---- Data -------------------------------------------------------------------

// Fill before the stopwatch starts: every solve overwrites its matrix, so
// every pass refills, and building the costs is not part of the work.
void fill_cost_matrix(int32_t* matrix) {
    rng_next(1);
    for (uint32_t c = 0; c < assign_cells; ++c) {
        matrix[c] = rng_abs_mod(assign_cost_range);
    }
}

void copy_cost_matrix(const int32_t* source, int32_t* destination) {
    for (uint32_t c = 0; c < assign_cells; ++c) {
        destination[c] = source[c];
    }
}

void fill_cost_matrices(int32_t* matrices, uint32_t count) {
    fill_cost_matrix(matrices);
    for (uint32_t k = 1; k < count; ++k) {
        copy_cost_matrix(matrices, matrices + assign_cells * k);
    }
}

// ---- Work -------------------------------------------------------------------

void reduce_rows_and_columns(int32_t* matrix) {
    for (int32_t i = 0; i < assign_size; ++i) {
        int32_t* row = matrix + i * assign_size;
        int32_t least = assign_no_cost;
        for (int32_t j = 0; j < assign_size; ++j) {
            if (row[j] < least) {
                least = row[j];
            }
        }
        for (int32_t j = 0; j < assign_size; ++j) {
            row[j] -= least;
        }
    }
    for (int32_t j = 0; j < assign_size; ++j) {
        int32_t least = assign_no_cost;
        for (int32_t i = 0; i < assign_size; ++i) {
            if (matrix[i * assign_size + j] < least) {
                least = matrix[i * assign_size + j];
            }
        }
        if (least != 0) {
            for (int32_t i = 0; i < assign_size; ++i) {
                matrix[i * assign_size + j] -= least;
            }
        }
    }
}

// Crosses out the zeros of column `column` other than the one in row `row`.
static void cross_column_zeros(const int32_t* matrix, uint16_t* marks, int32_t row,
                               int32_t column) {
    for (int32_t k = 0; k < assign_size; ++k) {
        if (k != row && matrix[k * assign_size + column] == 0) {
            marks[k * assign_size + column] = assign_mark_crossed;
        }
    }
}

// Crosses out the zeros of row `row` other than the one in column `column`.
static void cross_row_zeros(const int32_t* matrix, uint16_t* marks, int32_t row,
                            int32_t column) {
    for (int32_t k = 0; k < assign_size; ++k) {
        if (k != column && matrix[row * assign_size + k] == 0) {
            marks[row * assign_size + k] = assign_mark_crossed;
        }
    }
}

int32_t make_assignments(const int32_t* matrix, uint16_t* marks) {
    for (uint32_t c = 0; c < assign_cells; ++c) {
        marks[c] = assign_mark_free;
    }
    int32_t assigned = 0;

    // Lines with a single free zero first: that zero is forced.
    int32_t marked_in_sweep = 0;
    do {
        marked_in_sweep = 0;
        for (int32_t i = 0; i < assign_size; ++i) {
            int32_t free_zeros = 0;
            int32_t column = 0;
            for (int32_t j = 0; j < assign_size; ++j) {
                const int32_t cell = i * assign_size + j;
                if (matrix[cell] == 0 && marks[cell] == assign_mark_free) {
                    ++free_zeros;
                    column = j;
                }
            }
            if (free_zeros == 1) {
                marks[i * assign_size + column] = assign_mark_assigned;
                ++assigned;
                ++marked_in_sweep;
                cross_column_zeros(matrix, marks, i, column);
            }
        }
        for (int32_t j = 0; j < assign_size; ++j) {
            int32_t free_zeros = 0;
            int32_t row = 0;
            for (int32_t i = 0; i < assign_size; ++i) {
                const int32_t cell = i * assign_size + j;
                if (matrix[cell] == 0 && marks[cell] == assign_mark_free) {
                    ++free_zeros;
                    row = i;
                }
            }
            if (free_zeros == 1) {
                marks[row * assign_size + j] = assign_mark_assigned;
                ++assigned;
                ++marked_in_sweep;
                cross_row_zeros(matrix, marks, row, j);
            }
        }
    } while (marked_in_sweep != 0);
    if (assigned == assign_size) {
        return assigned;
    }

    // Then, row by row, the first free zero left.
    for (int32_t i = 0; i < assign_size; ++i) {
        for (int32_t j = 0; j < assign_size; ++j) {
            const int32_t cell = i * assign_size + j;
            if (matrix[cell] == 0 && marks[cell] == assign_mark_free) {
                marks[cell] = assign_mark_assigned;
                ++assigned;
                cross_row_zeros(matrix, marks, i, j);
                cross_column_zeros(matrix, marks, i, j);
                break;
            }
        }
    }
    return assigned;
}

int cover_and_adjust(int32_t* matrix, const uint16_t* marks) {
    uint16_t marked_rows[assign_size] = {};
    uint16_t marked_columns[assign_size] = {};
    for (int32_t i = 0; i < assign_size; ++i) {
        marked_rows[i] = 1;
        for (int32_t j = 0; j < assign_size; ++j) {
            if (marks[i * assign_size + j] == assign_mark_assigned) {
                marked_rows[i] = 0;
                break;
            }
        }
    }
    int32_t new_rows = 0;
    do {
        new_rows = 0;
        for (int32_t i = 0; i < assign_size; ++i) {
            if (marked_rows[i] == 0) {
                continue;
            }
            for (int32_t j = 0; j < assign_size; ++j) {
                if (matrix[i * assign_size + j] == 0) {
                    marked_columns[j] = 1;
                }
            }
        }
        for (int32_t j = 0; j < assign_size; ++j) {
            if (marked_columns[j] == 0) {
                continue;
            }
            for (int32_t i = 0; i < assign_size; ++i) {
                if (marked_rows[i] == 0 && marks[i * assign_size + j] == assign_mark_assigned) {
                    marked_rows[i] = 1;
                    ++new_rows;
                }
            }
        }
    } while (new_rows != 0);

    // The lines are the unmarked rows and the marked columns.
    int32_t least = assign_no_cost;
    for (int32_t i = 0; i < assign_size; ++i) {
        if (marked_rows[i] == 0) {
            continue;
        }
        for (int32_t j = 0; j < assign_size; ++j) {
            if (marked_columns[j] == 0 && matrix[i * assign_size + j] < least) {
                least = matrix[i * assign_size + j];
            }
        }
    }
    // No cell is uncovered: adjusting would add the search's start value to
    // the cells on two lines and gain nothing.
    if (least == assign_no_cost) {
        return 0;
    }
    for (int32_t i = 0; i < assign_size; ++i) {
        int32_t* row = matrix + i * assign_size;
        for (int32_t j = 0; j < assign_size; ++j) {
            if (marked_rows[i] != 0 && marked_columns[j] == 0) {
                row[j] -= least;
            } else if (marked_rows[i] == 0 && marked_columns[j] != 0) {
                row[j] += least;
            }
        }
    }
    return 1;
}

// Enlarges the assigned zeros along alternating paths of zeros until no
// path is left, so that they are as many as the matrix's independent zeros.
// Keeps the assigned cells that are still zeros; marks all others 0.
// Returns the number assigned.
static int32_t enlarge_assignments(const int32_t* matrix, uint16_t* marks) {
    int32_t column_of_row[assign_size];
    int32_t row_of_column[assign_size];
    for (int32_t k = 0; k < assign_size; ++k) {
        column_of_row[k] = -1;
        row_of_column[k] = -1;
    }
    int32_t assigned = 0;
    for (int32_t i = 0; i < assign_size; ++i) {
        for (int32_t j = 0; j < assign_size; ++j) {
            const int32_t cell = i * assign_size + j;
            if (marks[cell] == assign_mark_assigned && matrix[cell] == 0 &&
                column_of_row[i] < 0 && row_of_column[j] < 0) {
                column_of_row[i] = j;
                row_of_column[j] = i;
                ++assigned;
            }
        }
    }
    for (int32_t start = 0; start < assign_size; ++start) {
        if (column_of_row[start] >= 0) {
            continue;
        }
        // Breadth first from the unassigned row: rows reached through
        // assigned zeros, columns through any zero.
        int32_t row_queue[assign_size];
        int32_t from_row[assign_size];
        bool column_seen[assign_size] = {};
        int32_t queue_head = 0;
        int32_t queue_tail = 0;
        row_queue[queue_tail++] = start;
        int32_t free_column = -1;
        while (queue_head < queue_tail && free_column < 0) {
            const int32_t row = row_queue[queue_head++];
            for (int32_t j = 0; j < assign_size; ++j) {
                if (column_seen[j] || matrix[row * assign_size + j] != 0) {
                    continue;
                }
                column_seen[j] = true;
                from_row[j] = row;
                if (row_of_column[j] < 0) {
                    free_column = j;
                    break;
                }
                row_queue[queue_tail++] = row_of_column[j];
            }
        }
        // Flip the path: each row on it takes the column it was reached from.
        for (int32_t column = free_column; column >= 0;) {
            const int32_t row = from_row[column];
            const int32_t previous_column = column_of_row[row];
            column_of_row[row] = column;
            row_of_column[column] = row;
            column = previous_column;
        }
        if (free_column >= 0) {
            ++assigned;
        }
    }
    for (uint32_t c = 0; c < assign_cells; ++c) {
        marks[c] = assign_mark_free;
    }
    for (int32_t i = 0; i < assign_size; ++i) {
        if (column_of_row[i] >= 0) {
            marks[i * assign_size + column_of_row[i]] = assign_mark_assigned;
        }
    }
    return assigned;
}

void solve_assignment(int32_t* matrix) {
    uint16_t assign_marks[assign_cells];
    reduce_rows_and_columns(matrix);
    while (make_assignments(matrix, assign_marks) != assign_size) {
        if (cover_and_adjust(matrix, assign_marks) != 0) {
            continue;
        }
        // The closing pass of make_assignments stopped short of the largest
        // set of independent zeros, and its marks let the lines cover every
        // cell: repeating them would never end. From here on the marks are
        // a largest set, so the lines are as few as the marks and leave a
        // cell uncovered until all 101 rows are assigned.
        while (enlarge_assignments(matrix, assign_marks) != assign_size) {
            cover_and_adjust(matrix, assign_marks);
        }
        return;
    }
}

// ---- Pass -------------------------------------------------------------------

uint32_t assignment_pass(int32_t* matrices, uint32_t count) {
    fill_cost_matrices(matrices, count);
    const uint32_t start_ticks = svc_stopwatch_start();
    for (uint32_t k = 0; k < count; ++k) {
        solve_assignment(matrices + assign_cells * k);
    }
    return svc_stopwatch_stop(start_ticks);
}

// ---- Entry ------------------------------------------------------------------


// A pass always fills matrix 0: refuse a fixed count of none before any
// block is obtained.
static void refuse_empty_sizes(const AssignmentParams& params) {
    if (params.size_fixed != 0 && params.array_count == 0) {
        std::printf("%s -- ASSIGNARRAYS is 0; a pass needs at least one matrix.\n",
                    assignment_label);
        svc_error_exit();
    }
}

static int32_t* obtain_assignment_block(uint32_t array_count) {
    const uint32_t size_bytes =
        svc_block_bytes(uint64_t{assign_matrix_bytes} * array_count, assignment_label, nullptr, 0);
    // Nothing else is held. A refused address is never recorded, so releasing
    // it, as this test's failure path does, would change nothing.
    return static_cast<int32_t*>(svc_alloc_or_exit(size_bytes, assignment_label, nullptr, 0));
}

void assignment_test() {
    AssignmentParams& params = assignment_params;
    refuse_empty_sizes(params);
    int32_t* block = nullptr;
    int ignored_code = 0;

    // Calibrate
    if (params.size_fixed == 0) {
        params.array_count = 1;
        for (;;) {
            block = obtain_assignment_block(params.array_count);
            const uint32_t pass_ticks = assignment_pass(block, params.array_count);
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                break;
            }
            svc_free(block, &ignored_code);
            ++params.array_count;
        }
    } else {
        block = obtain_assignment_block(params.array_count);
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        return SvcPassResult{assignment_pass(block, params.array_count),
                             static_cast<double>(params.array_count)};
    });
    svc_free(block, &ignored_code);

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
}
