// LU decomposition test: systems of 101 linear equations solved by Crout's
// method with scaled partial pivoting, then forward and back substitution.
// Timed: the solves of every working copy of a pass, not the copying.
// Work unit of rate: one system solved.
#include "tests/float/lu.h"

#include <cmath>
#include <cstdio>

#include "harness/harness.h"
#include "services/services.h"

// lu_params lives in the test table (harness/test_table.cpp).

constexpr const char* lu_label = "FPU:LU";
// Calibration gives up when this many systems per pass are still too quick.
constexpr uint32_t lu_max_array_count = 10000;
// Stands in for a zero pivot, so the decomposition can go on.
constexpr double lu_tiny_pivot = 1e-20;

double* lu_row_scale = nullptr;

// ---- Data -------------------------------------------------------------------

// One random system whose solution is that of a diagonal system: the row
// mixing adds rows to rows, which changes neither the solution nor the
// determinant. Built from the reset generator, so every call sees the same
// problem.
void lu_build_problem(double* a, int32_t n, double* b) {
    rng_next(1);
    for (int32_t i = 0; i < n; ++i) {
        b[i] = static_cast<double>(rng_abs_mod(100) + 1);
        for (int32_t j = 0; j < n; ++j) {
            a[i * n + j] = (j == i) ? static_cast<double>(rng_abs_mod(1000) + 1) : 0.0;
        }
    }
    for (int32_t step = 0; step < 8 * n; ++step) {
        const int32_t k = rng_abs_mod(n);
        const int32_t k1 = rng_abs_mod(n);
        if (k == k1) {
            continue;
        }
        const double s = (k < k1) ? 1.0 : -1.0;
        for (int32_t j = 0; j < n; ++j) {
            a[k * n + j] = a[k * n + j] + a[k1 * n + j] * s;
        }
        b[k] = b[k] + b[k1] * s;
    }
}

// ---- Work -------------------------------------------------------------------

int lu_decompose(double* m, int32_t n, int32_t* pivots) {
    double* const scale = lu_row_scale;
    for (int32_t i = 0; i < n; ++i) {
        double big = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            const double magnitude = std::fabs(m[i * n + j]);
            if (magnitude > big) {
                big = magnitude;
            }
        }
        if (big == 0.0) {
            return 0;
        }
        scale[i] = 1.0 / big;
    }
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < j; ++i) {
            double sum = m[i * n + j];
            for (int32_t k = 0; k < i; ++k) {
                sum = sum - m[i * n + k] * m[k * n + j];
            }
            m[i * n + j] = sum;
        }
        double big = 0.0;
        int32_t pivot_row = j;
        for (int32_t i = j; i < n; ++i) {
            double sum = m[i * n + j];
            for (int32_t k = 0; k < j; ++k) {
                sum = sum - m[i * n + k] * m[k * n + j];
            }
            m[i * n + j] = sum;
            // Greater or equal: of rows with the same scaled value the last wins.
            const double t = scale[i] * std::fabs(sum);
            if (t >= big) {
                big = t;
                pivot_row = i;
            }
        }
        if (pivot_row != j) {
            for (int32_t k = 0; k < n; ++k) {
                const double held = m[pivot_row * n + k];
                m[pivot_row * n + k] = m[j * n + k];
                m[j * n + k] = held;
            }
            const double held = scale[pivot_row];
            scale[pivot_row] = scale[j];
            scale[j] = held;
        }
        pivots[j] = pivot_row;
        if (m[j * n + j] == 0.0) {
            m[j * n + j] = lu_tiny_pivot;
        }
        if (j < n - 1) {
            const double d = 1.0 / m[j * n + j];
            for (int32_t i = j + 1; i < n; ++i) {
                m[i * n + j] = m[i * n + j] * d;
            }
        }
    }
    return 1;
}

void lu_back_substitute(const double* m, int32_t n, const int32_t* pivots, double* v) {
    // The inner sums start at the first non-zero element of the permuted
    // right-hand side: leading zeros cost no multiplications.
    int32_t first = -1;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t p = pivots[i];
        double sum = v[p];
        v[p] = v[i];
        if (first != -1) {
            for (int32_t k = first; k < i; ++k) {
                sum = sum - m[i * n + k] * v[k];
            }
        } else if (sum != 0.0) {
            first = i;
        }
        v[i] = sum;
    }
    for (int32_t i = n - 1; i >= 0; --i) {
        double sum = v[i];
        for (int32_t k = i + 1; k < n; ++k) {
            sum = sum - m[i * n + k] * v[k];
        }
        v[i] = sum / m[i * n + i];
    }
}

int lu_solve(double* m, int32_t n, double* v) {
    int32_t pivots[lu_size];
    if (lu_decompose(m, n, pivots) == 0) {
        return 0;
    }
    lu_back_substitute(m, n, pivots, v);
    return 1;
}

double lu_residual(const double* a, int32_t n, const double* b, const double* x) {
    double worst = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            sum += a[i * n + j] * x[j];
        }
        worst = std::fmax(worst, std::fabs(sum - b[i]));
    }
    return worst;
}

// ---- Pass -------------------------------------------------------------------

uint32_t lu_pass(const double* a, const double* b, double* work_a, double* work_b,
                 uint32_t count) {
    // Fresh copies before the stopwatch starts: every pass solves the same
    // systems, and copying them is not part of the work.
    for (uint32_t k = 0; k < count; ++k) {
        double* const copy_a = work_a + k * lu_matrix_elements;
        double* const copy_b = work_b + k * static_cast<uint32_t>(lu_size);
        for (uint32_t e = 0; e < lu_matrix_elements; ++e) {
            copy_a[e] = a[e];
        }
        for (int32_t e = 0; e < lu_size; ++e) {
            copy_b[e] = b[e];
        }
    }
    const uint32_t start_ticks = svc_stopwatch_start();
    for (uint32_t k = 0; k < count; ++k) {
        lu_solve(work_a + k * lu_matrix_elements, lu_size,
                 work_b + k * static_cast<uint32_t>(lu_size));
    }
    return svc_stopwatch_stop(start_ticks);
}

// ---- Entry ------------------------------------------------------------------

void lu_free_buffers(double* a, double* b, double* work_a, double* work_b) {
    int code = 0;
    if (a != nullptr) {
        svc_free(a, &code);
    }
    if (b != nullptr) {
        svc_free(b, &code);
    }
    if (lu_row_scale != nullptr) {
        svc_free(lu_row_scale, &code);
        lu_row_scale = nullptr;
    }
    if (work_a != nullptr) {
        svc_free(work_a, &code);
    }
    if (work_b != nullptr) {
        svc_free(work_b, &code);
    }
}

static double* lu_alloc(uint32_t size_bytes, int* code) {
    return static_cast<double*>(svc_alloc(size_bytes, code));
}

// The working copies for count systems, back to back. On failure releases
// everything of the call and ends the process.
static void lu_alloc_work(uint32_t count, double* a, double* b, double** work_a,
                          double** work_b) {
    // Both counts are checked before either array is obtained, with the
    // problem's three buffers held.
    void* const held[] = {a, b, lu_row_scale};
    const uint32_t work_a_bytes =
        svc_block_bytes(uint64_t{lu_matrix_bytes} * count, lu_label, held, 3);
    const uint32_t work_b_bytes =
        svc_block_bytes(uint64_t{lu_vector_bytes} * count, lu_label, held, 3);
    int code = 0;
    *work_a = lu_alloc(work_a_bytes, &code);
    if (code != 0) {
        svc_error_report(lu_label, code);
        lu_free_buffers(a, b, nullptr, nullptr);
        svc_error_exit();
    }
    *work_b = lu_alloc(work_b_bytes, &code);
    if (code != 0) {
        svc_error_report(lu_label, code);
        lu_free_buffers(a, b, *work_a, nullptr);
        svc_error_exit();
    }
}

// A pass needs at least one system: refuse a fixed count of 0 before any
// block is obtained.
static void refuse_empty_sizes(const LuParams& params) {
    if (params.size_fixed != 0 && params.array_count == 0) {
        std::printf("%s -- LUNUMARRAYS is 0; a pass needs at least one system.\n", lu_label);
        svc_error_exit();
    }
}

void lu_test() {
    LuParams& params = lu_params;
    refuse_empty_sizes(params);

    const uint32_t matrix_bytes = svc_block_bytes(lu_matrix_bytes, lu_label, nullptr, 0);
    const uint32_t vector_bytes = svc_block_bytes(lu_vector_bytes, lu_label, nullptr, 0);
    int code = 0;
    double* const matrix = lu_alloc(matrix_bytes, &code);
    if (code != 0) {
        svc_error_report(lu_label, code);
        svc_error_exit();
    }
    double* const vector = lu_alloc(vector_bytes, &code);
    if (code != 0) {
        svc_error_report(lu_label, code);
        lu_free_buffers(matrix, nullptr, nullptr, nullptr);
        svc_error_exit();
    }
    lu_row_scale = lu_alloc(vector_bytes, &code);
    if (code != 0) {
        lu_row_scale = nullptr;
        svc_error_report(lu_label, code);
        lu_free_buffers(matrix, vector, nullptr, nullptr);
        svc_error_exit();
    }
    lu_build_problem(matrix, lu_size, vector);

    double* work_a = nullptr;
    double* work_b = nullptr;

    // Calibrate
    if (params.size_fixed == 0) {
        params.array_count = 0;
        for (uint32_t count = 1; count <= lu_max_array_count; ++count) {
            lu_alloc_work(count, matrix, vector, &work_a, &work_b);
            const uint32_t pass_ticks = lu_pass(matrix, vector, work_a, work_b, count);
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                params.array_count = count;
                break;
            }
            svc_free(work_a, &code);
            svc_free(work_b, &code);
        }
        if (params.array_count == 0) {
            std::puts("FPU:LU -- Array limit reached");
            lu_free_buffers(matrix, vector, nullptr, nullptr);
            svc_error_exit();
        }
    } else {
        lu_alloc_work(params.array_count, matrix, vector, &work_a, &work_b);
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        return SvcPassResult{lu_pass(matrix, vector, work_a, work_b, params.array_count),
                             static_cast<double>(params.array_count)};
    });

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
    lu_free_buffers(matrix, vector, work_a, work_b);
}
