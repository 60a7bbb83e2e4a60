// What the Linux kernel of 32-bit ARM EABI programs speaks, as plain
// constants: the system-call numbers the layer uses, the error numbers its
// own logic looks at, and the time and clock records. Nothing here makes a
// call, so the host's unit tests use it too.
#pragma once

#include <cstdint>

enum : long {
    linux_nr_read = 3,
    linux_nr_write = 4,
    linux_nr_open = 5,
    linux_nr_close = 6,
    linux_nr_getpid = 20,
    linux_nr_kill = 37,
    linux_nr_brk = 45,
    linux_nr_ioctl = 54,
    linux_nr_llseek = 140,
    linux_nr_fstat64 = 197,
    linux_nr_exit_group = 248,
    linux_nr_clock_gettime = 263,
    linux_nr_getrandom = 384,
    linux_nr_clock_gettime64 = 403,
};

// Linux's own error numbers, where the layer's logic tests for them before
// they are translated into newlib's (linux_errno.h).
constexpr long linux_eintr = 4;
constexpr long linux_einval = 22;
constexpr long linux_enosys = 38;
constexpr long linux_eoverflow = 75;

// A result from -4095 to -1 is an error number, negated.
constexpr bool linux_failed(long result) { return result < 0 && result >= -4095; }

constexpr long linux_clock_realtime = 0;
constexpr long linux_clock_process_cputime = 2;

// The kernel's 32-bit and 64-bit timespec on ARM EABI.
struct LinuxTimespec32 {
    int32_t tv_sec;
    int32_t tv_nsec;
};

struct LinuxTimespec64 {
    int64_t tv_sec;
    int64_t tv_nsec;
};
static_assert(sizeof(LinuxTimespec32) == 8 && sizeof(LinuxTimespec64) == 16,
              "the kernel's layouts");
