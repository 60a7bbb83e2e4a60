// The Fourier test's helpers, for the unit tests.
#pragma once

#include <cstdint>

uint32_t fourier_pass(double* a, double* b, uint32_t n);
double trapezoid_integral(double x0, double x1, int32_t steps, double omega, int32_t select);
double fourier_integrand(double x, double omega, int32_t select);
