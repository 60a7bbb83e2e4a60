// Linux's error numbers as newlib's errno gives them. Linux (the generic
// numbering, which ARM uses) and newlib agree only from 1 to 34, so the
// layer translates every number a system call can give before it reaches
// errno. Each row: Linux's name and number, newlib's name and number. Where
// newlib has no such name, the row names the closest one it has, and says
// so. Both sides are checked where their names are defined: the Linux side
// by the host's unit test, the newlib side by static assertions in the layer.
#pragma once

#include <array>
#include <cstdint>

// X(linux_name, linux_number, newlib_name, newlib_number)
#define LINUX_ERRNO_TABLE(X) \
    X(EPERM, 1, EPERM, 1) \
    X(ENOENT, 2, ENOENT, 2) \
    X(ESRCH, 3, ESRCH, 3) \
    X(EINTR, 4, EINTR, 4) \
    X(EIO, 5, EIO, 5) \
    X(ENXIO, 6, ENXIO, 6) \
    X(E2BIG, 7, E2BIG, 7) \
    X(ENOEXEC, 8, ENOEXEC, 8) \
    X(EBADF, 9, EBADF, 9) \
    X(ECHILD, 10, ECHILD, 10) \
    X(EAGAIN, 11, EAGAIN, 11) \
    X(ENOMEM, 12, ENOMEM, 12) \
    X(EACCES, 13, EACCES, 13) \
    X(EFAULT, 14, EFAULT, 14) \
    X(ENOTBLK, 15, ENOTBLK, 15) \
    X(EBUSY, 16, EBUSY, 16) \
    X(EEXIST, 17, EEXIST, 17) \
    X(EXDEV, 18, EXDEV, 18) \
    X(ENODEV, 19, ENODEV, 19) \
    X(ENOTDIR, 20, ENOTDIR, 20) \
    X(EISDIR, 21, EISDIR, 21) \
    X(EINVAL, 22, EINVAL, 22) \
    X(ENFILE, 23, ENFILE, 23) \
    X(EMFILE, 24, EMFILE, 24) \
    X(ENOTTY, 25, ENOTTY, 25) \
    X(ETXTBSY, 26, ETXTBSY, 26) \
    X(EFBIG, 27, EFBIG, 27) \
    X(ENOSPC, 28, ENOSPC, 28) \
    X(ESPIPE, 29, ESPIPE, 29) \
    X(EROFS, 30, EROFS, 30) \
    X(EMLINK, 31, EMLINK, 31) \
    X(EPIPE, 32, EPIPE, 32) \
    X(EDOM, 33, EDOM, 33) \
    X(ERANGE, 34, ERANGE, 34) \
    X(EDEADLK, 35, EDEADLK, 45) \
    X(ENAMETOOLONG, 36, ENAMETOOLONG, 91) \
    X(ENOLCK, 37, ENOLCK, 46) \
    X(ENOSYS, 38, ENOSYS, 88) \
    X(ENOTEMPTY, 39, ENOTEMPTY, 90) \
    X(ELOOP, 40, ELOOP, 92) \
    X(ENOMSG, 42, ENOMSG, 35) \
    X(EIDRM, 43, EIDRM, 36) \
    X(ECHRNG, 44, ECHRNG, 37) \
    X(EL2NSYNC, 45, EL2NSYNC, 38) \
    X(EL3HLT, 46, EL3HLT, 39) \
    X(EL3RST, 47, EL3RST, 40) \
    X(ELNRNG, 48, ELNRNG, 41) \
    X(EUNATCH, 49, EUNATCH, 42) \
    X(ENOCSI, 50, ENOCSI, 43) \
    X(EL2HLT, 51, EL2HLT, 44) \
    X(EBADE, 52, EBADE, 50) \
    X(EBADR, 53, EBADR, 51) \
    X(EXFULL, 54, EXFULL, 52) \
    X(ENOANO, 55, ENOANO, 53) \
    X(EBADRQC, 56, EBADRQC, 54) \
    X(EBADSLT, 57, EBADSLT, 55) \
    X(EBFONT, 59, EBFONT, 57) \
    X(ENOSTR, 60, ENOSTR, 60) \
    X(ENODATA, 61, ENODATA, 61) \
    X(ETIME, 62, ETIME, 62) \
    X(ENOSR, 63, ENOSR, 63) \
    X(ENONET, 64, ENONET, 64) \
    X(ENOPKG, 65, ENOPKG, 65) \
    X(EREMOTE, 66, EREMOTE, 66) \
    X(ENOLINK, 67, ENOLINK, 67) \
    X(EADV, 68, EADV, 68) \
    X(ESRMNT, 69, ESRMNT, 69) \
    X(ECOMM, 70, ECOMM, 70) \
    X(EPROTO, 71, EPROTO, 71) \
    X(EMULTIHOP, 72, EMULTIHOP, 74) \
    X(EDOTDOT, 73, EDOTDOT, 76) \
    X(EBADMSG, 74, EBADMSG, 77) \
    X(EOVERFLOW, 75, EOVERFLOW, 139) \
    X(ENOTUNIQ, 76, ENOTUNIQ, 80) \
    X(EBADFD, 77, EBADFD, 81) \
    X(EREMCHG, 78, EREMCHG, 82) \
    X(ELIBACC, 79, ELIBACC, 83) \
    X(ELIBBAD, 80, ELIBBAD, 84) \
    X(ELIBSCN, 81, ELIBSCN, 85) \
    X(ELIBMAX, 82, ELIBMAX, 86) \
    X(ELIBEXEC, 83, ELIBEXEC, 87) \
    X(EILSEQ, 84, EILSEQ, 138) \
    X(ERESTART, 85, EINTR, 4) /* none in newlib: interrupted, to be restarted */ \
    X(ESTRPIPE, 86, ESTRPIPE, 143) \
    X(EUSERS, 87, EUSERS, 131) \
    X(ENOTSOCK, 88, ENOTSOCK, 108) \
    X(EDESTADDRREQ, 89, EDESTADDRREQ, 121) \
    X(EMSGSIZE, 90, EMSGSIZE, 122) \
    X(EPROTOTYPE, 91, EPROTOTYPE, 107) \
    X(ENOPROTOOPT, 92, ENOPROTOOPT, 109) \
    X(EPROTONOSUPPORT, 93, EPROTONOSUPPORT, 123) \
    X(ESOCKTNOSUPPORT, 94, ESOCKTNOSUPPORT, 124) \
    X(EOPNOTSUPP, 95, EOPNOTSUPP, 95) \
    X(EPFNOSUPPORT, 96, EPFNOSUPPORT, 96) \
    X(EAFNOSUPPORT, 97, EAFNOSUPPORT, 106) \
    X(EADDRINUSE, 98, EADDRINUSE, 112) \
    X(EADDRNOTAVAIL, 99, EADDRNOTAVAIL, 125) \
    X(ENETDOWN, 100, ENETDOWN, 115) \
    X(ENETUNREACH, 101, ENETUNREACH, 114) \
    X(ENETRESET, 102, ENETRESET, 126) \
    X(ECONNABORTED, 103, ECONNABORTED, 113) \
    X(ECONNRESET, 104, ECONNRESET, 104) \
    X(ENOBUFS, 105, ENOBUFS, 105) \
    X(EISCONN, 106, EISCONN, 127) \
    X(ENOTCONN, 107, ENOTCONN, 128) \
    X(ESHUTDOWN, 108, ESHUTDOWN, 110) \
    X(ETOOMANYREFS, 109, ETOOMANYREFS, 129) \
    X(ETIMEDOUT, 110, ETIMEDOUT, 116) \
    X(ECONNREFUSED, 111, ECONNREFUSED, 111) \
    X(EHOSTDOWN, 112, EHOSTDOWN, 117) \
    X(EHOSTUNREACH, 113, EHOSTUNREACH, 118) \
    X(EALREADY, 114, EALREADY, 120) \
    X(EINPROGRESS, 115, EINPROGRESS, 119) \
    X(ESTALE, 116, ESTALE, 133) \
    X(EUCLEAN, 117, EIO, 5) /* none in newlib: a file system needing repair */ \
    X(ENOTNAM, 118, EINVAL, 22) /* none in newlib: not a named type file */ \
    X(ENAVAIL, 119, EAGAIN, 11) /* none in newlib: no semaphores free */ \
    X(EISNAM, 120, EISDIR, 21) /* none in newlib: a named type file */ \
    X(EREMOTEIO, 121, EIO, 5) /* none in newlib: a remote I/O error */ \
    X(EDQUOT, 122, EDQUOT, 132) \
    X(ENOMEDIUM, 123, ENOMEDIUM, 135) \
    X(EMEDIUMTYPE, 124, ENOMEDIUM, 135) /* none in newlib: a medium of the wrong type */ \
    X(ECANCELED, 125, ECANCELED, 140) \
    X(ENOKEY, 126, EACCES, 13) /* none in newlib: a key missing */ \
    X(EKEYEXPIRED, 127, EACCES, 13) /* none in newlib: a key expired */ \
    X(EKEYREVOKED, 128, EACCES, 13) /* none in newlib: a key revoked */ \
    X(EKEYREJECTED, 129, EACCES, 13) /* none in newlib: a key rejected */ \
    X(EOWNERDEAD, 130, EOWNERDEAD, 142) \
    X(ENOTRECOVERABLE, 131, ENOTRECOVERABLE, 141) \
    X(ERFKILL, 132, EIO, 5) /* none in newlib: a device switched off */ \
    X(EHWPOISON, 133, EIO, 5) /* none in newlib: a memory page with a hardware error */

// Linux's largest error number; results from -4095 to -1 are errors, but
// no system call gives a number above this one to a program.
constexpr int linux_errno_max = 133;

struct LinuxErrnoPair {
    int16_t linux_number;
    int16_t newlib_number;
};

constexpr LinuxErrnoPair linux_errno_pairs[] = {
#define LINUX_ERRNO_PAIR(linux_name, linux_number, newlib_name, newlib_number) \
    {linux_number, newlib_number},
    LINUX_ERRNO_TABLE(LINUX_ERRNO_PAIR)
#undef LINUX_ERRNO_PAIR
};

// An error number the table does not know (41 and 58 are unused by Linux;
// above 133 none reaches a program) reads as newlib's EIO.
constexpr int newlib_errno_unknown = 5;

constexpr std::array<int16_t, linux_errno_max + 1> linux_errno_lookup = [] {
    std::array<int16_t, linux_errno_max + 1> lookup{};
    for (int16_t& n : lookup) {
        n = newlib_errno_unknown;
    }
    for (const LinuxErrnoPair& pair : linux_errno_pairs) {
        lookup[static_cast<std::size_t>(pair.linux_number)] = pair.newlib_number;
    }
    return lookup;
}();

// newlib's errno for Linux's error number linux_error (1 to 4095).
constexpr int newlib_errno(long linux_error) {
    return linux_error > 0 && linux_error <= linux_errno_max
               ? linux_errno_lookup[static_cast<std::size_t>(linux_error)]
               : newlib_errno_unknown;
}
