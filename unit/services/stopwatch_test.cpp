#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "services/run_in_child.h"
#include "services/services.h"
#include "services/stopwatch_clock.h"

static_assert(svc_ticks_between(4294967000u, 704u) == 1000u, "one wrap of the count");

struct BetweenCase {
    uint32_t start_ticks;
    uint32_t reading_ticks;
    uint32_t elapsed_ticks;
};
constexpr BetweenCase between_cases[] = {
    {0, 0, 0},
    {100, 350, 250},
    {4294967000u, 704, 1000},
    {4294967295u, 0, 1},
    {1, 0, 4294967295u},
    {2147483648u, 2147483647u, 4294967295u},
};

TEST(Stopwatch, ElapsedTicksWrapModulo2To32) {
    for (const BetweenCase& c : between_cases) {
        SCOPED_TRACE(c.start_ticks);
        EXPECT_EQ(svc_ticks_between(c.start_ticks, c.reading_ticks), c.elapsed_ticks);
    }
}

TEST(Stopwatch, StartIsTheClockReading) {
    const uint32_t before = static_cast<uint32_t>(std::clock());
    const uint32_t start = svc_stopwatch_start();
    const uint32_t after = static_cast<uint32_t>(std::clock());
    // Taken modulo 2^32, the start lies between the two readings around it.
    EXPECT_LE(start - before, after - before);
}

TEST(Stopwatch, StopReadsTheClockOnceAndSubtracts) {
    if (std::clock() == static_cast<std::clock_t>(-1)) {
        GTEST_SKIP() << "no processor-time clock here";
    }
    const uint32_t start = svc_stopwatch_start();
    // Burn processor time until the clock has moved, so the interval is not 0.
    volatile uint32_t sink = 0;
    while (static_cast<uint32_t>(std::clock()) == start) {
        sink = sink + 1;
    }
    const uint32_t elapsed = svc_stopwatch_stop(start);
    const uint32_t later = svc_stopwatch_start();
    EXPECT_GT(elapsed, 0u);
    EXPECT_LE(elapsed, later - start);
}

// ---- The clock behind the stopwatch ----------------------------------------------

namespace {

// Readings given as 64-bit values and taken modulo the width of clock_t, as
// the clock itself would wrap; a 32-bit clock_t reads 0xFFFFFFFF as -1.
std::vector<uint64_t> clock_script;
std::size_t clock_reads = 0;

std::clock_t scripted_clock() { return static_cast<std::clock_t>(clock_script.at(clock_reads++)); }

constexpr uint64_t failed_reading = static_cast<uint64_t>(static_cast<std::clock_t>(-1));
constexpr bool wide_clock = sizeof(std::clock_t) > sizeof(uint32_t);

}  // namespace

class ScriptedClock : public testing::Test {
protected:
    void SetUp() override {
        saved_clock_ = svc_stopwatch_clock;
        svc_stopwatch_clock = scripted_clock;
        clock_reads = 0;
    }
    void TearDown() override { svc_stopwatch_clock = saved_clock_; }

private:
    SvcClockFn saved_clock_ = nullptr;
};

TEST_F(ScriptedClock, StartAndStopReadTheClockOnceEach) {
    clock_script = {100, 350};
    const uint32_t start = svc_stopwatch_start();
    EXPECT_EQ(clock_reads, 1u);
    EXPECT_EQ(start, 100u);
    EXPECT_EQ(svc_stopwatch_stop(start), 250u);
    EXPECT_EQ(clock_reads, 2u);
}

struct WrapCase {
    const char* what;
    uint64_t start_reading;
    uint64_t stop_reading;
    uint32_t elapsed_ticks;
    bool needs_wide_clock;  // a reading that a 32-bit clock_t gives as -1
};
const WrapCase wrap_cases[] = {
    {"past 2^32, a wrap of a 32-bit clock_t", 4294967000u, 4294968000u, 1000, false},
    {"a reading of -2, then 3", UINT64_MAX - 1, 3, 5, false},
    {"start at 0xFFFFFFFF of a wide clock", 0xFFFFFFFFu, 0x100000005u, 6, true},
    {"stop at 0xFFFFFFFF of a wide clock", 0xFFFFFFF0u, 0xFFFFFFFFu, 15, true},
    {"0xFFFFFFFF past 2^32 of a wide clock", 0x1FFFFFFF0u, 0x1FFFFFFFFu, 15, true},
};

// In a child, so that a reading wrongly taken as a failure shows as its
// message and status instead of ending the test program.
TEST_F(ScriptedClock, AWrappingClockIsNoFailure) {
    for (const WrapCase& c : wrap_cases) {
        if (c.needs_wide_clock && !wide_clock) {
            continue;
        }
        SCOPED_TRACE(c.what);
        clock_script = {c.start_reading, c.stop_reading};
        clock_reads = 0;
        const ChildRun run = run_in_child([] {
            const uint32_t start = svc_stopwatch_start();
            std::printf("%" PRIu32, svc_stopwatch_stop(start));
        });
        EXPECT_EQ(run.exit_status, 99);  // the body returned
        EXPECT_EQ(run.output, std::to_string(c.elapsed_ticks));
    }
}

struct FailedClockCase {
    const char* what;
    std::vector<uint64_t> readings;  // the last is the failure
};
const std::vector<FailedClockCase> failed_clock_cases = {
    {"at the first reading", {failed_reading}},
    {"at the first stop", {100, failed_reading}},
    {"at a later start", {100, 200, failed_reading}},
    {"at a later stop", {100, 200, 300, failed_reading}},
};

TEST_F(ScriptedClock, AClockNotAvailableEndsTheRunWithStatusOne) {
    for (const FailedClockCase& c : failed_clock_cases) {
        SCOPED_TRACE(c.what);
        clock_script = c.readings;
        clock_reads = 0;
        // Passes of start and stop, as a test's loops make them, until the
        // run ends; the script runs out only if it does not.
        const ChildRun run = run_in_child([] {
            try {
                for (;;) {
                    svc_stopwatch_stop(svc_stopwatch_start());
                }
            } catch (const std::out_of_range&) {
            }
        });
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, "**Error reading the processor-time clock: not available\n");
    }
}

struct WholeSecondsCase {
    uint32_t ticks;
    uint32_t seconds;
};
constexpr WholeSecondsCase whole_seconds_cases[] = {
    {0, 0},          {999999, 0},       {1000000, 1},           {4999999, 4},
    {5000000, 5},    {2147483648u, 2147}, {4294967295u, 4294},
};

TEST(TicksWholeSeconds, DropsTheRemainder) {
    for (const WholeSecondsCase& c : whole_seconds_cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(svc_ticks_whole_seconds(c.ticks), c.seconds);
    }
}

struct SecondsCase {
    uint32_t ticks;
    double seconds;
};
// The expected values are decimal literals: each is the nearest double to
// ticks / 1,000,000, which is what one IEEE division gives.
constexpr SecondsCase seconds_cases[] = {
    {0, 0.0},
    {1, 0.000001},
    {1000000, 1.0},
    {2147483647u, 2147.483647},
    {2147483648u, 2147.483648},
    {3000000000u, 3000.0},
    {4294967295u, 4294.967295},
};

TEST(TicksSeconds, ExactUnsignedValueDividedByAMillion) {
    for (const SecondsCase& c : seconds_cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(svc_ticks_seconds(c.ticks), c.seconds);
    }
}

TEST(TicksSeconds, NeverNegativeAndMatchesUnsignedConversion) {
    // A walk over the whole range, with the counts around 2^31 included.
    for (uint64_t t = 0; t <= UINT32_MAX; t += 99991) {
        const uint32_t ticks = static_cast<uint32_t>(t);
        SCOPED_TRACE(ticks);
        const double seconds = svc_ticks_seconds(ticks);
        ASSERT_GE(seconds, 0.0);
        ASSERT_EQ(seconds, static_cast<double>(ticks) / 1000000.0);
    }
    for (uint32_t ticks = 2147483640u; ticks != 2147483656u; ++ticks) {
        SCOPED_TRACE(ticks);
        EXPECT_EQ(svc_ticks_seconds(ticks), static_cast<double>(ticks) / 1000000.0);
    }
}

struct MeasureCase {
    uint32_t total_ticks;
    uint32_t min_run_seconds;
    bool done;
};
constexpr MeasureCase measure_cases[] = {
    {0, 0, false},  // a rate needs a time the clock has registered
    {0, 5, false},
    {1, 0, true},
    {999999, 1, false},
    {1000000, 1, true},
    {4999999, 5, false},
    {5000000, 5, true},
    {5000001, 5, true},
    {4294967295u, 4294, true},
    {4294967295u, 4295, false},
};

TEST(MeasureDone, WholeSecondsReachTheMinimumAndZeroNeverDoes) {
    for (const MeasureCase& c : measure_cases) {
        SCOPED_TRACE(testing::Message() << c.total_ticks << " ticks, " << c.min_run_seconds
                                        << " s");
        EXPECT_EQ(svc_measure_done(c.total_ticks, c.min_run_seconds), c.done);
    }
}

struct CalibrationCase {
    uint32_t min_ticks;
    uint32_t pass_ticks;
    bool long_enough;
};
constexpr CalibrationCase calibration_cases[] = {
    {60, 59, false}, {60, 60, false}, {60, 61, true},
    {0, 0, false},   {0, 1, true},    {0xFFFFFFFFu, 0xFFFFFFFFu, false},
};

TEST(CalibrationLongEnough, APassMustTakeStrictlyMoreThanTheMinimum) {
    for (const CalibrationCase& c : calibration_cases) {
        SCOPED_TRACE(testing::Message() << c.pass_ticks << " of " << c.min_ticks);
        EXPECT_EQ(svc_calibration_long_enough(c.pass_ticks, c.min_ticks), c.long_enough);
    }
}

// ---- svc_measure ----------------------------------------------------------------

struct MeasureLoopCase {
    const char* what;
    uint32_t min_run_seconds;
    std::vector<uint32_t> pass_ticks;  // what each pass takes, in order
    int passes_run;
    uint32_t total_ticks;  // of the counted passes
    double unit_count;     // 10 units per pass
};

const MeasureLoopCase measure_loop_cases[] = {
    {"five passes of a second", 5, {1000000, 1000000, 1000000, 1000000, 1000000, 7}, 5,
     5000000, 50},
    {"one pass when no time is asked", 0, {1, 1}, 1, 1, 10},
    {"0-tick passes until the clock moves", 0, {0, 0, 3, 1}, 3, 3, 30},
    {"a pass of the whole count", 4294, {4294967295u, 1}, 1, 4294967295u, 10},
    // The third pass would wrap the sum to 1705032704 ticks and run on for
    // another 4294 s; the two before it are what is measured.
    {"a pass that would wrap the sum", 4294, {2000000000, 2000000000, 2000000000, 1}, 3,
     4000000000u, 20},
    {"a wrap by one tick", 4294, {4293999999u, 967297, 1}, 2, 4293999999u, 10},
    {"the last tick that fits", 4294, {4293999999u, 967296, 1}, 2, 4294967295u, 20},
};

TEST(Measure, SumsPassesUntilTheMinimumAndNeverWraps) {
    for (const MeasureLoopCase& c : measure_loop_cases) {
        SCOPED_TRACE(c.what);
        struct PastTheScript {};
        std::size_t next = 0;
        SvcMeasurement measured{};
        try {
            measured = svc_measure(c.min_run_seconds, [&] {
                // A loop still running here goes on from a wrapped sum.
                if (next == c.pass_ticks.size()) {
                    throw PastTheScript{};
                }
                return SvcPassResult{c.pass_ticks[next++], 10.0};
            });
        } catch (const PastTheScript&) {
            ADD_FAILURE() << "the loop ran past its last scripted pass";
            continue;
        }
        EXPECT_EQ(static_cast<int>(next), c.passes_run);
        EXPECT_EQ(measured.total_ticks, c.total_ticks);
        EXPECT_EQ(measured.unit_count, c.unit_count);
    }
}
