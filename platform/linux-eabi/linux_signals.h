// newlib's signal numbers as the Linux kernel of 32-bit ARM takes them.
// They agree from 1 to 9 and 11, 13 to 15 and 21 to 28, but not elsewhere:
// newlib's SIGBUS (10) is Linux's SIGUSR1, its SIGSTOP (17) Linux's SIGCHLD.
// Each row: newlib's name and number, Linux's name and number. The newlib
// side is checked by static assertions in the layer, the Linux side by the
// host's unit test (ARM and the host share Linux's generic numbering).
#pragma once

#include <array>
#include <cstdint>

// X(newlib_name, newlib_number, linux_name, linux_number)
#define LINUX_SIGNAL_TABLE(X) \
    X(SIGHUP, 1, SIGHUP, 1) \
    X(SIGINT, 2, SIGINT, 2) \
    X(SIGQUIT, 3, SIGQUIT, 3) \
    X(SIGILL, 4, SIGILL, 4) \
    X(SIGTRAP, 5, SIGTRAP, 5) \
    X(SIGABRT, 6, SIGABRT, 6) \
    X(SIGFPE, 8, SIGFPE, 8) \
    X(SIGKILL, 9, SIGKILL, 9) \
    X(SIGBUS, 10, SIGBUS, 7) \
    X(SIGSEGV, 11, SIGSEGV, 11) \
    X(SIGSYS, 12, SIGSYS, 31) \
    X(SIGPIPE, 13, SIGPIPE, 13) \
    X(SIGALRM, 14, SIGALRM, 14) \
    X(SIGTERM, 15, SIGTERM, 15) \
    X(SIGURG, 16, SIGURG, 23) \
    X(SIGSTOP, 17, SIGSTOP, 19) \
    X(SIGTSTP, 18, SIGTSTP, 20) \
    X(SIGCONT, 19, SIGCONT, 18) \
    X(SIGCHLD, 20, SIGCHLD, 17) \
    X(SIGTTIN, 21, SIGTTIN, 21) \
    X(SIGTTOU, 22, SIGTTOU, 22) \
    X(SIGIO, 23, SIGIO, 29) \
    X(SIGXCPU, 24, SIGXCPU, 24) \
    X(SIGXFSZ, 25, SIGXFSZ, 25) \
    X(SIGVTALRM, 26, SIGVTALRM, 26) \
    X(SIGPROF, 27, SIGPROF, 27) \
    X(SIGWINCH, 28, SIGWINCH, 28) \
    X(SIGUSR1, 30, SIGUSR1, 10) \
    X(SIGUSR2, 31, SIGUSR2, 12)

// newlib's SIGEMT (7) and SIGLOST (29) have no Linux signal on ARM: kill
// refuses them as Linux refuses a number it does not know, with EINVAL.
constexpr int newlib_sigemt = 7;
constexpr int newlib_siglost = 29;

// newlib's NSIG: signals 1 to 31, and 0, which only checks the process.
constexpr int newlib_signal_count = 32;

constexpr std::array<int8_t, newlib_signal_count> linux_signal_lookup = [] {
    std::array<int8_t, newlib_signal_count> lookup{};
    for (int8_t& n : lookup) {
        n = -1;
    }
    lookup[0] = 0;
#define LINUX_SIGNAL_ENTRY(newlib_name, newlib_number, linux_name, linux_number) \
    lookup[newlib_number] = linux_number;
    LINUX_SIGNAL_TABLE(LINUX_SIGNAL_ENTRY)
#undef LINUX_SIGNAL_ENTRY
    return lookup;
}();

// Linux's number for newlib's signal, or -1 when Linux has none.
constexpr int linux_signal_number(int newlib_signal) {
    return newlib_signal >= 0 && newlib_signal < newlib_signal_count
               ? linux_signal_lookup[static_cast<std::size_t>(newlib_signal)]
               : -1;
}
