// Process start-up of the ARM deliverables in place of newlib's crt0: the
// arguments and environment from the kernel's initial stack, local time as
// the zone file gives it, the init arrays (C++ static constructors), then
// main and exit with its status.

// setenv is POSIX, hidden in strict ISO mode.
#define _POSIX_C_SOURCE 200809L

#include <cstdlib>
#include <cstring>

#include "platform/linux-eabi/linux_syscall.h"
#include "platform/linux-eabi/zone_rule.h"

extern "C" {
extern char** environ;
void __libc_init_array();
void __libc_fini_array();
[[noreturn]] void linux_eabi_start(int argc, char** argv, char** envp);
}

int main(int argc, char** argv);

namespace {

constexpr long linux_o_rdonly = 0;

// Room for any zone file of a current zone database: the largest are a few
// kilobytes. A larger file is left unread, and TZ with it.
alignas(4) unsigned char zone_file_data[64 * 1024];

// The whole zone file, or -1 when it cannot be read or is too large.
long read_zone_file(const char* path) {
    const long fd = linux_call(linux_nr_open, path, linux_o_rdonly);
    if (linux_failed(fd)) {
        return -1;
    }
    long size = 0;
    for (;;) {
        const long room = static_cast<long>(sizeof zone_file_data) - size;
        if (room == 0) {
            size = -1;
            break;
        }
        const long got = linux_call(linux_nr_read, fd, zone_file_data + size, room);
        if (got == -EINTR) {
            continue;
        }
        if (got <= 0) {
            if (got < 0) {
                size = -1;
            }
            break;
        }
        size += got;
    }
    linux_call(linux_nr_close, fd);
    return size;
}

// newlib reads only a POSIX rule from TZ. Where glibc would read a zone
// file (TZ unset, or naming a zone), put that file's rule in TZ, so the
// date line shows the same local time as a glibc build does. A TZ that is a
// rule itself stays as it is, its quoted names rewritten.
void set_local_time_rule() {
    const char* const tz = std::getenv("TZ");
    char rule[128];
    char path[256];
    long size = -1;
    if (zone_file_path(tz, path, sizeof path)) {
        size = read_zone_file(path);
    }
    const bool from_file =
        size > 0 &&
        zone_rule_from_file(zone_file_data, static_cast<size_t>(size), rule, sizeof rule);
    if (!from_file) {
        if (tz == nullptr || std::strlen(tz) >= sizeof rule) {
            return;
        }
        std::strcpy(rule, tz);
    }
    if (zone_rule_unquote(rule, sizeof rule) && (tz == nullptr || std::strcmp(rule, tz) != 0)) {
        setenv("TZ", rule, 1);
    }
}

}  // namespace

extern "C" void linux_eabi_start(int argc, char** argv, char** envp) {
    environ = envp;
    set_local_time_rule();
    std::atexit(__libc_fini_array);
    __libc_init_array();
    std::exit(main(argc, argv));
}

// The kernel starts the process here with argc at the stack pointer, then
// the argument pointers, a null, the environment pointers and a null. The
// stack is aligned to 8 bytes for the EABI before the first call.
extern "C" [[gnu::naked]] void _start() {
    asm("mov fp, #0\n\t"
        "mov lr, #0\n\t"
        "ldr r0, [sp]\n\t"
        "add r1, sp, #4\n\t"
        "add r2, r1, r0, lsl #2\n\t"
        "add r2, r2, #4\n\t"
        "bic sp, sp, #7\n\t"
        "bl linux_eabi_start\n\t");
}
