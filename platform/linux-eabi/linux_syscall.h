// Linux system calls of 32-bit ARM EABI executables: the call number in r7,
// up to four arguments in r0 to r3, "svc #0", the result in r0. A result from
// -4095 to -1 is an error number, negated.
#pragma once

#include <cerrno>
#include <cstdint>

enum : long {
    linux_nr_read = 3,
    linux_nr_write = 4,
    linux_nr_open = 5,
    linux_nr_close = 6,
    linux_nr_lseek = 19,
    linux_nr_getpid = 20,
    linux_nr_kill = 37,
    linux_nr_brk = 45,
    linux_nr_ioctl = 54,
    linux_nr_fstat64 = 197,
    linux_nr_exit_group = 248,
    linux_nr_clock_gettime = 263,
    linux_nr_getrandom = 384,
    linux_nr_clock_gettime64 = 403,
};

inline long linux_syscall(long number, long a0 = 0, long a1 = 0, long a2 = 0) {
    register long r7 asm("r7") = number;
    register long r0 asm("r0") = a0;
    register long r1 asm("r1") = a1;
    register long r2 asm("r2") = a2;
    asm volatile("svc #0" : "+r"(r0) : "r"(r7), "r"(r1), "r"(r2) : "memory");
    return r0;
}

template <typename A0, typename A1 = long, typename A2 = long>
long linux_call(long number, A0 a0, A1 a1 = 0, A2 a2 = 0) {
    return linux_syscall(number, (long)a0, (long)a1, (long)a2);
}

constexpr bool linux_failed(long result) { return result < 0 && result >= -4095; }

// The C library's convention: -1 with errno set. Linux's error numbers 1 to
// 34 are newlib's too, and they are the ones these calls give.
inline long linux_result(long result) {
    if (linux_failed(result)) {
        errno = static_cast<int>(-result);
        return -1;
    }
    return result;
}
