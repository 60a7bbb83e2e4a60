// The LU decomposition test's helpers, for the unit tests.
#pragma once

#include <cstdint>

constexpr int32_t lu_size = 101;               // equations per system
constexpr uint32_t lu_matrix_elements = 10201; // lu_size x lu_size
constexpr uint32_t lu_matrix_bytes = 81608;
constexpr uint32_t lu_vector_bytes = 808;

// The row-scale vector of the current call of lu_test (lu_size doubles).
extern double* lu_row_scale;

void lu_build_problem(double* a, int32_t n, double* b);
uint32_t lu_pass(const double* a, const double* b, double* work_a, double* work_b,
                 uint32_t count);
int lu_solve(double* m, int32_t n, double* v);
int lu_decompose(double* m, int32_t n, int32_t* pivots);
void lu_back_substitute(const double* m, int32_t n, const int32_t* pivots, double* v);
void lu_free_buffers(double* a, double* b, double* work_a, double* work_b);

// Self-check: the largest |(a x)[i] - b[i]| over the n equations.
double lu_residual(const double* a, int32_t n, const double* b, const double* x);
