// Reading a Linux clock on kernels old and new. clock_gettime64 came with
// Linux 5.1, and a kernel may be built without the 32-bit time calls, so
// each clock tries the 64-bit call first and falls back to the 32-bit one
// when the kernel answers ENOSYS. The answer is kept per clock, so every
// later reading makes one call: the processor clock brackets every timed
// pass. The kernel is a parameter so that the host's tests can stand in
// for it.
#pragma once

#include <cstdint>

#include "platform/linux-eabi/linux_abi.h"

// Which call reads a clock: not known until a reading has found out.
enum class LinuxClockCall : uint8_t { untried, time64, time32 };

struct LinuxClockReading {
    int64_t seconds;
    int64_t nanoseconds;
};

// Reads clock_id into reading through kernel(number, a0, a1), which makes
// one system call. Returns 0, or the kernel's negative error number.
template <typename Kernel>
long linux_clock_read(Kernel&& kernel, long clock_id, LinuxClockCall& call,
                      LinuxClockReading& reading) {
    if (call != LinuxClockCall::time32) {
        LinuxTimespec64 wide{};
        const long result =
            kernel(linux_nr_clock_gettime64, clock_id, reinterpret_cast<long>(&wide));
        if (result == 0) {
            call = LinuxClockCall::time64;
            reading = {wide.tv_sec, wide.tv_nsec};
            return 0;
        }
        // Once the 64-bit call has worked, its errors are the answer.
        if (result != -linux_enosys || call == LinuxClockCall::time64) {
            return result;
        }
        call = LinuxClockCall::time32;
    }
    LinuxTimespec32 narrow{};
    const long result = kernel(linux_nr_clock_gettime, clock_id, reinterpret_cast<long>(&narrow));
    if (result == 0) {
        reading = {narrow.tv_sec, narrow.tv_nsec};
    }
    return result;
}

// Processor time in microseconds, cut to 32 bits as on other 32-bit Linux
// C libraries: it wraps every 71.6 minutes, which the stopwatch allows for.
// All ones is clock()'s failure value, so a reading that lands on it is
// given one microsecond earlier.
constexpr uint32_t linux_clock_microseconds(const LinuxClockReading& reading) {
    const uint32_t microseconds = static_cast<uint32_t>(reading.seconds) * 1000000u +
                                  static_cast<uint32_t>(reading.nanoseconds / 1000);
    return microseconds == UINT32_MAX ? UINT32_MAX - 1 : microseconds;
}
