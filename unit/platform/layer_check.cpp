// Asks the deliverables' Linux layer what a program would, on the real
// kernel under the emulator: scripts/check-layer runs it on each
// architecture's own core and compares what it prints.
//   layer_check open <path>           open for reading: "ok" or errno's name
//   layer_check seek-end <path>       lseek to the end: the position or errno
//   layer_check size <path>           fstat's size, or errno
//   layer_check first-byte <path>     read through stdio: the first byte
//   layer_check kill <signal name>    send it to itself: errno when refused
//   layer_check clocks                the wall clock and two processor times

// kill is POSIX, hidden in strict ISO mode.
#define _POSIX_C_SOURCE 200809L

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

const char* errno_name(int error) {
    struct Name {
        int number;
        const char* name;
    };
    static const Name names[] = {
        {ENOENT, "ENOENT"},       {ENAMETOOLONG, "ENAMETOOLONG"}, {ELOOP, "ELOOP"},
        {EOVERFLOW, "EOVERFLOW"}, {EINVAL, "EINVAL"},             {ENOSYS, "ENOSYS"},
    };
    for (const Name& n : names) {
        if (n.number == error) {
            return n.name;
        }
    }
    return "another errno";
}

// newlib's number of the signals the check sends, or -1.
int signal_number(const char* name) {
    struct Name {
        int number;
        const char* name;
    };
    static const Name names[] = {
        {SIGTERM, "SIGTERM"}, {SIGBUS, "SIGBUS"}, {SIGUSR1, "SIGUSR1"}, {SIGEMT, "SIGEMT"},
    };
    for (const Name& n : names) {
        if (std::strcmp(n.name, name) == 0) {
            return n.number;
        }
    }
    return -1;
}

int report_errno() {
    const int error = errno;
    std::printf("%s (%d: %s)\n", errno_name(error), error, std::strerror(error));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const char* what = argc > 1 ? argv[1] : "";
    if (std::strcmp(what, "open") == 0 && argc == 3) {
        const int fd = open(argv[2], O_RDONLY);
        if (fd < 0) {
            return report_errno();
        }
        close(fd);
        std::printf("ok\n");
        return 0;
    }
    if (std::strcmp(what, "seek-end") == 0 && argc == 3) {
        const int fd = open(argv[2], O_RDONLY);
        if (fd < 0) {
            return report_errno();
        }
        errno = 0;
        const off_t end = lseek(fd, 0, SEEK_END);
        if (end == -1) {
            return report_errno();
        }
        std::printf("position %ld, errno %d\n", static_cast<long>(end), errno);
        return 0;
    }
    if (std::strcmp(what, "size") == 0 && argc == 3) {
        const int fd = open(argv[2], O_RDONLY);
        if (fd < 0) {
            return report_errno();
        }
        struct stat status {};
        errno = 0;
        if (fstat(fd, &status) != 0) {
            return report_errno();
        }
        std::printf("size %ld, errno %d\n", static_cast<long>(status.st_size), errno);
        return 0;
    }
    // stdio asks fstat for a buffer size, and must read a file whose size
    // fstat refuses all the same.
    if (std::strcmp(what, "first-byte") == 0 && argc == 3) {
        std::FILE* file = std::fopen(argv[2], "rb");
        if (file == nullptr) {
            return report_errno();
        }
        const int byte = std::fgetc(file);
        std::printf("byte %d\n", byte);
        std::fclose(file);
        return 0;
    }
    if (std::strcmp(what, "kill") == 0 && argc == 3 && signal_number(argv[2]) >= 0) {
        if (kill(getpid(), signal_number(argv[2])) != 0) {
            return report_errno();
        }
        std::printf("survived\n");
        return 0;
    }
    if (std::strcmp(what, "clocks") == 0 && argc == 2) {
        const std::time_t now = std::time(nullptr);
        const std::clock_t first = std::clock();
        const std::clock_t second = std::clock();
        std::printf("time %lld\nclock %lu %lu\n", static_cast<long long>(now),
                    static_cast<unsigned long>(first), static_cast<unsigned long>(second));
        return 0;
    }
    std::fprintf(stderr,
                 "usage: layer_check open|seek-end|size|first-byte <path>"
                 " | kill SIGTERM|SIGBUS|SIGUSR1|SIGEMT | clocks\n");
    return 2;
}
