// localtime and localtime_r for the ARM deliverables, in place of newlib's:
// local time as a glibc build gives it (zone_time.h). The first call reads
// TZ, TZDIR and the zone file through the layer's system calls; the zone
// stays loaded for later calls. With both defined here, newlib's own
// time-zone code (tzset and its rule parser) is not linked at all.
#include <time.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/linux-eabi/linux_syscall.h"
#include "platform/linux-eabi/zone_time.h"

static_assert(sizeof(time_t) == 8, "newlib's 64-bit time_t, so dates after 2038 read right");

namespace {

constexpr long linux_o_rdonly = 0;

// The kernel's PATH_MAX, with the NUL: any path it would open fits.
constexpr size_t linux_path_bytes = 4096;

// The largest zone files of a current database are under 4 KiB (right/
// zones, which add leap seconds); four times that leaves room for growth.
// A larger zone file is refused, and the zone is UTC.
constexpr size_t zone_file_capacity = 16 * 1024;

unsigned char zone_file_data[zone_file_capacity];
unsigned char zone_rules_data[zone_file_capacity];
char zone_path[linux_path_bytes];

ZoneTime zone;
bool zone_loaded = false;

// The whole file into buffer (zone_read_whole), reading again after a
// signal.
long read_zone_file(const char* path, unsigned char* buffer, size_t capacity) {
    const long fd = linux_call(linux_nr_open, path, linux_o_rdonly);
    if (linux_failed(fd)) {
        return zone_read_failed;
    }
    const long result = zone_read_whole(
        [fd](unsigned char* at, size_t room) {
            long got = 0;
            do {
                got = linux_call(linux_nr_read, fd, at, room);
            } while (got == -linux_eintr);
            return got;
        },
        buffer, capacity);
    linux_call(linux_nr_close, fd);
    return result;
}

void load_zone() {
    const ZoneBuffers buffers = {zone_file_data, zone_rules_data, zone_file_capacity, zone_path,
                                 sizeof zone_path};
    zone_time_setup(&zone, std::getenv("TZ"), std::getenv("TZDIR"), buffers, read_zone_file);
    zone_loaded = true;
}

}  // namespace

extern "C" struct tm* localtime_r(const time_t* __restrict timer, struct tm* __restrict result) {
    if (!zone_loaded) {
        load_zone();
    }
    ZoneLocalTime local{};
    if (!zone_local_time(zone, static_cast<int64_t>(*timer), &local)) {
        errno = EOVERFLOW;
        return nullptr;
    }
    result->tm_sec = local.second;
    result->tm_min = local.minute;
    result->tm_hour = local.hour;
    result->tm_mday = local.day;
    result->tm_mon = local.month;
    result->tm_year = local.year;
    result->tm_wday = local.weekday;
    result->tm_yday = local.year_day;
    result->tm_isdst = local.dst ? 1 : 0;
    return result;
}

extern "C" struct tm* localtime(const time_t* timer) {
    static struct tm local;
    return localtime_r(timer, &local);
}
