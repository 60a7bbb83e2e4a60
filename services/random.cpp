// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

RngState rng_state;
const RngState rng_start_pair = {1, 1};
int32_t rng_next(int) { return 0; }
int32_t rng_mod(int32_t) { return 0; }
int32_t rng_abs_mod(int32_t) { return 0; }
