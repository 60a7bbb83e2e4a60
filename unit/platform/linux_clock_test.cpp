/*
 * Runs linux_clock_read against a scripted kernel and checks which system calls it makes, what it
 * returns and what it stores. The LinuxClockCall variable carries what one reading learned into
 * the next, so a test starts it at untried and hands the same variable to every reading it makes.
 * The last test takes no kernel: it checks the conversion of a reading to 32-bit microseconds.
 */
#include "platform/linux-eabi/linux_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A kernel that answers each clock call as scripted and records the calls.
// A call it has no answer for gives ENOSYS, as a kernel without it does.
struct FakeKernel {
    long answer64 = -linux_enosys;
    long answer32 = -linux_enosys;
    LinuxClockReading time{0, 0};
    std::vector<long> calls;

    // The buffer comes as a long, the way a raw system call takes a pointer, and the call number
    // decides its layout: LinuxTimespec64 for the wide call, LinuxTimespec32 for the narrow one.
    // It is filled only when the scripted answer is 0, so a failed call supplies no time.
    long operator()(long number, long clock_id, long buffer) {
        calls.push_back(number);
        EXPECT_EQ(clock_id, linux_clock_process_cputime);
        if (number == linux_nr_clock_gettime64) {
            if (answer64 == 0) {
                *reinterpret_cast<LinuxTimespec64*>(buffer) = {time.seconds, time.nanoseconds};
            }
            return answer64;
        }
        if (number == linux_nr_clock_gettime) {
            if (answer32 == 0) {
                *reinterpret_cast<LinuxTimespec32*>(buffer) = {
                    static_cast<int32_t>(time.seconds), static_cast<int32_t>(time.nanoseconds)};
            }
            return answer32;
        }
        ADD_FAILURE() << "not a clock call: " << number;
        return -linux_enosys;
    }
};

constexpr long wide = linux_nr_clock_gettime64;
constexpr long narrow = linux_nr_clock_gettime;

struct FallbackCase {
    const char* what;
    long answer64;
    long answer32;
    long result;                    // of both readings
    std::vector<long> first_calls;  // made by the first reading
    std::vector<long> later_calls;  // and by the second
};

const FallbackCase fallback_cases[] = {
    {"a kernel with the 64-bit call", 0, 0, 0, {wide}, {wide}},
    {"a kernel before 5.1", -linux_enosys, 0, 0, {wide, narrow}, {narrow}},
    {"a kernel without the 32-bit time calls", 0, -linux_enosys, 0, {wide}, {wide}},
    {"a kernel with neither", -linux_enosys, -linux_enosys, -linux_enosys, {wide, narrow},
     {narrow}},
    // Only ENOSYS says the call is missing: another error is the answer,
    // and the next reading asks again.
    {"an error other than ENOSYS", -linux_einval, 0, -linux_einval, {wide}, {wide}},
};

// Before 5.1, for example, the first reading gets ENOSYS from the wide call, then 0 from the
// narrow one. The second reading must go straight to the narrow call.
TEST(LinuxClock, FallsBackOnceAndThenMakesOneCallPerReading) {
    for (const FallbackCase& c : fallback_cases) {
        SCOPED_TRACE(c.what);
        FakeKernel kernel{c.answer64, c.answer32, {1234, 567000}, {}};
        LinuxClockCall call = LinuxClockCall::untried;
        // The script never gives -1, so a reading that was not stored cannot pass for 1234 s and
        // 567000 ns.
        LinuxClockReading reading{-1, -1};
        EXPECT_EQ(linux_clock_read(kernel, linux_clock_process_cputime, call, reading), c.result);
        EXPECT_EQ(kernel.calls, c.first_calls);
        if (c.result == 0) {
            EXPECT_EQ(reading.seconds, 1234);
            EXPECT_EQ(reading.nanoseconds, 567000);
        }
        // Only the record is cleared; call keeps its value, which is what the second reading
        // depends on.
        kernel.calls.clear();
        EXPECT_EQ(linux_clock_read(kernel, linux_clock_process_cputime, call, reading), c.result);
        EXPECT_EQ(kernel.calls, c.later_calls);
    }
}

TEST(LinuxClock, OnceTheWideCallHasWorkedItsErrorsAreTheAnswer) {
    FakeKernel kernel{0, 0, {5, 0}, {}};
    LinuxClockCall call = LinuxClockCall::untried;
    LinuxClockReading reading{};
    ASSERT_EQ(linux_clock_read(kernel, linux_clock_process_cputime, call, reading), 0);
    // The narrow call would still answer 0, so falling back here would show in the result as well
    // as in the calls.
    kernel.answer64 = -linux_enosys;
    kernel.calls.clear();
    EXPECT_EQ(linux_clock_read(kernel, linux_clock_process_cputime, call, reading),
              -linux_enosys);
    EXPECT_EQ(kernel.calls, std::vector<long>{wide});
}

TEST(LinuxClock, TheWideCallReadsPast2038) {
    // The seconds exceed 2147483647, the largest signed 32-bit value, so passing them through a
    // 32-bit field would change them.
    FakeKernel kernel{0, 0, {4102444800, 999999999}, {}};  // 2100-01-01
    LinuxClockCall call = LinuxClockCall::untried;
    LinuxClockReading reading{};
    ASSERT_EQ(linux_clock_read(kernel, linux_clock_process_cputime, call, reading), 0);
    EXPECT_EQ(reading.seconds, 4102444800);
    EXPECT_EQ(reading.nanoseconds, 999999999);
}

struct MicrosecondsCase {
    int64_t seconds;
    int64_t nanoseconds;
    uint32_t microseconds;
};
// 4294 s and 967295000 ns make 4294967295 microseconds, all ones in 32 bits, so one less is
// expected. 4295 s make 4295000000, and taking off 2^32 leaves 32704.
constexpr MicrosecondsCase microseconds_cases[] = {
    {0, 0, 0},
    {0, 999, 0},  // whole microseconds only
    {1, 500000, 1000500},
    {4294, 967295000, 4294967294u},  // all ones is the failure value
    {4294, 967294999, 4294967294u},
    {4294, 967296000, 0},  // wraps after 2^32 microseconds
    {4295, 0, 32704},
};

TEST(LinuxClock, MicrosecondsWrapAt32BitsAndNeverReadAsFailure) {
    for (const MicrosecondsCase& c : microseconds_cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s " << c.nanoseconds << " ns");
        EXPECT_EQ(linux_clock_microseconds({c.seconds, c.nanoseconds}), c.microseconds);
    }
}

}  // namespace
