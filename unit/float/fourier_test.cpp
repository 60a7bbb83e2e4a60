/*
 * Checks the Fourier coefficient test at three levels: the integrand and trapezoid sum against
 * hand-worked values, a whole pass against a separate long double sum, and the entry function
 * through its global parameters. The sum under test stops one interior point short of a full
 * trapezoid rule, and the reference here copies that on purpose. Entry tests either let
 * calibration choose the coefficient count or fix it beforehand, and the refusal cases run in
 * child processes because they end the process.
 */
#include "tests/float/fourier.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "harness/harness.h"
#include "services/services.h"
#include "support/exit_output.h"

namespace {

class FourierTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The entry function stores its calibrated count and size_fixed in globals, so each test
        // must begin from the starting values to be independent of the order of tests.
        set_starting_values();
        svc_heap_limit_bytes = 0;
    }
};

// The test's sums, evaluated independently in long double with the abscissa
// computed as k dx: select 0 gives the integral of (x + 1)^x, 1 and 2 the
// integral times cos or sin of omega x. 198 interior points, as in the test.
long double reference_integral(long double omega, int select) {
    // The interval from 0 to 2 is cut into 200 steps. Multiplying k by dx for each point avoids
    // the rounding error that repeated addition of dx would build up.
    const long double dx = 0.01L;
    auto f = [&](long double x) {
        const long double power = std::pow(x + 1.0L, x);
        if (select == 1) return power * std::cos(omega * x);
        if (select == 2) return power * std::sin(omega * x);
        return power;
    };
    long double sum = (f(0.0L) + f(2.0L)) * 0.5L;
    for (int k = 1; k <= 198; ++k) {
        sum += f(static_cast<long double>(k) * dx);
    }
    return sum * dx;
}

TEST_F(FourierTest, IntegrandSelectsFunctionCosineOrSineProduct) {
    struct IntegrandCase {
        double x;
        double omega;
        int32_t select;
        double expected;
    };
    const double pi = 3.141592653589793;
    // Selectors outside 0 to 2 give 0. In the sine case at x = 1.5 the result lies near a zero of
    // the sine, where a tiny change in the argument matters; 2 pi * 1.5 and 3 * pi round to the
    // same double, so the close comparison holds.
    const IntegrandCase cases[] = {
        {1.0, 0.0, 0, 2.0},              // 2^1
        {2.0, pi, 0, 9.0},               // 3^2, omega unused
        {0.5, pi, 1, std::pow(1.5, 0.5) * std::cos(pi * 0.5)},
        {0.5, pi, 2, std::pow(1.5, 0.5) * std::sin(pi * 0.5)},
        {1.5, 2.0 * pi, 2, std::pow(2.5, 1.5) * std::sin(3.0 * pi)},
        {1.0, 0.0, 3, 0.0},
        {1.0, 0.0, -1, 0.0},
    };
    for (const IntegrandCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " select " << c.select);
        EXPECT_DOUBLE_EQ(fourier_integrand(c.x, c.omega, c.select), c.expected);
    }
}

TEST_F(FourierTest, FewStepsUseOnlyTheEndPointsAndFirstInteriorPoint) {
    // (x + 1)^x is 1 at 0 and 9 at 2.
    EXPECT_EQ(trapezoid_integral(0.0, 2.0, 1, 0.0, 0), 10.0);
    // The ends contribute (1 + 9) / 2 = 5. One step has dx = 2 and gives 10; two steps have dx = 1
    // and give 5, because the midpoint x = 1 is not added. In general n steps add n - 2 interior
    // points, so three steps add only x = 2/3 and leave out 4/3.
    EXPECT_EQ(trapezoid_integral(0.0, 2.0, 2, 0.0, 0), 5.0);
    const double dx = 2.0 / 3.0;
    EXPECT_DOUBLE_EQ(trapezoid_integral(0.0, 2.0, 3, 0.0, 0),
                     (0.5 + std::pow(1.0 + dx, dx) + 4.5) * dx);
}

TEST_F(FourierTest, CoefficientsAgreeWithIndependentSums) {
    constexpr uint32_t n = 40;
    std::vector<double> a(n), b(n);
    fourier_pass(a.data(), b.data(), n);

    // A[0] is the mean over an interval of length 2, hence the half. For the other coefficients
    // the factor 2 / 2 is 1, so they equal the plain integrals, with omega = 2 pi i / 2 = pi i.
    EXPECT_NEAR(a[0], 0.5L * reference_integral(0.0L, 0), 1e-12);
    // The interval's last interior point x = 1.99 is left out; taking it in
    // would move A[0] by about 0.04.
    const long double pi = 3.141592653589793L;
    for (uint32_t i : {1u, 2u, 7u, 39u}) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a[i], reference_integral(pi * i, 1), 1e-12);
        EXPECT_NEAR(b[i], reference_integral(pi * i, 2), 1e-12);
    }
}

TEST_F(FourierTest, PassWritesOnlyTheSlotsItComputes) {
    // A marker value shows which slots were written. B[0] has no sine term to hold and stays as
    // the caller left it, for one coefficient and for three.
    const double untouched = -123.0;
    std::vector<double> a(4, untouched), b(4, untouched);
    fourier_pass(a.data(), b.data(), 1);
    EXPECT_NE(a[0], untouched);
    EXPECT_EQ(a[1], untouched);
    EXPECT_EQ(b[0], untouched);
    EXPECT_EQ(b[1], untouched);

    fourier_pass(a.data(), b.data(), 3);
    EXPECT_NE(a[2], untouched);
    EXPECT_NE(b[2], untouched);
    EXPECT_EQ(b[0], untouched);
    EXPECT_EQ(a[3], untouched);
    EXPECT_EQ(b[3], untouched);
}

TEST_F(FourierTest, PassesAreBitIdentical) {
    constexpr uint32_t n = 20;
    // The pass leaves b[0] alone, so both b arrays need the same starting value there for the
    // comparison to hold.
    std::vector<double> a1(n), b1(n, 0.0), a2(n), b2(n, 0.0);
    fourier_pass(a1.data(), b1.data(), n);
    fourier_pass(a2.data(), b2.data(), n);
    EXPECT_EQ(a1, a2);
    EXPECT_EQ(b1, b2);
}

TEST_F(FourierTest, EntryCalibratesInStepsOfFiftyAndReleasesItsArrays) {
    calib_min_ticks = 0;
    fourier_params.min_run_seconds = 0;
    fourier_test();
    EXPECT_EQ(fourier_params.size_fixed, 1);
    // Accepts 100, 150, 200 and so on, since the count that calibration settles on can depend on
    // the machine's speed.
    EXPECT_GE(fourier_params.element_count, 100u);
    EXPECT_EQ(fourier_params.element_count % 50, 0u);
    EXPECT_GT(fourier_params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(FourierTest, FixedCountIsMeasuredWithoutCalibration) {
    fourier_params.size_fixed = 1;
    // A count of 1 is below 100 and no multiple of 50, so any calibration step would show as a
    // changed count.
    fourier_params.element_count = 1;
    fourier_params.min_run_seconds = 0;
    fourier_test();
    EXPECT_EQ(fourier_params.element_count, 1u);
    EXPECT_GT(fourier_params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

using FourierDeathTest = FourierTest;

TEST_F(FourierDeathTest, RefusedCountsAndBuffersEndWithStatusOne) {
    struct RefusalCase {
        const char* name;
        int32_t size_fixed;
        uint32_t element_count;
        uint32_t heap_limit_bytes;
        const char* message;
    };
    // 600000000 coefficients of 8 bytes need 4800000000 bytes, above the 32-bit maximum of
    // 4294967295; the message must show the full product, not the wrapped 505032704. The two
    // 100-byte limits cover allocation both during calibration and with a fixed count, where 1000
    // coefficients need 8000 bytes.
    const RefusalCase cases[] = {
        {"zero count", 1, 0, 0,
         "FPU:Transcendental -- FOURSIZE is 0; a pass needs at least one coefficient."},
        {"count beyond 32-bit bytes", 1, 600000000, 0,
         "FPU:Transcendental -- buffer of 4800000000 bytes"},
        {"array refused while calibrating", 0, 0, 100,
         "ERROR CONDITION\nContext: FPU:Transcendental\nCode: 1"},
        {"array refused for a fixed count", 1, 1000, 100,
         "ERROR CONDITION\nContext: FPU:Transcendental\nCode: 1"},
    };
    // The settings are made inside the child's statement, so no case carries over into the next.
    // These patterns have no anchors and may match anywhere in the output.
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                fourier_params.size_fixed = c.size_fixed;
                fourier_params.element_count = c.element_count;
                svc_heap_limit_bytes = c.heap_limit_bytes;
                stdout_to_stderr();
                fourier_test();
            },
            ::testing::ExitedWithCode(1), c.message);
    }
}

}  // namespace
