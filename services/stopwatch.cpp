// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

uint32_t svc_stopwatch_start() { return 0; }
uint32_t svc_stopwatch_stop(uint32_t) { return 0; }
uint32_t svc_ticks_whole_seconds(uint32_t) { return 0; }
double svc_ticks_seconds(uint32_t) { return 0.0; }
bool svc_measure_done(uint32_t total_ticks, uint32_t min_run_seconds) {
    return total_ticks != 0 && svc_ticks_whole_seconds(total_ticks) >= min_run_seconds;
}
