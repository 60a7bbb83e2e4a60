// Fourier test: the first n coefficients of the Fourier series of (x + 1)^x
// on 0 to 2, each integrated by a 200-step trapezoid rule.
// Timed: the whole pass, 2n - 1 integrals; there is no untimed preparation.
// Work unit of rate: one coefficient.
#include "tests/float/fourier.h"

#include <cmath>
#include <cstdio>

#include "harness/harness.h"
#include "services/services.h"

// fourier_params lives in the test table (harness/test_table.cpp).

constexpr const char* fourier_label = "FPU:Transcendental";
constexpr double fourier_pi = 3.141592653589793;
constexpr int32_t fourier_steps = 200;
constexpr uint32_t fourier_first_count = 100;
constexpr uint32_t fourier_count_step = 50;

// ---- Work -------------------------------------------------------------------

// select 0: the function; 1 and 2: the function times the cosine or sine.
double fourier_integrand(double x, double omega, int32_t select) {
    if (select < 0 || select > 2) {
        return 0.0;
    }
    const double power = std::pow(x + 1.0, x);
    if (select == 1) {
        return power * std::cos(omega * x);
    }
    if (select == 2) {
        return power * std::sin(omega * x);
    }
    return power;
}

// The abscissa advances by repeated addition of dx over steps - 2 interior
// points, so the point x0 + (steps - 1) dx is never evaluated: one integral
// is exactly steps calls of the integrand.
double trapezoid_integral(double x0, double x1, int32_t steps, double omega, int32_t select) {
    const double dx = (x1 - x0) / static_cast<double>(steps);
    double sum = fourier_integrand(x0, omega, select) * 0.5;
    double x = x0;
    for (int32_t point = 0; point < steps - 2; ++point) {
        x = x + dx;
        sum = sum + fourier_integrand(x, omega, select);
    }
    return (sum + fourier_integrand(x1, omega, select) * 0.5) * dx;
}

// ---- Pass -------------------------------------------------------------------

uint32_t fourier_pass(double* a, double* b, uint32_t n) {
    const uint32_t start_ticks = svc_stopwatch_start();
    a[0] = trapezoid_integral(0.0, 2.0, fourier_steps, 0.0, 0) * 0.5;
    for (uint32_t i = 1; i < n; ++i) {
        const double omega = fourier_pi * static_cast<double>(i);
        a[i] = trapezoid_integral(0.0, 2.0, fourier_steps, omega, 1);
        b[i] = trapezoid_integral(0.0, 2.0, fourier_steps, omega, 2);
    }
    return svc_stopwatch_stop(start_ticks);
}

// ---- Entry ------------------------------------------------------------------

// Obtains the two coefficient arrays; on failure releases what it holds and
// ends the process.
static void fourier_alloc_arrays(uint32_t count, double** a, double** b) {
    const uint32_t size_bytes = svc_block_bytes(uint64_t{8} * count, fourier_label, nullptr, 0);
    *a = static_cast<double*>(svc_alloc_or_exit(size_bytes, fourier_label, nullptr, 0));
    void* const held[] = {*a};
    *b = static_cast<double*>(svc_alloc_or_exit(size_bytes, fourier_label, held, 1));
}

static void fourier_free_arrays(double* a, double* b) {
    int code = 0;
    svc_free(a, &code);
    svc_free(b, &code);
}

// Every pass writes A[0]: refuse a fixed count of 0 before any block is
// obtained.
static void refuse_empty_sizes(const FourierParams& params) {
    if (params.size_fixed != 0 && params.element_count == 0) {
        std::printf("%s -- FOURSIZE is 0; a pass needs at least one coefficient.\n",
                    fourier_label);
        svc_error_exit();
    }
}

void fourier_test() {
    FourierParams& params = fourier_params;
    refuse_empty_sizes(params);

    double* a = nullptr;
    double* b = nullptr;

    // Calibrate
    if (params.size_fixed == 0) {
        params.element_count = fourier_first_count;
        for (;;) {
            fourier_alloc_arrays(params.element_count, &a, &b);
            const uint32_t pass_ticks = fourier_pass(a, b, params.element_count);
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                break;
            }
            fourier_free_arrays(a, b);
            params.element_count += fourier_count_step;
        }
    } else {
        fourier_alloc_arrays(params.element_count, &a, &b);
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        const double count = static_cast<double>(params.element_count);
        return SvcPassResult{fourier_pass(a, b, params.element_count), count + count - 1.0};
    });
    fourier_free_arrays(a, b);

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
}
