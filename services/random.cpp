// The shared random generator: a second-order linear congruential generator
// over signed 32-bit integers, reset to the same start pair by every test.
#include "services/services.h"

constexpr RngState rng_start_pair = {4127, 60961};
RngState rng_state = rng_start_pair;

int32_t rng_next(int reset) {
    if (reset != 0) {
        rng_state = rng_start_pair;
    }
    // The sum wraps in 32-bit two's complement; unsigned products give that
    // wrapped value without signed overflow.
    const uint32_t sum = static_cast<uint32_t>(rng_state.s0) * 254754u +
                         static_cast<uint32_t>(rng_state.s1) * 529562u;
    const int32_t value = static_cast<int32_t>(sum) % 999563;
    rng_state.s1 = rng_state.s0;
    rng_state.s0 = value;
    return value;
}

int32_t rng_mod(int32_t m) { return rng_next(0) % m; }

int32_t rng_abs_mod(int32_t m) {
    const int32_t value = rng_mod(m);
    return value < 0 ? -value : value;
}
