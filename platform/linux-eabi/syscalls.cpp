// The system-call layer under newlib in the ARM deliverables: the low-level
// functions newlib's stdio, malloc, time and abort call, each one Linux EABI
// system call, plus the processor-time clock and getentropy. Error numbers
// and signal numbers are translated between the two numberings.

// newlib names Linux's rarer error numbers only on request; the checks of
// the translation table need them all.
#define __LINUX_ERRNO_EXTENSIONS__ 1

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "platform/linux-eabi/linux_clock.h"
#include "platform/linux-eabi/linux_errno.h"
#include "platform/linux-eabi/linux_seek.h"
#include "platform/linux-eabi/linux_signals.h"
#include "platform/linux-eabi/linux_syscall.h"
#include "platform/linux-eabi/open_flags.h"

static_assert(O_APPEND == 0x0008 && O_CREAT == 0x0200 && O_TRUNC == 0x0400 &&
                  O_EXCL == 0x0800 && O_NONBLOCK == 0x4000,
              "the translation table's newlib values are this newlib's");

#define NEWLIB_ERRNO_CHECK(linux_name, linux_number, newlib_name, newlib_number) \
    static_assert(newlib_name == newlib_number, "newlib's " #newlib_name);
LINUX_ERRNO_TABLE(NEWLIB_ERRNO_CHECK)
#undef NEWLIB_ERRNO_CHECK

#define NEWLIB_SIGNAL_CHECK(newlib_name, newlib_number, linux_name, linux_number) \
    static_assert(newlib_name == newlib_number, "newlib's " #newlib_name);
LINUX_SIGNAL_TABLE(NEWLIB_SIGNAL_CHECK)
#undef NEWLIB_SIGNAL_CHECK
static_assert(SIGEMT == newlib_sigemt && SIGLOST == newlib_siglost && NSIG == newlib_signal_count,
              "newlib's signals without a Linux number");
static_assert(sizeof(off_t) == 4 && sizeof(time_t) == 8, "newlib's types on 32-bit ARM");
static_assert(sizeof(dev_t) == 2 && sizeof(ino_t) == 2 && sizeof(nlink_t) == 2 &&
                  sizeof(uid_t) == 2 && sizeof(gid_t) == 2,
              "newlib's 16-bit file identities, which fstat truncates");

namespace {

// The kernel's struct stat64 on ARM EABI.
struct LinuxStat64 {
    unsigned long long st_dev;
    unsigned char pad0[4];
    unsigned long short_ino;
    unsigned int st_mode;
    unsigned int st_nlink;
    unsigned long st_uid;
    unsigned long st_gid;
    unsigned long long st_rdev;
    unsigned char pad3[4];
    long long st_size;
    unsigned long st_blksize;
    unsigned long long st_blocks;
    unsigned long st_atime_sec;
    unsigned long st_atime_nsec;
    unsigned long st_mtime_sec;
    unsigned long st_mtime_nsec;
    unsigned long st_ctime_sec;
    unsigned long st_ctime_nsec;
    unsigned long long st_ino;
};
static_assert(offsetof(LinuxStat64, st_size) == 48 && offsetof(LinuxStat64, st_blocks) == 64 &&
                  sizeof(LinuxStat64) == 104,
              "the kernel's ARM EABI layout");

constexpr long linux_tcgets = 0x5401;

// One system call, in the form the layer's clock and seek logic takes.
constexpr auto linux_kernel = [](long number, auto... arguments) {
    return linux_call(number, arguments...);
};

// Which call each clock is read with, once the first reading has found out.
LinuxClockCall realtime_call = LinuxClockCall::untried;
LinuxClockCall process_time_call = LinuxClockCall::untried;

}  // namespace

extern "C" {

_READ_WRITE_RETURN_TYPE _read(int fd, void* buffer, size_t count) {
    return linux_result(linux_call(linux_nr_read, fd, buffer, count));
}

_READ_WRITE_RETURN_TYPE _write(int fd, const void* buffer, size_t count) {
    return linux_result(linux_call(linux_nr_write, fd, buffer, count));
}

int _open(const char* name, int flags, ...) {
    unsigned mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, unsigned);
        va_end(args);
    }
    // Permission bits are the same numbers in both.
    return linux_result(linux_call(linux_nr_open, name,
                                   linux_open_flags(static_cast<uint32_t>(flags)), mode));
}

int _close(int fd) { return linux_result(linux_call(linux_nr_close, fd)); }

_off_t _lseek(int fd, _off_t offset, int whence) {
    _off_t position = 0;
    const long result = linux_seek(linux_kernel, fd, offset, whence, &position);
    return linux_result(result) != 0 ? -1 : position;
}

int _fstat(int fd, struct stat* status) {
    LinuxStat64 kernel{};
    if (linux_result(linux_call(linux_nr_fstat64, fd, &kernel)) != 0) {
        return -1;
    }
    // newlib's off_t is 32 bits: a size it cannot hold fails as 32-bit glibc
    // fails, rather than wrap to a negative or a small size.
    if (kernel.st_size > std::numeric_limits<off_t>::max()) {
        return linux_result(-linux_eoverflow);
    }
    *status = {};
    // The file-type and permission bits are the same numbers in both.
    // newlib's dev_t, ino_t, nlink_t, uid_t and gid_t are 16 bits and keep
    // only the low half of the kernel's numbers. That cannot be refused as
    // the size is: stdio calls fstat on every file it opens, and would then
    // fail on most of them. Nothing here reads those fields.
    status->st_dev = static_cast<dev_t>(kernel.st_dev);
    status->st_ino = static_cast<ino_t>(kernel.st_ino);
    status->st_mode = static_cast<mode_t>(kernel.st_mode);
    status->st_nlink = static_cast<nlink_t>(kernel.st_nlink);
    status->st_uid = static_cast<uid_t>(kernel.st_uid);
    status->st_gid = static_cast<gid_t>(kernel.st_gid);
    status->st_rdev = static_cast<dev_t>(kernel.st_rdev);
    status->st_size = static_cast<off_t>(kernel.st_size);
    status->st_atim = {static_cast<time_t>(kernel.st_atime_sec),
                       static_cast<long>(kernel.st_atime_nsec)};
    status->st_mtim = {static_cast<time_t>(kernel.st_mtime_sec),
                       static_cast<long>(kernel.st_mtime_nsec)};
    status->st_ctim = {static_cast<time_t>(kernel.st_ctime_sec),
                       static_cast<long>(kernel.st_ctime_nsec)};
    status->st_blksize = static_cast<blksize_t>(kernel.st_blksize);
    status->st_blocks = static_cast<blkcnt_t>(kernel.st_blocks);
    return 0;
}

int _isatty(int fd) {
    // Only a terminal answers the terminal-settings request.
    unsigned char settings[64];
    return linux_result(linux_call(linux_nr_ioctl, fd, linux_tcgets, settings)) == 0 ? 1 : 0;
}

void* _sbrk(ptrdiff_t increment) {
    static uintptr_t heap_end = 0;
    if (heap_end == 0) {
        heap_end = static_cast<uintptr_t>(linux_call(linux_nr_brk, 0));
    }
    const uintptr_t old_end = heap_end;
    const uintptr_t wanted = old_end + static_cast<uintptr_t>(increment);
    const bool wraps = increment >= 0 ? wanted < old_end : wanted > old_end;
    // The kernel answers with the break it kept: the wanted one, or the old.
    if (wraps || static_cast<uintptr_t>(linux_call(linux_nr_brk, wanted)) != wanted) {
        errno = ENOMEM;
        return reinterpret_cast<void*>(-1);
    }
    heap_end = wanted;
    return reinterpret_cast<void*>(old_end);
}

void _exit(int status) {
    for (;;) {
        linux_call(linux_nr_exit_group, status);
    }
}

pid_t _getpid() { return static_cast<pid_t>(linux_call(linux_nr_getpid, 0)); }

int _kill(pid_t pid, int signal) {
    const int linux_signal = linux_signal_number(signal);
    if (linux_signal < 0) {
        return linux_result(-linux_einval);
    }
    return linux_result(linux_call(linux_nr_kill, pid, linux_signal));
}

int _gettimeofday(struct timeval* now, void* zone) {
    LinuxClockReading reading{};
    if (linux_result(linux_clock_read(linux_kernel, linux_clock_realtime, realtime_call,
                                      reading)) != 0) {
        return -1;
    }
    if (now != nullptr) {
        now->tv_sec = static_cast<time_t>(reading.seconds);
        now->tv_usec = static_cast<suseconds_t>(reading.nanoseconds / 1000);
    }
    if (zone != nullptr) {
        // The obsolete zone record: minutes west and a DST flag, both 0.
        static_cast<int*>(zone)[0] = 0;
        static_cast<int*>(zone)[1] = 0;
    }
    return 0;
}

// Processor time of the process in microseconds (linux_clock.h).
clock_t clock() {
    LinuxClockReading reading{};
    if (linux_result(linux_clock_read(linux_kernel, linux_clock_process_cputime,
                                      process_time_call, reading)) != 0) {
        return static_cast<clock_t>(-1);
    }
    return static_cast<clock_t>(linux_clock_microseconds(reading));
}

int getentropy(void* buffer, size_t count) {
    if (count > 256) {
        errno = EIO;
        return -1;
    }
    unsigned char* next = static_cast<unsigned char*>(buffer);
    while (count > 0) {
        const long got = linux_call(linux_nr_getrandom, next, count, 0);
        if (got == -linux_eintr) {
            continue;
        }
        if (linux_result(got) < 0) {
            return -1;
        }
        next += got;
        count -= static_cast<size_t>(got);
    }
    return 0;
}

}  // extern "C"
