// The open flags of newlib's C library as the Linux kernel of 32-bit ARM
// takes them. The two sets of values differ beyond the access mode, so a
// flag passed on unchanged would mean something else, or nothing: "a" would
// open without O_CREAT and create no file. Both sets are written out here,
// so the translation can be checked on any host.
#pragma once

#include <cstdint>

struct OpenFlagPair {
    uint32_t newlib_flag;
    uint32_t linux_flag;
};

// Left: newlib's sys/_default_fcntl.h. Right: the kernel's ARM values. Flags
// with no Linux meaning (text and binary mode) are dropped.
constexpr OpenFlagPair open_flag_pairs[] = {
    {0x0008, 02000},         // O_APPEND
    {0x0200, 0100},          // O_CREAT
    {0x0400, 01000},         // O_TRUNC
    {0x0800, 0200},          // O_EXCL
    {0x2000, 04010000},      // O_SYNC, also newlib's O_DSYNC and O_RSYNC
    {0x4000, 04000},         // O_NONBLOCK
    {0x8000, 0400},          // O_NOCTTY
    {0x40000, 02000000},     // O_CLOEXEC
    {0x80000, 0200000},      // O_DIRECT
    {0x100000, 0100000},     // O_NOFOLLOW
    {0x200000, 040000},      // O_DIRECTORY
    {0x400000, 010000000},   // O_EXEC and O_SEARCH: Linux's O_PATH
    {0x800000, 020040000},   // O_TMPFILE, which includes O_DIRECTORY
    {0x1000000, 01000000},   // O_NOATIME
    {0x2000000, 010000000},  // O_PATH
};

// O_RDONLY, O_WRONLY and O_RDWR are 0, 1 and 2 in both.
constexpr uint32_t open_access_mode_mask = 3;

constexpr uint32_t linux_open_flags(uint32_t newlib_flags) {
    uint32_t flags = newlib_flags & open_access_mode_mask;
    for (const OpenFlagPair& pair : open_flag_pairs) {
        if ((newlib_flags & pair.newlib_flag) != 0) {
            flags |= pair.linux_flag;
        }
    }
    return flags;
}
