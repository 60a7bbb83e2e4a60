// lseek through _llseek, the one seek call that reaches past 2 GiB on
// 32-bit ARM: the kernel stores the new 64-bit position in memory, and the
// result must then fit the C library's off_t. The kernel is a parameter so
// that the host's tests can stand in for it.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/linux-eabi/linux_abi.h"

// Seeks fd through kernel(number, a0, a1, a2, a3, a4), which makes one
// system call. Returns 0 with *position set, or a negative Linux error
// number: -EOVERFLOW when the new position does not fit Offset (the file
// position has moved all the same, as with other C libraries).
template <typename Offset, typename Kernel>
long linux_seek(Kernel&& kernel, long fd, Offset offset, long whence, Offset* position) {
    const int64_t wide_offset = offset;
    const uint64_t bits = static_cast<uint64_t>(wide_offset);
    int64_t wide_position = 0;
    const long result =
        kernel(linux_nr_llseek, fd, static_cast<long>(static_cast<uint32_t>(bits >> 32)),
               static_cast<long>(static_cast<uint32_t>(bits)),
               reinterpret_cast<long>(&wide_position), whence);
    if (result != 0) {
        return result;
    }
    if (wide_position > std::numeric_limits<Offset>::max()) {
        return -linux_eoverflow;
    }
    *position = static_cast<Offset>(wide_position);
    return 0;
}
