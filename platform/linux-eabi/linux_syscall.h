// Linux system calls of 32-bit ARM EABI executables: the call number in r7,
// up to five arguments in r0 to r4, "svc #0", the result in r0. A result
// from -4095 to -1 is an error number, negated.
#pragma once

#include <cerrno>

#include "platform/linux-eabi/linux_abi.h"
#include "platform/linux-eabi/linux_errno.h"

inline long linux_syscall(long number, long a0 = 0, long a1 = 0, long a2 = 0, long a3 = 0,
                          long a4 = 0) {
    register long r7 asm("r7") = number;
    register long r0 asm("r0") = a0;
    register long r1 asm("r1") = a1;
    register long r2 asm("r2") = a2;
    register long r3 asm("r3") = a3;
    register long r4 asm("r4") = a4;
    asm volatile("svc #0"
                 : "+r"(r0)
                 : "r"(r7), "r"(r1), "r"(r2), "r"(r3), "r"(r4)
                 : "memory");
    return r0;
}

// A call with its arguments, numbers or pointers, as the registers take them.
template <typename... Arguments>
long linux_call(long number, Arguments... arguments) {
    static_assert(sizeof...(Arguments) <= 5, "ARM EABI calls here take up to five arguments");
    return linux_syscall(number, (long)arguments...);
}

// The C library's convention: -1 with errno set to newlib's number for the
// kernel's error.
inline long linux_result(long result) {
    if (linux_failed(result)) {
        errno = newlib_errno(-result);
        return -1;
    }
    return result;
}
