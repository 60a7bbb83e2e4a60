#include "platform/linux-eabi/linux_signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>

namespace {

// The host is Linux with the numbering ARM shares: its own signal names
// check the table's Linux side.
TEST(LinuxSignals, TableRowsCarryLinuxsOwnNumbers) {
#define EXPECT_LINUX_NUMBER(newlib_name, newlib_number, linux_name, linux_number) \
    EXPECT_EQ(linux_name, linux_number) << #linux_name;
    LINUX_SIGNAL_TABLE(EXPECT_LINUX_NUMBER)
#undef EXPECT_LINUX_NUMBER
}

TEST(LinuxSignals, NoTwoNewlibSignalsBecomeOneLinuxSignal) {
    std::set<int> sent;
    for (int s = 1; s < newlib_signal_count; ++s) {
        const int linux_signal = linux_signal_number(s);
        if (linux_signal >= 0) {
            EXPECT_TRUE(sent.insert(linux_signal).second) << "newlib " << s;
        }
    }
    // Linux's SIGSTKFLT and SIGPWR have no newlib name; every other is reached.
    EXPECT_EQ(sent.size(), 29u);
}

struct SignalCase {
    const char* what;
    int newlib_signal;
    int linux_signal;  // -1: refused
};
constexpr SignalCase signal_cases[] = {
    {"check the process only", 0, 0},
    {"the same number", 15, SIGTERM},
    {"SIGBUS, not Linux's SIGUSR1", 10, SIGBUS},
    {"SIGSTOP, not Linux's SIGCHLD", 17, SIGSTOP},
    {"SIGUSR1", 30, SIGUSR1},
    {"SIGSYS", 12, SIGSYS},
    {"SIGEMT: none on Linux", newlib_sigemt, -1},
    {"SIGLOST: none on Linux", newlib_siglost, -1},
    {"past newlib's last", 32, -1},
    {"negative", -1, -1},
};

TEST(LinuxSignals, TranslatesNewlibsNumbers) {
    for (const SignalCase& c : signal_cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(linux_signal_number(c.newlib_signal), c.linux_signal);
    }
}

}  // namespace
