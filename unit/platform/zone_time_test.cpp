// The deliverables' local time against glibc's localtime_r on this machine:
// every zone file, the POSIX rule forms, the files and values glibc
// refuses, and the zones a footer rule alone got wrong. glibc is the
// oracle, so each comparison sets TZ and TZDIR for glibc and gives the same
// values to zone_time_setup with a reader that reads files as the
// deliverable's does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux-eabi/zone_time.h"

namespace fs = std::filesystem;

namespace {

constexpr char zone_directory[] = "/usr/share/zoneinfo";
constexpr int64_t hour_seconds = 3600;
constexpr int64_t two_years_seconds = 731 * zone_day_seconds;

// armel's glibc has a 32-bit time_t: its localtime cannot be asked past
// 2038, so every instant there stays inside it.
constexpr bool narrow_time = sizeof(time_t) < 8;
constexpr int64_t earliest_instant = narrow_time ? INT32_MIN : INT64_MIN;
constexpr int64_t latest_instant = narrow_time ? INT32_MAX : INT64_MAX;

int64_t utc_seconds(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return static_cast<int64_t>(timegm(&fields));
}

// Every `step` seconds over the next two years, from the hour before now.
std::vector<int64_t> coming_instants(int64_t step) {
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    const int64_t first = now - now % hour_seconds;
    const int64_t last = std::min(first + two_years_seconds, latest_instant);
    std::vector<int64_t> instants;
    for (int64_t t = first; t <= last; t += step) {
        instants.push_back(t);
    }
    return instants;
}

// The broken-down fields both sides give, for comparing and printing.
struct Local {
    bool ok;
    int year, month, day, hour, minute, second, weekday, year_day, dst;
    bool operator==(const Local&) const = default;
};

std::string text(const Local& local) {
    if (!local.ok) {
        return "no local time";
    }
    char out[96];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d",
                  local.year + 1900, local.month + 1, local.day, local.hour, local.minute,
                  local.second, local.weekday, local.year_day, local.dst);
    return out;
}

// Wall-clock seconds of a local time, so that two sides' offsets compare.
int64_t wall_seconds(const Local& local) {
    tm fields{};
    fields.tm_year = local.year;
    fields.tm_mon = local.month;
    fields.tm_mday = local.day;
    fields.tm_hour = local.hour;
    fields.tm_min = local.minute;
    fields.tm_sec = local.second;
    return static_cast<int64_t>(timegm(&fields));
}

Local glibc_local(int64_t t) {
    const time_t instant = static_cast<time_t>(t);
    tm fields{};
    if (localtime_r(&instant, &fields) == nullptr) {
        return {};
    }
    return {true,          fields.tm_year, fields.tm_mon,  fields.tm_mday,         fields.tm_hour,
            fields.tm_min, fields.tm_sec,  fields.tm_wday, fields.tm_yday, fields.tm_isdst > 0};
}

Local zone_local(const ZoneTime& zone, int64_t t) {
    ZoneLocalTime local{};
    if (!zone_local_time(zone, t, &local)) {
        return {};
    }
    return {true,         local.year,   local.month,   local.day,      local.hour,
            local.minute, local.second, local.weekday, local.year_day, local.dst};
}

void set_variable(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

// glibc set up for TZ and TZDIR (null: unset) as a fresh process would
// be. A TZ rule without dates makes glibc 2.36 keep an offset for the next
// such rule; loading a zone file without transitions resets it to the value
// a fresh process starts with (which the deliverable matches).
void glibc_set_zone(const char* tz, const char* tzdir) {
    unsetenv("TZDIR");
    setenv("TZ", "/usr/share/zoneinfo/UTC", 1);
    tzset();
    set_variable("TZDIR", tzdir);
    set_variable("TZ", tz);
    tzset();
}

// Reads a file as the deliverable's reader does.
long host_read(const char* path, unsigned char* buffer, size_t capacity) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) {
        return zone_read_failed;
    }
    const long result = zone_read_whole(
        [fd](unsigned char* at, size_t room) { return static_cast<long>(read(fd, at, room)); },
        buffer, capacity);
    close(fd);
    return result;
}

// A zone with buffers of the deliverable's sizes, set up through `read`.
struct HostZone {
    std::vector<unsigned char> zone_file = std::vector<unsigned char>(16 * 1024);
    std::vector<unsigned char> rules_file = std::vector<unsigned char>(16 * 1024);
    std::vector<char> path = std::vector<char>(4096);
    ZoneTime zone{};

    template <typename Read>
    void set_up(const char* tz, const char* tzdir, Read read) {
        const ZoneBuffers buffers = {zone_file.data(), rules_file.data(), zone_file.size(),
                                     path.data(), path.size()};
        zone_time_setup(&zone, tz, tzdir, buffers, read);
    }
    void set_up(const char* tz, const char* tzdir) { set_up(tz, tzdir, host_read); }
};

// Compares glibc (already set up) with the zone at each instant; reports
// the first few differences and returns how many there were.
int compare_at(const char* label, const ZoneTime& zone, const std::vector<int64_t>& instants) {
    int mismatches = 0;
    for (int64_t t : instants) {
        const Local expected = glibc_local(t);
        const Local got = zone_local(zone, t);
        if (got != expected && ++mismatches <= 3) {
            ADD_FAILURE() << label << " at " << t << ": glibc " << text(expected) << ", here "
                          << text(got);
        }
    }
    return mismatches;
}

// The same with each instant a first call of a freshly set-up glibc: where
// glibc changes its state in a call, only a first call shows what the
// program, which asks once, sees.
int compare_first_calls(const char* label, const ZoneTime& zone,
                        const std::vector<int64_t>& instants, const char* tz,
                        const char* tzdir) {
    int mismatches = 0;
    for (int64_t t : instants) {
        glibc_set_zone(tz, tzdir);
        mismatches += compare_at(label, zone, {t});
    }
    return mismatches;
}

// Every change of glibc's offset or DST flag between two instants an hour
// apart, to the second: bisects the first instant where glibc's answer
// moves to its later state.
std::vector<int64_t> glibc_changes(const std::vector<int64_t>& hourly) {
    std::vector<int64_t> changes;
    const auto state = [](int64_t t) {
        const Local local = glibc_local(t);
        return std::pair<int64_t, int>(wall_seconds(local) - t, local.dst);
    };
    for (size_t i = 1; i < hourly.size(); ++i) {
        const auto after = state(hourly[i]);
        if (state(hourly[i - 1]) == after) {
            continue;
        }
        int64_t low = hourly[i - 1];
        int64_t high = hourly[i];
        while (high - low > 1) {
            const int64_t middle = low + (high - low) / 2;
            (state(middle) == after ? high : low) = middle;
        }
        changes.push_back(high);
    }
    return changes;
}

// The environment and the scratch folder, restored and removed after each
// test; the process's own TZ and TZDIR must not leak into the comparison.
class ZoneTimeTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"TZ", "TZDIR"}) {
            const char* value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        unsetenv("TZDIR");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            set_variable(name.c_str(), value ? value->c_str() : nullptr);
        }
        tzset();
        if (!scratch_.empty()) {
            std::error_code ignored;
            fs::remove_all(scratch_, ignored);
        }
    }

    // A new empty folder under the scratch folder.
    std::string folder(const std::string& name) {
        if (scratch_.empty()) {
            std::string pattern = (fs::temp_directory_path() / "zone_time_test-XXXXXX").string();
            if (mkdtemp(pattern.data()) == nullptr) {
                ADD_FAILURE() << "no scratch folder";
                return "/nonexistent";
            }
            scratch_ = pattern;
        }
        const fs::path path = fs::path(scratch_) / name;
        fs::create_directories(path);
        return path.string();
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
    std::string scratch_;
};

bool has_system_zones() { return fs::exists(std::string(zone_directory) + "/UTC"); }

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// ---- Zone files built for the tests ------------------------------------------------

struct Transition {
    int64_t time;
    uint8_t type;
};
struct Type {
    int32_t offset;
    uint8_t dst;
    uint8_t name;
};
struct Leap {
    int64_t time;
    int32_t correction;
};

// A TZif file; `after` is everything after the 64-bit block (the footer).
struct Spec {
    char version = '2';
    std::vector<Transition> transitions;
    std::vector<Type> types;
    std::string names = std::string("AAA\0BBB\0", 8);
    std::vector<Leap> leaps;
    std::vector<uint8_t> standard_flags;
    std::vector<uint8_t> ut_flags;
    std::string after = "\n\n";
};

void put_big_endian(std::vector<unsigned char>& bytes, uint64_t value, int size) {
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
}

void put_block(std::vector<unsigned char>& bytes, const Spec& spec, int time_size) {
    const std::string magic = "TZif";
    bytes.insert(bytes.end(), magic.begin(), magic.end());
    bytes.push_back(static_cast<unsigned char>(spec.version));
    bytes.insert(bytes.end(), 15, 0);
    for (size_t count : {spec.ut_flags.size(), spec.standard_flags.size(), spec.leaps.size(),
                         spec.transitions.size(), spec.types.size(), spec.names.size()}) {
        put_big_endian(bytes, count, 4);
    }
    for (const Transition& t : spec.transitions) {
        put_big_endian(bytes, static_cast<uint64_t>(t.time), time_size);
    }
    for (const Transition& t : spec.transitions) {
        bytes.push_back(t.type);
    }
    for (const Type& t : spec.types) {
        put_big_endian(bytes, static_cast<uint32_t>(t.offset), 4);
        bytes.push_back(t.dst);
        bytes.push_back(t.name);
    }
    bytes.insert(bytes.end(), spec.names.begin(), spec.names.end());
    for (const Leap& l : spec.leaps) {
        put_big_endian(bytes, static_cast<uint64_t>(l.time), time_size);
        put_big_endian(bytes, static_cast<uint32_t>(l.correction), 4);
    }
    bytes.insert(bytes.end(), spec.standard_flags.begin(), spec.standard_flags.end());
    bytes.insert(bytes.end(), spec.ut_flags.begin(), spec.ut_flags.end());
}

// The 32-bit block from `first`, the 64-bit block and footer from `second`.
std::vector<unsigned char> tzif(const Spec& first, const Spec& second) {
    std::vector<unsigned char> bytes;
    put_block(bytes, first, 4);
    if (first.version != '\0') {
        put_block(bytes, second, 8);
        bytes.insert(bytes.end(), second.after.begin(), second.after.end());
    }
    return bytes;
}

std::vector<unsigned char> tzif(const Spec& spec) { return tzif(spec, spec); }

// Where the second header starts in a file tzif() built.
size_t second_header(const Spec& spec) {
    Spec v1 = spec;
    v1.version = '\0';
    return tzif(v1).size();
}

// One count of a header (0: UT flags ... 5: name bytes) replaced.
std::vector<unsigned char> with_count(std::vector<unsigned char> bytes, size_t header, int field,
                                      uint32_t value) {
    std::vector<unsigned char> count;
    put_big_endian(count, value, 4);
    std::copy(count.begin(), count.end(),
              bytes.begin() + static_cast<long>(header) + 20 + 4 * field);
    return bytes;
}

std::vector<unsigned char> with_byte(std::vector<unsigned char> bytes, size_t at,
                                     unsigned char value) {
    bytes.at(at) = value;
    return bytes;
}

// A CET-like zone: +01 standard, +02 in summer, one summer of 2027 in its
// table, then the footer's rule (+03 here, so that it shows).
const int64_t table_start = utc_seconds(2027, 3, 28, 1);
const int64_t table_end = utc_seconds(2027, 10, 31, 1);

Spec cet_like() {
    Spec spec;
    spec.transitions = {{table_start, 1}, {table_end, 0}};
    spec.types = {{3600, 0, 0}, {7200, 1, 4}};
    spec.after = "\nAAA-3\n";
    return spec;
}

// Probes for a built zone: before, inside and after its table, through
// 2029, and the seconds around each transition.
std::vector<int64_t> built_zone_instants(int64_t step) {
    std::vector<int64_t> instants;
    for (int64_t t = utc_seconds(2026, 1, 1); t < utc_seconds(2030, 1, 1); t += step) {
        instants.push_back(t);
    }
    for (int64_t t : {table_start, table_end}) {
        instants.insert(instants.end(), {t - 1, t, t + 1});
    }
    return instants;
}

}  // namespace

// ---- Every zone file of the machine ----------------------------------------------

namespace {

// Relative names of the distinct TZif files under the zone folder, posix/
// and right/ included. A file reached by several names (links, posix/'s
// folder links) is compared once, under the first name in sorted order.
std::vector<std::string> system_zone_names() {
    std::vector<std::pair<std::string, std::string>> found;  // name, real path
    std::error_code error;
    const auto options = fs::directory_options::follow_directory_symlink |
                         fs::directory_options::skip_permission_denied;
    fs::recursive_directory_iterator it(zone_directory, options, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path real = fs::weakly_canonical(it->path(), error);
        if (error) {
            break;
        }
        if (it->is_directory(error)) {
            if (it.depth() > 8) {
                it.disable_recursion_pending();  // a folder link that loops
            }
            continue;
        }
        if (!it->is_regular_file(error)) {
            continue;
        }
        char magic[4] = {};
        std::ifstream in(it->path(), std::ios::binary);
        if (!in.read(magic, sizeof magic) || std::memcmp(magic, "TZif", 4) != 0) {
            continue;
        }
        found.emplace_back(fs::relative(it->path(), zone_directory).string(), real.string());
    }
    std::sort(found.begin(), found.end());
    std::set<std::string> files_seen;
    std::vector<std::string> names;
    for (const auto& [name, real] : found) {
        if (files_seen.insert(real).second) {
            names.push_back(name);
        }
    }
    return names;
}

// Fixed instants far from now: before the first transition of every zone
// (local mean time), inside the old tables, and far past the last.
std::vector<int64_t> historic_instants() {
    std::vector<int64_t> instants = {earliest_instant + zone_day_seconds, -1000000000, 0,
                                     1000000000, latest_instant - zone_day_seconds};
    if (!narrow_time) {
        instants.insert(instants.end(), {-100000000000, utc_seconds(2100, 7, 1), 100000000000});
    }
    return instants;
}

}  // namespace

// Natively every zone is compared. Under the emulator of the armel build
// every second zone is, which halves this test's 40 seconds there; the
// zones skipped are the same code paths with other data.
TEST_F(ZoneTimeTest, EveryZoneFileOfTheMachineAsGlibcReadsIt) {
    if (!has_system_zones()) {
        GTEST_SKIP() << "no zone files under " << zone_directory;
    }
    const std::vector<std::string> names = system_zone_names();
    ASSERT_FALSE(names.empty());
#if defined(__arm__)
    constexpr size_t stride = 2;
#else
    constexpr size_t stride = 1;
#endif
    std::vector<int64_t> instants = coming_instants(3 * hour_seconds);
    const std::vector<int64_t> historic = historic_instants();
    instants.insert(instants.end(), historic.begin(), historic.end());
    HostZone host;
    int zones = 0;
    int failing_zones = 0;
    for (size_t i = 0; i < names.size(); i += stride) {
        const char* name = names[i].c_str();
        glibc_set_zone(name, nullptr);
        host.set_up(name, nullptr);
        EXPECT_TRUE(host.zone.has_file) << name;
        failing_zones += compare_at(name, host.zone, instants) > 0 ? 1 : 0;
        ++zones;
    }
    std::printf("compared %d of %zu distinct zone files at %zu instants each: %d differ\n", zones,
                names.size(), instants.size(), failing_zones);
}

// The leap seconds of right/ zones: each inserted second shows as :60, and
// every second around one reads as glibc reads it.
TEST_F(ZoneTimeTest, LeapSecondsAsGlibcAppliesThem) {
    for (const char* name : {"right/UTC", "right/Europe/Paris", "right/America/New_York"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(zone_directory) + "/" + name;
        if (!fs::exists(path)) {
            std::printf("note: %s is missing, not compared\n", path.c_str());
            continue;
        }
        glibc_set_zone(name, nullptr);
        HostZone host;
        host.set_up(name, nullptr);
        ASSERT_TRUE(host.zone.has_file);
        const ZoneFile& file = host.zone.leap_file;
        ASSERT_GT(file.leap_count, 0u);
        std::vector<int64_t> instants;
        for (uint32_t i = 0; i < file.leap_count; ++i) {
            const int64_t leap = zone_signed64(file.leaps + i * 12);
            for (int64_t t = leap - 3; t <= leap + 3; ++t) {
                instants.push_back(t);
            }
        }
        EXPECT_EQ(compare_at(name, host.zone, instants), 0);
        // The first positive leap second, 1972-06-30 23:59:60.
        const Local inserted = zone_local(host.zone, zone_signed64(file.leaps));
        if (std::strcmp(name, "right/UTC") == 0) {
            EXPECT_EQ(text(inserted), "1972-06-30 23:59:60 wday 5 yday 181 dst 0");
        }
    }
}

// Leap records the right/ zones do not have: two inserted seconds in a
// row, and a second taken out, every second around them, in the table and
// past it under the footer.
TEST_F(ZoneTimeTest, LeapRecordsAsGlibcAppliesThem) {
    Spec spec = cet_like();
    const int64_t twice = utc_seconds(2026, 12, 31, 23, 59, 59) + 1;
    const int64_t removed = utc_seconds(2027, 6, 30, 23, 59, 59);
    const int64_t late = utc_seconds(2028, 12, 31, 23, 59, 59) + 1;
    spec.leaps = {{twice, 1}, {twice + 1, 2}, {removed, 1}, {late, 2}};
    spec.after = "\nAAA-3BBB,M3.5.0,M10.5.0\n";
    const std::string tzdir = folder("leaps");
    write_file(tzdir + "/XYZ7", tzif(spec));
    glibc_set_zone("XYZ7", tzdir.c_str());
    HostZone host;
    host.set_up("XYZ7", tzdir.c_str());
    std::vector<int64_t> instants;
    for (int64_t leap : {twice, removed, late}) {
        for (int64_t t = leap - 3; t <= leap + 4; ++t) {
            instants.push_back(t);
        }
    }
    EXPECT_EQ(compare_at("leaps", host.zone, instants), 0);
    EXPECT_EQ(text(zone_local(host.zone, twice + 1)), "2027-01-01 00:59:61 wday 5 yday 0 dst 0");
}

// ---- TZ as a rule ----------------------------------------------------------------

namespace {

// Rules of every form glibc reads, none of them a zone file's name.
const std::vector<std::string>& rule_forms() {
    static const std::vector<std::string> rules = [] {
        std::vector<std::string> all = {
            // Quoted names, offsets with minutes and seconds, the
            // southern hemisphere, hour 24, negative DST.
            "<+0545>-5:45",
            "<-03>3<-02>,M3.5.0/-2,M10.5.0/-1",
            "<-02>2<-01>,M3.5.0/-1,M10.5.0/0",
            "<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45",
            "AEST-10AEDT,M10.1.0,M4.1.0/3",
            "<-04>4<-03>,M9.1.6/24,M4.1.6/24",
            "IST-1GMT0,M10.5.0,M3.5.0/1",
            "EST5EDT,M3.2.0,M11.1.0",
            "AAA-5:30:15BBB-6:45:30,M4.1.0/1:30:45,M9.5.0/2:15:10",
            "AAA+3:00:59BBB+2:59:01,M3.5.0/0:00:01,M10.5.0/23:59:59",
            // n and Jn days around 29 February, and the last day of a
            // year, which n reaches in leap years only.
            "AAA3BBB,J59/12,J60/12",
            "AAA3BBB,59/12,60/12",
            "AAA3BBB,58/12,J60/12",
            "AAA3BBB,J1/0,J365/25",
            "AAA3BBB,0/0,365/25",
            "AAA3BBB,J365/-1,J1/1",
            // Mm.w.d with w = 5, in February and at months' ends.
            "AAA3BBB,M2.5.2/25,M11.5.6/-25",
            "AAA3BBB,M2.4.4,M2.5.4",
            "AAA3BBB,M1.5.0,M12.5.6",
            // Change hours past 24 and negative, to POSIX's ±167 and
            // past them, which glibc also takes, and minutes past 59.
            "AAA3BBB,M3.5.0/-1,M10.5.0/25",
            "AAA3BBB,M3.5.0/167,M10.5.0/-167",
            "AAA3BBB,M3.5.0/-167,M10.5.0/167",
            "AAA3BBB,M3.5.0/1000,M10.5.0",
            "AAA3BBB,M3.5.0/5:99:99,M10.5.0",
            "AAA3BBB,M3.5.0/--5,M10.5.0",
            "AAA3BBB,M3.5.0/+5,M10.5.0",
            // No DST; offsets past 24 hours are capped, and wrap to 16 bits.
            "JST-9",
            "UTC0",
            "<-1130>11:30",
            "AAA99",
            "AAA65537",
            "AAA+-3",
            "AAA5:99:99",
            // DST without dates: glibc takes them from posixrules.
            "AAA3BBB",
            "CET-1CEST",
            "AAA3BBB,",
            "AAA5BBB6",
            "<+03>-3<+04>",
            // DST with a start only: the end is the US one.
            "EST5EDT4,M3.2.0",
            // Parts glibc gives up on, keeping what it read.
            "EST5EDT,garbage",
            "EST5EDT,M3.2.0,M11.1.7",
            "EST5EDT,M3.6.0,M11.1.0",
            "EST5EDT,J0,J365",
            "EST5EDT,366,0",
            "EST5EDT,M3.2.0/,M11.1.0",
            "EST5EDT,M3.2.0/x,M11.1.0",
            "EST5EDT,M3.2.0/-,M11.1.0",
            "EST5EDT,M3.2.0x,M11.1.0",
            "EST5EDT,M3.2.0/2x,M11.1.0",
            "EST5EDT,M3.2.0,M11.1.0,garbage",
            // Text after the standard offset that is no DST name.
            "EST5x",
            "EST5,",
            "EST5,M3.2.0,M11.1.0",
            "JST-9<AB>",
            // White space, which sscanf skips before a number.
            "EST 5",
            "EST5 EDT",
            "EST5EDT 4,M3.2.0,M11.1.0",
            "EST5EDT,M 3. 2. 0,M 11. 1. 0",
        };
        // A rule of 200 bytes and more: long quoted names.
        all.push_back("<" + std::string(90, 'S') + ">2<" + std::string(90, 'D') +
                      ">,M3.5.0/-1,M10.5.0/0");
        return all;
    }();
    return rules;
}

// A rule without dates moves posixrules' transitions (see
// zone_time_use_default_rules). This machine's glibc (2.36-9+deb12u14)
// moves those after daylight time by TZ's daylight offset alone; the older
// armel glibc that the emulated tests run on (2.36-8) also takes off the
// file's own daylight offset. The deliverable matches this machine's, so
// under the emulator those rules are compared only with a glibc that moves
// them as this machine's does; natively, always.
bool glibc_moves_posixrules_as_this_machine(const ZoneTime& zone, const char* tz) {
#if defined(__arm__)
    if (!zone.moved) {
        return true;
    }
    glibc_set_zone("AAA3BBB", nullptr);
    HostZone probe;
    probe.set_up("AAA3BBB", nullptr);
    // Between the two glibcs' ends of daylight time in November 2027.
    const int64_t between = utc_seconds(2027, 11, 7, 5);
    const bool same = glibc_local(between) == zone_local(probe.zone, between);
    glibc_set_zone(tz, nullptr);
    if (!same) {
        std::printf("note: %s not compared: this glibc moves posixrules otherwise\n", tz);
    }
    return same;
#else
    (void)zone;
    (void)tz;
    return true;
#endif
}

}  // namespace

TEST_F(ZoneTimeTest, RuleFormsAsGlibcReadsThem) {
    const std::vector<int64_t> hourly = coming_instants(hour_seconds);
    size_t instants = 0;
    size_t changes = 0;
    for (const std::string& rule : rule_forms()) {
        SCOPED_TRACE(rule);
        glibc_set_zone(rule.c_str(), nullptr);
        HostZone host;
        host.set_up(rule.c_str(), nullptr);
        if (!glibc_moves_posixrules_as_this_machine(host.zone, rule.c_str())) {
            continue;
        }
        compare_at(rule.c_str(), host.zone, hourly);
        // The seconds on both sides of each change.
        std::vector<int64_t> around;
        for (int64_t change : glibc_changes(hourly)) {
            around.insert(around.end(), {change - 60, change - 1, change, change + 1, change + 60});
            ++changes;
        }
        compare_at(rule.c_str(), host.zone, around);
        instants += hourly.size() + around.size();
    }
    std::printf("compared %zu rules at %zu instants, %zu changes\n", rule_forms().size(), instants,
                changes);
}

// posixrules' own history (war time, whose types are UT-flagged) under a
// rule without dates, every three hours from 1940 to 1950.
TEST_F(ZoneTimeTest, RuleWithoutDatesOverPosixrulesHistory) {
    if (!fs::exists(std::string(zone_directory) + "/posixrules")) {
        GTEST_SKIP() << "no posixrules";
    }
    std::vector<int64_t> instants;
    for (int64_t t = utc_seconds(1940, 1, 1); t < utc_seconds(1950, 1, 1); t += 3 * hour_seconds) {
        instants.push_back(t);
    }
    for (const char* rule : {"AAA3BBB", "CET-1CEST", "EST5EDT4,"}) {
        SCOPED_TRACE(rule);
        glibc_set_zone(rule, nullptr);
        HostZone host;
        host.set_up(rule, nullptr);
        EXPECT_TRUE(host.zone.moved);
        if (glibc_moves_posixrules_as_this_machine(host.zone, rule)) {
            EXPECT_EQ(compare_at(rule, host.zone, instants), 0);
        }
    }
}

// A rule glibc cannot read is UTC, whatever follows the part it stops at.
TEST_F(ZoneTimeTest, UnreadableRulesAreUtc) {
    // "EST" and "Europe" are a zone file and a folder of them.
    const char* const rules[] = {"Foo/Bar5", "AB5",   "<AB>5", "<ABC5", "<A B C>5", "ABCD",
                                 "ABC+",     "5",     "+5",    "<>5",   "/no/such/zone5",
                                 "Europe",   "ABC:5", " ABC5"};
    const std::vector<int64_t> instants = {0, 1000000000, utc_seconds(2027, 7, 1),
                                           utc_seconds(2028, 1, 1)};
    for (const char* rule : rules) {
        SCOPED_TRACE(rule);
        glibc_set_zone(rule, nullptr);
        HostZone host;
        host.set_up(rule, nullptr);
        EXPECT_EQ(compare_at(rule, host.zone, instants), 0);
        for (int64_t t : instants) {
            const Local local = zone_local(host.zone, t);
            EXPECT_EQ(wall_seconds(local), t) << t;
            EXPECT_EQ(local.dst, 0) << t;
        }
    }
}

// Far from now the calendar and the rule's year still agree with glibc,
// and a year past tm_year fails as glibc's does.
TEST_F(ZoneTimeTest, CalendarAtTheEndsOfTime) {
    // Years before 1971 take their changes from 1970, as glibc does.
    std::vector<int64_t> instants = {earliest_instant, earliest_instant + 1, -1, 0, 1,
                                     latest_instant - 1, latest_instant};
    if (!narrow_time) {
        instants.insert(instants.end(), {-62167219200, 253402300799, 4102444800, 100000000000});
    }
    // glibc counts a rule's days in int, which overflows past year
    // 5,800,000: only rules without DST go to the ends of tm_year,
    // 2147485547-12-31 23:59:59 and the first second of year -2147481748.
    std::vector<int64_t> extremes = instants;
    if (!narrow_time) {
        extremes.insert(extremes.end(), {67768036191676799, 67768036191676800,
                                         -67768040609740801, -67768040609740800});
    }
    for (const char* tz : {"UTC0", "<+0545>-5:45", "AEST-10AEDT,M10.1.0,M4.1.0/3",
                           "AAA3BBB,M3.5.0/-167,M10.5.0/167"}) {
        SCOPED_TRACE(tz);
        glibc_set_zone(tz, nullptr);
        HostZone host;
        host.set_up(tz, nullptr);
        const bool dst = std::strchr(tz, ',') != nullptr;
        EXPECT_EQ(compare_at(tz, host.zone, dst ? instants : extremes), 0);
    }
}

// ---- Which file, and what when it cannot be used --------------------------------

namespace {

struct PathCase {
    const char* what;
    std::optional<std::string> tz;  // nullopt: unset
    const char* tzdir;
    std::vector<std::string> reads;  // the paths tried, in order
};

std::vector<PathCase> path_cases() {
    const std::string long_name(300, 'A');
    const std::string dir = zone_directory;
    // The kernel takes 4095 bytes and the NUL.
    const std::string longest_absolute = "/" + std::string(4094, 'a');
    const std::string longest_relative(4095 - dir.size() - 1, 'a');
    const std::string longest_in_zones(4095 - std::strlen("/zones/"), 'a');
    return {
        {"TZ unset", std::nullopt, nullptr, {"/etc/localtime"}},
        {"TZ unset, TZDIR set", std::nullopt, "/zones", {"/etc/localtime"}},
        {"empty", "", nullptr, {dir + "/Universal"}},
        {"empty, TZDIR set", "", "/zones", {"/zones/Universal"}},
        {"a colon only", ":", nullptr, {}},
        {"a colon only, TZDIR set", ":", "/zones", {}},
        {"relative", "Europe/Paris", nullptr, {dir + "/Europe/Paris"}},
        {"relative, TZDIR set", "Europe/Paris", "/zones", {"/zones/Europe/Paris"}},
        {"relative, TZDIR empty", "Europe/Paris", "", {dir + "/Europe/Paris"}},
        {"relative, TZDIR with a slash", "Europe/Paris", "/zones/", {"/zones//Europe/Paris"}},
        {"colon", ":Europe/Paris", nullptr, {dir + "/Europe/Paris"}},
        {"one colon dropped", "::Europe/Paris", nullptr, {dir + "/:Europe/Paris"}},
        {"absolute", "/etc/zones/Home", "/zones", {"/etc/zones/Home"}},
        {"absolute, colon", ":/etc/zones/Home", nullptr, {"/etc/zones/Home"}},
        {"a rule is tried as a file", "JST-9", nullptr, {dir + "/JST-9"}},
        {"DST without dates: posixrules too", "AAA3BBB", nullptr,
         {dir + "/AAA3BBB", dir + "/posixrules"}},
        {"posixrules under TZDIR", "AAA3BBB", "/zones", {"/zones/AAA3BBB", "/zones/posixrules"}},
        {"300 bytes", long_name, nullptr, {dir + "/" + long_name}},
        {"4095 bytes, absolute", longest_absolute, nullptr, {longest_absolute}},
        {"4096 bytes, absolute", longest_absolute + "a", nullptr, {}},
        {"4095 bytes with the folder", longest_relative, nullptr, {dir + "/" + longest_relative}},
        {"4096 bytes with the folder", longest_relative + "a", nullptr, {}},
        {"4095 bytes with TZDIR", longest_in_zones, "/zones", {"/zones/" + longest_in_zones}},
        {"4096 bytes with TZDIR", longest_in_zones + "a", "/zones", {}},
    };
}

}  // namespace

TEST_F(ZoneTimeTest, ReadsTheFilesGlibcWouldRead) {
    for (const PathCase& c : path_cases()) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> reads;
        HostZone host;
        host.set_up(c.tz ? c.tz->c_str() : nullptr, c.tzdir,
                    [&](const char* path, unsigned char*, size_t) {
                        reads.emplace_back(path);
                        return long{zone_read_failed};
                    });
        EXPECT_EQ(reads, c.reads);
    }
}

namespace {

// One value of TZ with the files of its own TZDIR (name, bytes), and what
// the zone's offset and DST flag are at 1 July 2027.
struct SetupCase {
    const char* what;
    std::optional<std::string> tz;
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
    int64_t offset;
    int dst;
};

std::vector<unsigned char> fixed_zone(int32_t offset) {
    Spec spec;
    spec.types = {{offset, 0, 0}};
    spec.after = "\n\n";
    return tzif(spec);
}

std::vector<SetupCase> setup_cases() {
    Spec us_rules;
    us_rules.transitions = {{utc_seconds(2027, 3, 14, 7), 1}, {utc_seconds(2027, 11, 7, 6), 2}};
    us_rules.types = {{-18000, 0, 0}, {-14400, 1, 4}, {-14400, 0, 0}};
    return {
        {"a zone file", "Home", {{"Home", fixed_zone(19800)}}, 19800, 0},
        {"a zone file under a rule's name is the file", "XYZ5", {{"XYZ5", fixed_zone(19800)}},
         19800, 0},
        {"no such file: the rule", "XYZ5", {}, -5 * 3600, 0},
        {"no such file, no rule: UTC", "Foo/Bar5", {}, 0, 0},
        {"a folder: the rule", "XYZ5", {{"XYZ5/inside", fixed_zone(19800)}}, -5 * 3600, 0},
        {"a refused file: the rule", "XYZ5", {{"XYZ5", {'T', 'Z', 'i', 'f'}}}, -5 * 3600, 0},
        {"empty TZ reads Universal", "", {{"Universal", fixed_zone(32400)}}, 32400, 0},
        {"empty TZ without Universal: UTC", "", {}, 0, 0},
        {"a colon only: UTC, no file", ":", {{"Universal", fixed_zone(32400)}}, 0, 0},
        {"a colon before a name", ":Home", {{"Home", fixed_zone(19800)}}, 19800, 0},
        {"a colon before a rule", ":XYZ5", {}, -5 * 3600, 0},
        // posixrules with the changes of the US, with an extra standard
        // type that glibc takes as the one to move from.
        {"DST without dates from posixrules", "AAA3BBB",
         {{"posixrules", tzif(us_rules)}},
         -7200, 1},
        {"DST without dates, no posixrules: the US dates", "AAA3BBB", {}, -7200, 1},
        {"DST without dates, posixrules of one type: the US dates", "AAA3BBB",
         {{"posixrules", fixed_zone(3600)}}, -7200, 1},
    };
}

}  // namespace

TEST_F(ZoneTimeTest, TakesTheFileTheRuleOrUtcAsGlibcDoes) {
    const int64_t probe = utc_seconds(2027, 7, 1);
    const std::vector<int64_t> instants = built_zone_instants(zone_day_seconds);
    int number = 0;
    for (const SetupCase& c : setup_cases()) {
        SCOPED_TRACE(c.what);
        const std::string tzdir = folder("setup" + std::to_string(number++));
        for (const auto& [name, bytes] : c.files) {
            fs::create_directories(fs::path(tzdir + "/" + name).parent_path());
            write_file(tzdir + "/" + name, bytes);
        }
        const char* tz = c.tz ? c.tz->c_str() : nullptr;
        glibc_set_zone(tz, tzdir.c_str());
        HostZone host;
        host.set_up(tz, tzdir.c_str());
        const Local local = zone_local(host.zone, probe);
        EXPECT_EQ(wall_seconds(local) - probe, c.offset);
        EXPECT_EQ(local.dst, c.dst);
        EXPECT_EQ(compare_at(c.what, host.zone, instants), 0);
    }
}

// A file read in pieces as the kernel may hand them out, into a buffer of 8.
TEST(ZoneReadWhole, ReadsToTheEndAndRefusesAFileThatFillsTheBuffer) {
    struct Case {
        const char* what;
        std::vector<long> pieces;  // what each read gives, by count; then 0
        long result;
    };
    const Case cases[] = {
        {"an empty file", {}, 0},
        {"one read", {5}, 5},
        {"several reads", {3, 1, 3}, 7},
        {"exactly the capacity: too large", {8}, zone_read_too_large},
        {"past the capacity in pieces", {6, 2}, zone_read_too_large},
        {"an error after a piece", {4, -1}, zone_read_failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char buffer[8 + 4];
        std::memset(buffer, '#', sizeof buffer);
        size_t next = 0;
        const long result = zone_read_whole(
            [&](unsigned char* at, size_t room) {
                const long got = next < c.pieces.size() ? c.pieces[next++] : 0;
                EXPECT_LE(got, static_cast<long>(room));
                if (got > 0) {
                    std::memset(at, 'x', static_cast<size_t>(got));
                }
                return got;
            },
            buffer, 8);
        EXPECT_EQ(result, c.result);
        for (size_t i = 8; i < sizeof buffer; ++i) {
            EXPECT_EQ(buffer[i], '#') << "byte " << i << " past the capacity";
        }
    }
}

TEST_F(ZoneTimeTest, UnsetTzAndFilesTooLarge) {
    const std::vector<unsigned char> home = fixed_zone(19800);
    struct Case {
        const char* what;
        const char* tz;
        long result;  // what the reader returns for the first file
        int64_t offset;
    };
    const Case cases[] = {
        {"TZ unset reads /etc/localtime", nullptr, static_cast<long>(home.size()), 19800},
        {"TZ unset without /etc/localtime: UTC", nullptr, zone_read_failed, 0},
        // Larger than the buffer: refused, and UTC rather than the rule.
        {"too large: UTC", "XYZ5", zone_read_too_large, 0},
        {"unreadable: the rule", "XYZ5", zone_read_failed, -5 * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostZone host;
        host.set_up(c.tz, nullptr, [&](const char*, unsigned char* buffer, size_t capacity) {
            if (c.result > 0 && static_cast<size_t>(c.result) <= capacity) {
                std::memcpy(buffer, home.data(), home.size());
            }
            return c.result;
        });
        EXPECT_EQ(wall_seconds(zone_local(host.zone, 0)), c.offset);
    }
}

// ---- Malformed and odd zone files -------------------------------------------------

namespace {

struct FileCase {
    const char* what;
    std::vector<unsigned char> bytes;
    bool read;  // false: refused, so TZ's name is read as a rule
};

std::vector<FileCase> file_cases() {
    const Spec good = cet_like();
    const std::vector<unsigned char> bytes = tzif(good);
    const size_t second = second_header(good);
    const size_t types_at = second + zone_header_bytes + 2 * 9;  // after the transitions
    Spec v1 = good;
    v1.version = '\0';
    Spec version_1 = good;
    version_1.version = '1';
    Spec dst_first = good;
    dst_first.types = {{7200, 1, 4}, {3600, 0, 0}};
    dst_first.transitions = {{table_start, 0}, {table_end, 1}};
    Spec no_transitions = good;
    no_transitions.transitions = {};
    Spec first_flags = good;
    first_flags.standard_flags = {0, 0, 0};
    const auto footer = [&](std::string after) {
        Spec spec = good;
        spec.after = std::move(after);
        return tzif(spec);
    };
    const auto flags = [&](std::vector<uint8_t> standard, std::vector<uint8_t> ut) {
        Spec spec = good;
        spec.standard_flags = std::move(standard);
        spec.ut_flags = std::move(ut);
        return tzif(spec);
    };
    using namespace std::string_literals;
    return {
        {"well formed", bytes, true},
        {"version 1: 32-bit data, no footer", tzif(v1), true},
        {"version byte '1': 64-bit data", tzif(version_1), true},
        {"second header's version differs", with_byte(bytes, second + 4, '3'), true},
        {"second header's magic wrong", with_byte(bytes, second + 3, 'F'), false},
        {"wrong magic", with_byte(bytes, 3, 'F'), false},
        {"flags for every type", flags({0, 1}, {0, 1}), true},
        {"fewer flags than types", flags({1}, {}), true},
        {"more standard flags than types", flags({0, 0, 0}, {}), false},
        {"more UT flags than types", flags({}, {0, 0, 0}), false},
        {"first header: more flags than types", tzif(first_flags, good), false},
        {"transition count beyond the file", with_count(bytes, second, 3, 0xffffffff), false},
        {"every count beyond the file",
         with_count(with_count(with_count(bytes, second, 4, 0xffffffff), second, 5, 0xffffffff),
                    second, 2, 0xffffffff),
         false},
        {"first header's counts beyond the file", with_count(bytes, 0, 5, 0x7fffffff), false},
        {"transition to a type that is not there", with_byte(bytes, types_at - 1, 2), false},
        {"DST flag 2", with_byte(bytes, types_at + 4, 2), false},
        {"name index at the end of the names", with_byte(bytes, types_at + 5, 8), true},
        {"name index past the names", with_byte(bytes, types_at + 5, 9), false},
        {"no transitions: the first type, never the footer", tzif(no_transitions), true},
        {"type 0 is DST: the first standard type before the table", tzif(dst_first), true},
        {"nothing after the data", footer(""), false},
        {"one byte after the data", footer("\n"), false},
        {"empty footer: the last type", footer("\n\n"), true},
        {"no newline before the footer: none", footer("AAA-3\n"), true},
        {"the file's last byte is dropped, whatever it is", footer("\nAAA-3x"), true},
        {"no newline at the end cuts the rule", footer("\nAAA-3"), true},
        {"NUL ends the footer", footer("\nAAA-3\0BBB-4\n"s), true},
        {"a second line after the rule", footer("\nAAA-3\nBBB-4\n"), true},
        {"an unreadable footer: UTC past the table", footer("\nFoo/Bar\n"), true},
        {"a footer cut inside its time", footer("\nAAA-3BBB,M3.5.0,M10.5.0/3"), true},
        {"one transition, then the footer", [&] {
             Spec spec = good;
             spec.transitions = {{table_end, 0}};
             spec.after = "\nAAA-3BBB,M3.5.0/-1,M10.5.0/25\n";
             return tzif(spec);
         }(), true},
    };
}

}  // namespace

// Each file is TZDIR/XYZ7, so that a refused file reads as the rule XYZ7.
// The files are exactly their size, so a read past the end is caught in
// the sanitizer build.
TEST_F(ZoneTimeTest, MalformedAndOddFilesAsGlibcReadsThem) {
    const std::vector<int64_t> instants = built_zone_instants(3 * hour_seconds);
    int number = 0;
    for (const FileCase& c : file_cases()) {
        SCOPED_TRACE(c.what);
        const std::string tzdir = folder("file" + std::to_string(number++));
        write_file(tzdir + "/XYZ7", c.bytes);
        glibc_set_zone("XYZ7", tzdir.c_str());
        HostZone host;
        host.set_up("XYZ7", tzdir.c_str());
        EXPECT_EQ(host.zone.has_file, c.read);
        EXPECT_EQ(compare_at(c.what, host.zone, instants), 0);

        ZoneFile file{};
        EXPECT_EQ(zone_file_parse(c.bytes.data(), c.bytes.size(), &file), c.read);
    }
}

// A file without types is read, and glibc then reads memory it never
// wrote (and may crash on it); here it is UTC.
TEST_F(ZoneTimeTest, FileWithoutTypesIsUtc) {
    Spec spec;
    spec.names = "";
    spec.after = "\nAAA-3\n";
    const std::vector<unsigned char> bytes = tzif(spec);
    ZoneTime zone{};
    ASSERT_TRUE(zone_time_from_file(&zone, bytes.data(), bytes.size()));
    for (int64_t t : {int64_t{-1000000000}, int64_t{0}, utc_seconds(2027, 7, 1)}) {
        EXPECT_EQ(wall_seconds(zone_local(zone, t)), t);
    }
}

// glibc reloads posixrules in the middle of its first call for a footer
// without dates, and answers differently afterwards. With posixrules, the
// rule has no dates, and nearly every day past the table is daylight
// time; without, it has the US dates. The zone's leap second applies in
// neither.
TEST_F(ZoneTimeTest, FooterWithoutDatesAsAFirstCallSeesIt) {
    Spec spec = cet_like();
    spec.after = "\nAAA-3BBB\n";
    spec.leaps = {{utc_seconds(2026, 6, 30, 23, 59, 59) + 1, 1}};
    Spec posixrules;
    posixrules.transitions = {{utc_seconds(2020, 3, 8, 7), 1}, {utc_seconds(2020, 11, 1, 6), 0}};
    posixrules.types = {{-18000, 0, 0}, {-14400, 1, 4}};
    const std::vector<int64_t> instants = built_zone_instants(5 * zone_day_seconds);
    for (bool with_posixrules : {true, false}) {
        SCOPED_TRACE(with_posixrules ? "posixrules" : "no posixrules");
        const std::string tzdir = folder(with_posixrules ? "footer-rules" : "footer");
        write_file(tzdir + "/XYZ7", tzif(spec));
        if (with_posixrules) {
            write_file(tzdir + "/posixrules", tzif(posixrules));
        }
        HostZone host;
        host.set_up("XYZ7", tzdir.c_str());
        EXPECT_EQ(compare_first_calls("footer", host.zone, instants, "XYZ7", tzdir.c_str()), 0);
        int dst_days = 0;
        for (int64_t t : instants) {
            dst_days += t > table_end && zone_local(host.zone, t).dst ? 1 : 0;
        }
        if (with_posixrules) {
            EXPECT_GT(dst_days, 100);
        } else {
            EXPECT_LT(dst_days, 100);
        }
    }
}

// Every length a file can be cut to, against glibc's first calls: only
// cuts inside the footer are read, with what is left of the rule. (The
// footer has no Mm.w.d: one cut just after its 'M' leaves glibc reading
// outside its month table.)
TEST_F(ZoneTimeTest, EveryTruncationOfAFile) {
    Spec spec = cet_like();
    spec.after = "\nAAA-3BBB-4,J80/-1,300/25\n";
    spec.leaps = {{utc_seconds(2026, 6, 30, 23, 59, 59) + 1, 1}};
    spec.standard_flags = {0, 1};
    spec.ut_flags = {0, 1};
    const std::vector<unsigned char> whole = tzif(spec);
    const std::string tzdir = folder("cut");
    const std::vector<int64_t> instants = {utc_seconds(2026, 1, 1), utc_seconds(2027, 6, 1),
                                           utc_seconds(2028, 6, 1), utc_seconds(2029, 1, 1)};
    size_t read = 0;
    for (size_t size = 0; size <= whole.size(); ++size) {
        SCOPED_TRACE(testing::Message() << size << " of " << whole.size() << " bytes");
        const std::vector<unsigned char> cut(whole.begin(),
                                             whole.begin() + static_cast<long>(size));
        write_file(tzdir + "/XYZ7", cut);
        HostZone host;
        host.set_up("XYZ7", tzdir.c_str());
        EXPECT_EQ(compare_first_calls("cut", host.zone, instants, "XYZ7", tzdir.c_str()), 0);
        read += host.zone.has_file ? 1 : 0;
    }
    // From the two bytes after the data up to the whole footer.
    EXPECT_EQ(read, spec.after.size() - 1);
}

// A zone with a file whose bytes are a real zone's, cut at every length,
// never reads outside them (the sanitizer build checks).
TEST_F(ZoneTimeTest, RealFileCutAnywhereStaysInside) {
    const std::string path = std::string(zone_directory) + "/Europe/Paris";
    const std::vector<unsigned char> whole = read_whole(path);
    if (whole.empty()) {
        GTEST_SKIP() << path << " is missing";
    }
    const std::vector<int64_t> instants = {INT64_MIN, -1000000000, 0, utc_seconds(2027, 7, 1),
                                           INT64_MAX};
    int read = 0;
    for (size_t size = 0; size <= whole.size(); ++size) {
        const std::vector<unsigned char> cut(whole.begin(),
                                             whole.begin() + static_cast<long>(size));
        ZoneTime zone{};
        if (zone_time_from_file(&zone, cut.data(), cut.size())) {
            ++read;
            for (int64_t t : instants) {
                ZoneLocalTime local{};
                zone_local_time(zone, t, &local);
            }
        }
    }
    const size_t footer = std::strlen("\nCET-1CEST,M3.5.0,M10.5.0/3\n");
    EXPECT_EQ(read, static_cast<int>(footer) - 1);
}

// ---- Zones a footer rule alone got wrong -------------------------------------------

namespace {

struct RegressionCase {
    const char* zone;
    int64_t instant;
    const char* local;  // glibc's, and so the date line's
};

// Casablanca and El Aaiun leave summer time (+01) for Ramadan by
// transitions in the table; the footer says +01 all year. Nuuk and
// Scoresbysund change at hour -1, which newlib read as summer time from 1
// January to the last Sunday of March.
std::vector<RegressionCase> regression_cases() {
    using Moment = std::pair<int64_t, const char*>;  // UTC, local
    const Moment ramadan[] = {
        {utc_seconds(2027, 2, 7, 1, 59, 59), "2027-02-07 02:59:59 wday 0 yday 37 dst 0"},
        {utc_seconds(2027, 2, 7, 2), "2027-02-07 02:00:00 wday 0 yday 37 dst 1"},
        {utc_seconds(2027, 2, 20, 12), "2027-02-20 12:00:00 wday 6 yday 50 dst 1"},
        {utc_seconds(2027, 3, 14, 1, 59, 59), "2027-03-14 01:59:59 wday 0 yday 72 dst 1"},
        {utc_seconds(2027, 3, 14, 2), "2027-03-14 03:00:00 wday 0 yday 72 dst 0"},
        {utc_seconds(2028, 2, 1, 12), "2028-02-01 12:00:00 wday 2 yday 31 dst 1"},
    };
    const Moment hour_minus_one[] = {
        {utc_seconds(2027, 1, 15, 12), "2027-01-15 10:00:00 wday 5 yday 14 dst 0"},
        {utc_seconds(2027, 3, 28, 0, 59, 59), "2027-03-27 22:59:59 wday 6 yday 85 dst 0"},
        {utc_seconds(2027, 3, 28, 1), "2027-03-28 00:00:00 wday 0 yday 86 dst 1"},
        {utc_seconds(2027, 10, 31, 0, 59, 59), "2027-10-30 23:59:59 wday 6 yday 302 dst 1"},
        {utc_seconds(2027, 10, 31, 1), "2027-10-30 23:00:00 wday 6 yday 302 dst 0"},
    };
    // Past the table, which ends in 2038, the footer's hour -1 itself.
    const Moment footer_hour_minus_one[] = {
        {utc_seconds(2040, 1, 15, 12), "2040-01-15 10:00:00 wday 0 yday 14 dst 0"},
        {utc_seconds(2040, 3, 25, 0, 59, 59), "2040-03-24 22:59:59 wday 6 yday 83 dst 0"},
        {utc_seconds(2040, 3, 25, 1), "2040-03-25 00:00:00 wday 0 yday 84 dst 1"},
        {utc_seconds(2040, 10, 28, 0, 59, 59), "2040-10-27 23:59:59 wday 6 yday 300 dst 1"},
        {utc_seconds(2040, 10, 28, 1), "2040-10-27 23:00:00 wday 6 yday 300 dst 0"},
    };
    std::vector<RegressionCase> cases;
    for (const char* zone : {"Africa/Casablanca", "Africa/El_Aaiun"}) {
        for (const auto& [instant, local] : ramadan) {
            cases.push_back({zone, instant, local});
        }
    }
    for (const char* zone : {"America/Nuuk", "America/Godthab", "America/Scoresbysund"}) {
        for (const auto& [instant, local] : hour_minus_one) {
            cases.push_back({zone, instant, local});
        }
        for (const auto& [instant, local] : footer_hour_minus_one) {
            if (!narrow_time) {
                cases.push_back({zone, instant, local});
            }
        }
    }
    return cases;
}

}  // namespace

TEST_F(ZoneTimeTest, ZonesTheFooterRuleAloneGotWrong) {
    for (const RegressionCase& c : regression_cases()) {
        SCOPED_TRACE(testing::Message() << c.zone << " at " << c.instant);
        if (!fs::exists(std::string(zone_directory) + "/" + c.zone)) {
            std::printf("note: %s is missing, not compared\n", c.zone);
            continue;
        }
        glibc_set_zone(c.zone, nullptr);
        const std::string glibc = text(glibc_local(c.instant));
        HostZone host;
        host.set_up(c.zone, nullptr);
        EXPECT_EQ(text(zone_local(host.zone, c.instant)), glibc);
        // The moments were chosen with tzdata 2025b; a later one may move
        // Morocco's changes, which glibc then shows too.
        if (glibc != c.local) {
            std::printf("note: %s at %lld is %s here, not %s: other zone data\n", c.zone,
                        static_cast<long long>(c.instant), glibc.c_str(), c.local);
        }
    }
}
