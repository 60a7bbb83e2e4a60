// The stopwatch's clock read, kept out of services.h so that the tests,
// which include that, see no <ctime>.
#pragma once

#include <ctime>

using SvcClockFn = std::clock_t (*)();

// Fault-injection seam for the unit tests: the processor-time clock that
// svc_stopwatch_start and svc_stopwatch_stop read, once per call. The
// program leaves it at the C library's clock().
extern SvcClockFn svc_stopwatch_clock;
