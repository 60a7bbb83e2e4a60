/*
 * Checks that linux_open_flags moves each newlib open flag to the bit 32-bit ARM Linux uses,
 * mostly with the flag sets of fopen's modes, and drops bits that have no Linux meaning.
 */
#include "platform/linux-eabi/open_flags.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// newlib's values, as its fcntl header has them.
constexpr uint32_t newlib_wronly = 1, newlib_rdwr = 2, newlib_append = 0x0008,
                   newlib_creat = 0x0200, newlib_trunc = 0x0400, newlib_excl = 0x0800,
                   newlib_binary = 0x10000, newlib_directory = 0x200000;

struct FlagCase {
    const char* what;
    uint32_t newlib_flags;
    uint32_t linux_flags;  // 32-bit ARM Linux, in octal as its headers write them
};

// Numbers must not pass through untranslated: newlib's create bit 0x0200 is 01000 in octal,
// Linux's truncate, and its truncate bit 0x0400 is 02000, Linux's append. So "w" goes in as 0x0601
// and must come out as 01101 octal.
constexpr FlagCase flag_cases[] = {
    {"fopen \"r\"", 0, 0},
    {"fopen \"w\"", newlib_wronly | newlib_creat | newlib_trunc, 01 | 0100 | 01000},
    {"fopen \"a\"", newlib_wronly | newlib_creat | newlib_append, 01 | 0100 | 02000},
    {"fopen \"r+\"", newlib_rdwr, 02},
    {"fopen \"w+\"", newlib_rdwr | newlib_creat | newlib_trunc, 02 | 0100 | 01000},
    {"fopen \"wx\"", newlib_wronly | newlib_creat | newlib_trunc | newlib_excl,
     01 | 0100 | 01000 | 0200},
    {"binary mode means nothing to Linux", newlib_binary | newlib_rdwr, 02},
    {"ARM's own directory bit", newlib_directory, 040000},
    {"an unknown bit is dropped", 0x80000000u, 0},
};

TEST(OpenFlags, NewlibFlagsBecomeLinuxArmFlags) {
    for (const FlagCase& c : flag_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linux_open_flags(c.newlib_flags), c.linux_flags);
    }
}

}  // namespace
