// The stopwatch and the tick conversions, and the run's calendar date: the
// only reads of the platform's clocks. Ticks are processor time from
// clock(), unsigned 32-bit, wrapping modulo 2^32.
#include "services/services.h"
#include "services/stopwatch_clock.h"

#include <ctime>

static_assert(CLOCKS_PER_SEC == svc_ticks_per_second,
              "ticks are clock() units, 1,000,000 per second");

namespace {

// The seam points here, not at std::clock: a program may not take the
// address of a standard library function.
std::clock_t library_clock() { return std::clock(); }

// Every difference of two failed readings is 0 ticks, and a calibration
// would double its work for ever: the run ends instead. Only the whole
// clock_t value tells a failure; a 32-bit reading of 0xFFFFFFFF from a wider
// clock is just a point on the wrapping count.
std::clock_t checked_reading(std::clock_t reading) {
    if (reading == static_cast<std::clock_t>(-1)) [[unlikely]] {
        std::printf("**Error reading the processor-time clock: not available\n");
        svc_error_exit();
    }
    return reading;
}

}  // namespace

SvcClockFn svc_stopwatch_clock = library_clock;

uint32_t svc_stopwatch_start() {
    return static_cast<uint32_t>(checked_reading(svc_stopwatch_clock()));
}

uint32_t svc_stopwatch_stop(uint32_t start_ticks) {
    // Read the clock before anything else, so only the reading is timed.
    const uint32_t reading_ticks = static_cast<uint32_t>(checked_reading(svc_stopwatch_clock()));
    return svc_ticks_between(start_ticks, reading_ticks);
}

uint32_t svc_ticks_whole_seconds(uint32_t ticks) { return ticks / svc_ticks_per_second; }

double svc_ticks_seconds(uint32_t ticks) {
    // Read as signed and add 2^32 when negative: the double is the exact
    // unsigned count, also for counts of 2^31 and more.
    double count = static_cast<double>(static_cast<int32_t>(ticks));
    if (count < 0.0) {
        count += 4294967296.0;
    }
    return count / 1000000.0;
}

bool svc_measure_done(uint32_t total_ticks, uint32_t min_run_seconds) {
    return total_ticks != 0 && svc_ticks_whole_seconds(total_ticks) >= min_run_seconds;
}

const char* svc_run_date_text() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    const char* text = local != nullptr ? std::asctime(local) : nullptr;
    return text != nullptr ? text : "unknown\n";
}
