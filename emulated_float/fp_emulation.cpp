// Floating-point emulation test: the emulated add, subtract, multiply and
// divide over arrays of software floating-point numbers.
// Timed: the loops of a pass, each a walk over all elements, nothing else.
// Work unit of rate: one loop.
#include <cstdio>

#include "emulated_float/emulated_float.h"
#include "harness/harness.h"
#include "services/services.h"

// fp_emulation_params lives in the test table (harness/test_table.cpp).

constexpr const char* fp_emulation_label = "CPU:Floating Emulation";
// Loop counts are tried only while below this.
constexpr uint32_t CMPUEMFLOATLOOPMAX = 500000;
constexpr uint64_t emu_real_bytes = sizeof(EmuReal);

enum : uint8_t {
    emf_op_add = 0,
    emf_op_subtract = 1,
    emf_op_multiply = 2,
    emf_op_divide = 3,
};

// Every 16 elements: 4 additions, 4 subtractions, 5 multiplications and
// 3 divisions.
const std::array<uint8_t, emf_op_table_size> emf_op_table = {
    emf_op_add,      emf_op_add,      emf_op_add,      emf_op_add,
    emf_op_subtract, emf_op_subtract, emf_op_subtract, emf_op_subtract,
    emf_op_multiply, emf_op_multiply, emf_op_multiply, emf_op_multiply,
    emf_op_multiply, emf_op_divide,   emf_op_divide,   emf_op_divide,
};

// ---- Data -------------------------------------------------------------------

// Every run works on the same operands: quotients of draws from the reset
// generator, a[i] and b[i] sharing their numerator. A draw of -1 makes a
// zero divisor, so a few operands are infinities or NaN, and they stay.
void emf_fill_operands(EmuReal* a, EmuReal* b, uint32_t n) {
    rng_next(1);
    EmuReal numerator;
    EmuReal divisor;
    for (uint32_t i = 0; i < n; ++i) {
        emu_from_int32(rng_mod(50000), numerator);
        emu_from_int32(rng_mod(50000) + 1, divisor);
        emu_div(numerator, divisor, a[i]);
        emu_from_int32(rng_mod(50000) + 1, divisor);
        emu_div(numerator, divisor, b[i]);
    }
}

// ---- Pass -------------------------------------------------------------------

uint32_t fp_emulation_pass(const EmuReal* a, const EmuReal* b, EmuReal* c, uint32_t n,
                           uint32_t loops) {
    // Everything between start and stop is the work: the arithmetic, the
    // table look-ups and the loop control.
    const uint32_t start_ticks = svc_stopwatch_start();
    for (uint32_t loop = 0; loop < loops; ++loop) {
        for (uint32_t i = 0; i < n; ++i) {
            switch (emf_op_table[i % emf_op_table_size]) {
            case emf_op_add: emu_add_sub(emu_op_add, a[i], b[i], c[i]); break;
            case emf_op_subtract: emu_add_sub(emu_op_subtract, a[i], b[i], c[i]); break;
            case emf_op_multiply: emu_mul(a[i], b[i], c[i]); break;
            case emf_op_divide: emu_div(a[i], b[i], c[i]); break;
            }
        }
    }
    return svc_stopwatch_stop(start_ticks);
}

// ---- Entry ------------------------------------------------------------------

void fp_emulation_test() {
    FpEmulationParams& params = fp_emulation_params;
    int ignored_code = 0;

    const uint32_t array_bytes =
        svc_block_bytes(emu_real_bytes * params.element_count, fp_emulation_label, nullptr, 0);
    // A refused array releases the ones obtained before it.
    constexpr int array_count = 3;  // the two operands and the results
    void* arrays[array_count] = {};
    for (int i = 0; i < array_count; ++i) {
        arrays[i] = svc_alloc_or_exit(array_bytes, fp_emulation_label, arrays, i);
    }
    EmuReal* const a = static_cast<EmuReal*>(arrays[0]);
    EmuReal* const b = static_cast<EmuReal*>(arrays[1]);
    EmuReal* const c = static_cast<EmuReal*>(arrays[2]);

    // Fill on every run, before any stopwatch starts: building the operands
    // is not part of a loop.
    emf_fill_operands(a, b, params.element_count);

    // Calibrate
    if (params.size_fixed == 0) {
        params.loop_count = 0;
        for (uint32_t loops = 1; loops < CMPUEMFLOATLOOPMAX; loops *= 2) {
            const uint32_t pass_ticks = fp_emulation_pass(a, b, c, params.element_count, loops);
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                params.loop_count = loops;
                break;
            }
        }
    }
    // Also a loop count of 0 set from outside: a pass of no loops has no rate.
    if (params.loop_count == 0) {
        std::puts("CPU:EMFPU -- CMPUEMFLOATLOOPMAX limit hit");
        svc_free(a, &ignored_code);
        svc_free(b, &ignored_code);
        svc_free(c, &ignored_code);
        svc_error_exit();
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        return SvcPassResult{
            fp_emulation_pass(a, b, c, params.element_count, params.loop_count),
            static_cast<double>(params.loop_count)};
    });
    svc_free(a, &ignored_code);
    svc_free(b, &ignored_code);
    svc_free(c, &ignored_code);

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
}
