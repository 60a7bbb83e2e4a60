#include "platform/linux-eabi/linux_errno.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

namespace {

// The host is Linux too, with the same generic numbering as ARM: its own
// errno names check the table's Linux side.
TEST(LinuxErrno, TableRowsCarryLinuxsOwnNumbers) {
#define EXPECT_LINUX_NUMBER(linux_name, linux_number, newlib_name, newlib_number) \
    EXPECT_EQ(linux_name, linux_number) << #linux_name;
    LINUX_ERRNO_TABLE(EXPECT_LINUX_NUMBER)
#undef EXPECT_LINUX_NUMBER
}

// Every number Linux has a message for is in the table, once.
TEST(LinuxErrno, EveryLinuxErrorNumberHasARow) {
    std::set<int> rows;
    for (const LinuxErrnoPair& pair : linux_errno_pairs) {
        EXPECT_TRUE(rows.insert(pair.linux_number).second) << "twice: " << pair.linux_number;
    }
    for (int n = 1; n <= linux_errno_max; ++n) {
        char unknown[32];
        std::snprintf(unknown, sizeof unknown, "Unknown error %d", n);
        const bool linux_has_it = std::string(std::strerror(n)) != unknown;
        EXPECT_EQ(rows.count(n) == 1, linux_has_it) << "errno " << n << ": " << std::strerror(n);
    }
}

struct TranslationCase {
    const char* what;
    long linux_number;
    int newlib_number;
};
constexpr TranslationCase translation_cases[] = {
    {"a number both share", 2, 2},           // ENOENT
    {"the last shared number", 34, 34},      // ERANGE
    {"a name over 255 bytes", 36, 91},       // ENAMETOOLONG, not newlib's EIDRM
    {"no such system call", 38, 88},         // ENOSYS
    {"a symbolic link loop", 40, 92},        // ELOOP
    {"past the C library's offset", 75, 139},// EOVERFLOW
    {"over quota", 122, 132},                // EDQUOT, not newlib's EMSGSIZE
    {"no newlib name: the closest", 117, 5}, // EUCLEAN as EIO
    {"unused by Linux", 41, 5},
    {"past Linux's last", 134, 5},
    {"not an error number", 0, 5},
};

TEST(LinuxErrno, TranslatesIntoNewlibsNumbers) {
    for (const TranslationCase& c : translation_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(newlib_errno(c.linux_number), c.newlib_number);
    }
}

}  // namespace
