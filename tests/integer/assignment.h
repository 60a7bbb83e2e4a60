// The assignment test's fill, solver steps and timed pass, for the unit
// tests: the solution's optimality, the solver's steps and the entry's
// failure paths.
#pragma once

#include <cstdint>

constexpr int32_t assign_size = 101;           // rows and columns of a cost matrix
constexpr uint32_t assign_cells = 10201;       // assign_size x assign_size
constexpr uint32_t assign_matrix_bytes = 40804;

// Marks of make_assignments, one per cell; only zero cells carry 1 or 2.
constexpr uint16_t assign_mark_free = 0;
constexpr uint16_t assign_mark_assigned = 1;
constexpr uint16_t assign_mark_crossed = 2;

uint32_t assignment_pass(int32_t* matrices, uint32_t count);
void fill_cost_matrices(int32_t* matrices, uint32_t count);
void fill_cost_matrix(int32_t* matrix);
void copy_cost_matrix(const int32_t* source, int32_t* destination);

// Leaves the matrix in its adjusted form, with an assignment of least cost
// among its zeros.
void solve_assignment(int32_t* matrix);
void reduce_rows_and_columns(int32_t* matrix);
// Returns the number of cells marked assign_mark_assigned.
int32_t make_assignments(const int32_t* matrix, uint16_t* marks);
// Returns 0, changing nothing, when the lines leave no cell uncovered;
// otherwise adjusts the costs and returns 1.
int cover_and_adjust(int32_t* matrix, const uint16_t* marks);

