/*
 * Checks the three steps from a TZ value to a plain POSIX rule: zone_file_path picks the file,
 * zone_rule_from_file takes the rule out of its footer, and zone_rule_unquote replaces names in
 * angle brackets within the same buffer. Tables and hand-built files cover each step alone, with
 * sentinel bytes after the buffer to catch writes past its capacity. The last test chains the
 * steps on the system's own zone files and compares glibc's local times for the zone with those
 * for the rule. That changes TZ for the whole process, so its fixture saves and restores it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux-eabi/zone_rule.h"

namespace {

// Bytes past the capacity a function is given; none of them may change.
constexpr char sentinel = '#';
constexpr size_t slack = 8;

// The bytes within the capacity start as the sentinel too, so a terminator that was not written is
// not there by luck. The slack also keeps the vector from being empty at capacity 0.
std::vector<char> sentinel_buffer(size_t capacity) {
    return std::vector<char>(capacity + slack, sentinel);
}

void expect_untouched_past(const std::vector<char>& buffer, size_t capacity) {
    for (size_t i = capacity; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], sentinel) << "byte " << i << " past the capacity " << capacity;
    }
}

}  // namespace

// ---- Which zone file ----------------------------------------------------------------

struct PathCase {
    const char* tz;  // null: TZ unset
    size_t capacity;
    const char* path;  // null: refused
};
// The directory with its final slash is 20 characters, so "UTC" and the NUL bring it to 24:
// capacity 24 just fits and 23 is refused. In the same way /etc/localtime needs 14 + 1 = 15.
constexpr PathCase path_cases[] = {
    {nullptr, 64, "/etc/localtime"},
    {"", 64, nullptr},  // UTC, no file
    {":", 64, nullptr},
    {"Europe/Paris", 64, "/usr/share/zoneinfo/Europe/Paris"},
    {":Europe/Paris", 64, "/usr/share/zoneinfo/Europe/Paris"},
    {"::Europe/Paris", 64, "/usr/share/zoneinfo/:Europe/Paris"},  // one colon only
    {"/etc/zones/Home", 64, "/etc/zones/Home"},
    {":/usr/share/zoneinfo/Asia/Kolkata", 64, "/usr/share/zoneinfo/Asia/Kolkata"},
    // A rule is tried as a file first; the caller finds none there.
    {"CET-1CEST,M3.5.0,M10.5.0/3", 64, "/usr/share/zoneinfo/CET-1CEST,M3.5.0,M10.5.0/3"},
    // Capacity counts the terminating NUL.
    {nullptr, 15, "/etc/localtime"},
    {nullptr, 14, nullptr},
    {"UTC", 24, "/usr/share/zoneinfo/UTC"},
    {"UTC", 23, nullptr},
    {"UTC", 10, nullptr},  // smaller than the directory alone
    {"/a", 3, "/a"},
    {"/a", 2, nullptr},
    {"/a", 0, nullptr},
};

TEST(ZoneFilePath, AsGlibcChoosesItWithinCapacity) {
    for (const PathCase& c : path_cases) {
        SCOPED_TRACE(testing::Message() << "TZ=" << (c.tz ? c.tz : "(unset)") << " capacity "
                                        << c.capacity);
        std::vector<char> path = sentinel_buffer(c.capacity);
        const bool found = zone_file_path(c.tz, path.data(), c.capacity);
        EXPECT_EQ(found, c.path != nullptr);
        // A refusal must leave an empty string, not part of a path. At capacity 0 there is no room
        // even for the NUL, so only the sentinels are checked.
        if (c.capacity > 0) {
            EXPECT_STREQ(path.data(), c.path ? c.path : "");
        }
        expect_untouched_past(path, c.capacity);
    }
}

// ---- Rule from a zone file ------------------------------------------------------------

namespace {

// The six header counts, in file order.
struct Counts {
    // The initialisers below are positional and rely on this order.
    uint32_t ut_indicators, std_indicators, leap_seconds, transitions, types, abbreviation_bytes;
};

// Size of the data after a header. time_size is 4 in the first block and 8 in the second; it
// counts once for each transition, beside a one-byte type index, and once for each leap second,
// beside a 4-byte correction.
size_t block_size(const Counts& c, size_t time_size) {
    return size_t{c.transitions} * (time_size + 1) + size_t{c.types} * 6 + c.abbreviation_bytes +
           size_t{c.leap_seconds} * (time_size + 4) + c.std_indicators + c.ut_indicators;
}

void put_big_endian32(std::vector<unsigned char>& bytes, uint32_t value) {
    // Shifting by 24, 16, 8 and 0 puts the highest byte first whatever the host's byte order: 13
    // is written as 0, 0, 0, 13.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
}

// With a four-byte magic the header takes 4 + 1 + 15 + 6 * 4 = 44 bytes; the 15 zeros are the
// format's reserved bytes.
void put_header(std::vector<unsigned char>& bytes, std::string_view magic, char version,
                const Counts& c) {
    bytes.insert(bytes.end(), magic.begin(), magic.end());
    bytes.push_back(static_cast<unsigned char>(version));
    bytes.insert(bytes.end(), 15, 0);
    for (uint32_t count : {c.ut_indicators, c.std_indicators, c.leap_seconds, c.transitions,
                           c.types, c.abbreviation_bytes}) {
        put_big_endian32(bytes, count);
    }
}

// Binary block content full of the bytes a string search trips over:
// NULs, newlines (also as the last byte, right before the footer) and the
// magic itself.
void put_block(std::vector<unsigned char>& bytes, size_t size) {
    static constexpr unsigned char pattern[] = {0, '\n', 0xff, 'T', 'Z', 'i', 'f', '2', '\n', 0};
    for (size_t i = 0; i < size; ++i) {
        bytes.push_back(i + 1 == size ? '\n' : pattern[i % sizeof pattern]);
    }
}

// As a first block, slim_first takes 6 + 4 = 10 bytes. As a second block, typical_second takes 5 *
// 9 + 3 * 6 + 12 + 2 * 12 + 3 + 3 = 105.
constexpr Counts slim_first = {0, 0, 0, 0, 1, 4};
constexpr Counts typical_second = {3, 3, 2, 5, 3, 12};

// The defaults describe a well-formed file, so a case names only the field it changes.
struct Layout {
    std::string_view magic = "TZif";
    char version = '2';
    Counts first = slim_first;
    Counts second = typical_second;
    std::string_view second_magic = "TZif";
    char second_version = 0;  // 0: the same as the first
    // Counts the headers claim, when they disagree with the blocks' sizes.
    std::optional<Counts> first_claimed = std::nullopt;
    std::optional<Counts> second_claimed = std::nullopt;
};

// Headers carry the claimed counts while the blocks keep their real sizes, so a header can
// disagree with the bytes after it. The tail is added as it stands: a good one brings the newline
// before the rule and the one after it.
std::vector<unsigned char> zone_file(const Layout& layout, std::string_view tail) {
    std::vector<unsigned char> bytes;
    put_header(bytes, layout.magic, layout.version, layout.first_claimed.value_or(layout.first));
    put_block(bytes, block_size(layout.first, 4));
    put_header(bytes, layout.second_magic,
               layout.second_version ? layout.second_version : layout.version,
               layout.second_claimed.value_or(layout.second));
    put_block(bytes, block_size(layout.second, 8));
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// The vector is taken by value, so the caller's file stays whole for the next case.
std::vector<unsigned char> cut(std::vector<unsigned char> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

struct FileCase {
    const char* what;
    std::vector<unsigned char> bytes;
    size_t capacity;
    const char* rule;  // null: refused
};

std::vector<FileCase> file_cases() {
    using namespace std::string_literals;
    const std::vector<unsigned char> good = zone_file({}, "\nEST5EDT,M3.2.0,M11.1.0\n");
    // The second header follows the first header and its block; the cut inside the second block is
    // measured from here.
    const size_t second_header = zone_header_size + block_size(slim_first, 4);
    constexpr uint32_t max = 0xffffffff;
    // In 32-bit arithmetic the first block's size would come to 2^32 - 22, and adding the 44-byte
    // header would wrap to 22, a position inside the file. The sizes must be checked without such
    // a wrap.
    constexpr Counts all_max = {max, max, max, max, max, max};
    // The capacity includes the NUL, so "UTC0" fits in 5 bytes and not in 4. The case with a NUL
    // in the footer needs the s suffix: from a plain literal the string_view would end at that NUL
    // and the bytes after it would be lost.
    return {
        {"version 2", good, 64, "EST5EDT,M3.2.0,M11.1.0"},
        {"version 3", zone_file({.version = '3'}, "\n<-04>4<-03>,M9.1.6/24,M4.1.6/24\n"), 64,
         "<-04>4<-03>,M9.1.6/24,M4.1.6/24"},
        {"version 4", zone_file({.version = '4'}, "\nUTC0\n"), 64, "UTC0"},
        {"both blocks empty", zone_file({.first = {}, .second = {}}, "\nUTC0\n"), 64, "UTC0"},
        {"fat first block",
         zone_file({.first = typical_second, .second = typical_second}, "\nIST-5:30\n"), 64,
         "IST-5:30"},
        {"rule fills the capacity", zone_file({}, "\nUTC0\n"), 5, "UTC0"},

        {"version 1", zone_file({.version = '\0'}, "\nUTC0\n"), 64, nullptr},
        {"version byte '1'", zone_file({.version = '1'}, "\nUTC0\n"), 64, nullptr},
        {"wrong magic", zone_file({.magic = "TZiF"}, "\nUTC0\n"), 64, nullptr},
        {"second header's magic wrong", zone_file({.second_magic = "TZiF"}, "\nUTC0\n"), 64,
         nullptr},
        {"second header's version differs", zone_file({.second_version = '3'}, "\nUTC0\n"), 64,
         nullptr},
        {"rule one byte over the capacity", zone_file({}, "\nUTC0\n"), 4, nullptr},
        {"capacity one", zone_file({}, "\nUTC0\n"), 1, nullptr},
        {"capacity zero", zone_file({}, "\nUTC0\n"), 0, nullptr},

        {"empty file", {}, 64, nullptr},
        {"shorter than a header", cut(good, zone_header_size - 1), 64, nullptr},
        {"cut inside the second block", cut(good, second_header + zone_header_size + 10), 64,
         nullptr},
        {"no footer: ends with the binary block's newline", zone_file({}, ""), 64, nullptr},
        {"one newline only", zone_file({}, "\n"), 64, nullptr},
        {"first counts beyond the file", zone_file({.first_claimed = all_max}, "\nUTC0\n"), 64,
         nullptr},
        {"second counts beyond the file", zone_file({.second_claimed = all_max}, "\nUTC0\n"), 64,
         nullptr},
        // The footer's opening newline would pass for the extra abbreviation byte.
        {"second block one byte longer than the file has",
         zone_file({.second_claimed = Counts{3, 3, 2, 5, 3, 13}}, "\nUTC0\n"), 64, nullptr},

        {"no final newline", zone_file({}, "\nCET-1CEST"), 64, nullptr},
        {"empty footer", zone_file({}, "\n\n"), 64, nullptr},
        {"footer not where the blocks end", zone_file({}, "X\nUTC0\n"), 64, nullptr},
        {"a line after the footer", zone_file({}, "\nCET-1\nX\n"), 64, nullptr},
        {"an empty line after the footer", zone_file({}, "\nCET-1\n\n"), 64, nullptr},
        {"NUL in the footer", zone_file({}, "\nCET\0-1\n"s), 64, nullptr},
        {"tab in the footer", zone_file({}, "\nCET\t-1\n"), 64, nullptr},
        {"carriage return ending the footer", zone_file({}, "\nCET-1\r\n"), 64, nullptr},
        {"space in the footer", zone_file({}, "\nCET -1\n"), 64, nullptr},
        {"DEL in the footer", zone_file({}, "\nCET\x7f-1\n"), 64, nullptr},
        {"non-ASCII in the footer", zone_file({}, "\nCET\xc3\xa9-1\n"), 64, nullptr},
    };
}

}  // namespace

TEST(ZoneRuleFromFile, FooterOfVersion2OrLaterFileOnlyWhenWellFormed) {
    for (const FileCase& c : file_cases()) {
        SCOPED_TRACE(c.what);
        std::vector<char> rule = sentinel_buffer(c.capacity);
        const bool found = zone_rule_from_file(c.bytes.data(), c.bytes.size(), rule.data(),
                                               c.capacity);
        EXPECT_EQ(found, c.rule != nullptr);
        if (c.capacity > 0) {
            EXPECT_STREQ(rule.data(), c.rule ? c.rule : "");
        }
        expect_untouched_past(rule, c.capacity);
    }
}

TEST(ZoneRuleFromFile, NoDataIsRefused) {
    // The buffer starts non-empty, so the empty string found afterwards was written by the
    // refusing call.
    char rule[8] = "x";
    EXPECT_FALSE(zone_rule_from_file(nullptr, 0, rule, sizeof rule));
    EXPECT_STREQ(rule, "");
}

// ---- Plain names ---------------------------------------------------------------------

namespace {

// '@' in an expected rule stands for the placeholder name.
std::string with_placeholder(const char* expected) {
    // The cases thus hold whatever the placeholder's spelling: "@3@" expects the name on both
    // sides of the 3.
    std::string rule;
    for (const char* p = expected; *p != '\0'; ++p) {
        if (*p == '@') {
            rule += zone_placeholder_name;
        } else {
            rule += *p;
        }
    }
    return rule;
}

struct UnquoteCase {
    const char* rule;
    size_t capacity;       // 0: just the rule and its NUL
    const char* unquoted;  // null: refused
};
// Replacement happens in place, so a result must not outgrow its rule. The shortest quoted name,
// "<x>", has three characters, which is the room a placeholder gets. "<+05>-5" has seven
// characters, so capacity 7 leaves out its NUL and the rule is refused.
constexpr UnquoteCase unquote_cases[] = {
    {"CET-1CEST,M3.5.0,M10.5.0/3", 0, "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"UTC0", 0, "UTC0"},
    {"", 0, ""},
    {"<+05>-5", 0, "@-5"},
    {"<-03>3<-02>,M3.5.0/-2,M10.5.0/-1", 0, "@3@,M3.5.0/-2,M10.5.0/-1"},
    {"<+0530>-5:30", 0, "@-5:30"},
    {"<+1245>-12:45<+1345>,M9.5.0/2:45,M4.1.0/3:45", 0, "@-12:45@,M9.5.0/2:45,M4.1.0/3:45"},
    {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", 0, "@-10:30@-11,M10.1.0,M4.1.0"},
    {"EST5<-04>,M3.2.0,M11.1.0", 0, "EST5@,M3.2.0,M11.1.0"},
    {"<Abc>1", 0, "@1"},
    {"<x>1", 0, "@1"},  // the shortest name: the same length as the placeholder
    {"<+05>-5", 64, "@-5"},

    {"<+05-5", 0, nullptr},
    {"<+05", 0, nullptr},
    {"<", 0, nullptr},
    {"<>0", 0, nullptr},
    {"<+0 5>-5", 0, nullptr},
    {"<<+05>>-5", 0, nullptr},
    {"EST5<-04,M3.2.0,M11.1.0", 0, nullptr},
    {"<+05>-5", 7, nullptr},  // no NUL within the capacity
    {"UTC0", 4, nullptr},
};

}  // namespace

// The placeholder stands in rules without its brackets, where POSIX wants a name of at least three
// letters. A digit or sign in it would be read as the start of the offset.
TEST(ZoneRuleUnquote, PlaceholderIsAPosixName) {
    const size_t length = std::strlen(zone_placeholder_name);
    EXPECT_GE(length, 3u);
    for (size_t i = 0; i < length; ++i) {
        const char c = zone_placeholder_name[i];
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << "character " << i;
    }
}

TEST(ZoneRuleUnquote, QuotedNamesBecomePlainAndTheRestStays) {
    for (const UnquoteCase& c : unquote_cases) {
        SCOPED_TRACE(testing::Message() << c.rule << " capacity " << c.capacity);
        // An exact fit leaves no spare byte, so a rule that grew even for a moment would overwrite
        // a sentinel.
        const size_t capacity = c.capacity ? c.capacity : std::strlen(c.rule) + 1;
        std::vector<char> rule = sentinel_buffer(capacity);
        // When the capacity is short the NUL is not copied: "UTC0" at capacity 4 fills the buffer
        // with four characters and no terminator.
        std::memcpy(rule.data(), c.rule, std::min(capacity, std::strlen(c.rule) + 1));
        const bool done = zone_rule_unquote(rule.data(), capacity);
        EXPECT_EQ(done, c.unquoted != nullptr);
        // A refused rule must stay as it was, so the input itself is expected back.
        const std::string expected = c.unquoted ? with_placeholder(c.unquoted) : c.rule;
        // The length is bounded because a refused buffer may have no NUL within its capacity.
        EXPECT_EQ(std::string(rule.data(), strnlen(rule.data(), capacity)), expected);
        expect_untouched_past(rule, capacity);
    }
}

// ---- Against the system's zones ----------------------------------------------------------

namespace {

// glibc's local time for the value of TZ at each instant, as text that holds
// every broken-down field the program can see.
std::vector<std::string> glibc_local_times(const char* tz, const std::vector<time_t>& instants) {
    // TZ belongs to the whole process and is left at this value on return; the SystemZones fixture
    // puts the old one back.
    setenv("TZ", tz, 1);
    // localtime_r need not look at TZ itself, so the new value has to be loaded before the loop.
    tzset();
    std::vector<std::string> times;
    for (time_t t : instants) {
        tm local{};
        char text[80];
        if (localtime_r(&t, &local) == nullptr) {
            std::snprintf(text, sizeof text, "localtime failed");
        } else {
            // The zone's abbreviation is not part of the text, because unquoting replaces names
            // and would make equal times differ. The daylight-saving flag is reduced to 0 or 1, as
            // a positive tm_isdst may have any value.
            std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d wday %d yday %d dst %d",
                          local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, local.tm_sec, local.tm_wday, local.tm_yday,
                          local.tm_isdst > 0);
        }
        times.push_back(text);
    }
    return times;
}

// Now, and every quarter hour of the current year, which holds the fixed
// January and July instants and every daylight-saving change of the year.
std::vector<time_t> instants_to_compare() {
    // The year's bounds are taken in UTC with gmtime_r and timegm, so the list does not depend on
    // TZ. The zeroed tm_mon already means January, but tm_mday counts from 1 and must be set. A
    // year of 365 days gives 35040 quarter hours, after now as the first entry.
    const time_t now = std::time(nullptr);
    tm utc{};
    gmtime_r(&now, &utc);
    tm start{};
    start.tm_year = utc.tm_year;
    start.tm_mday = 1;
    tm end = start;
    end.tm_year += 1;
    std::vector<time_t> instants = {now};
    for (time_t t = timegm(&start); t < timegm(&end); t += 15 * 60) {
        instants.push_back(t);
    }
    return instants;
}

std::optional<std::vector<unsigned char>> read_file(const char* path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives nullopt, which the caller can tell from an empty file.
    if (!file) {
        return std::nullopt;
    }
    // istreambuf_iterator hands over raw bytes; istream_iterator would skip whitespace and lose
    // the newlines around the footer.
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {});
}

class SystemZones : public testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        if (tz != nullptr) {
            // The text is copied because a later setenv may invalidate the pointer getenv
            // returned.
            saved_tz_ = tz;
        }
    }
    void TearDown() override {
        // An unset TZ and an empty one mean different things, the local zone file and UTC, so the
        // two are restored differently.
        if (saved_tz_) {
            setenv("TZ", saved_tz_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // Without this the C library would keep the last zone the test loaded.
        tzset();
    }

private:
    std::optional<std::string> saved_tz_;
};

// Whole-hour, half-hour and 45-minute offsets; northern and southern DST,
// a half-hour DST step (Lord Howe), DST changes at 24:00 and at negative
// hours, negative DST (Dublin) and quoted names. Africa/Casablanca is not
// here: its file schedules Ramadan changes for decades past its last
// transition, so its footer does not give the present local time.
constexpr const char* system_zones[] = {
    "Europe/Paris",     "America/New_York",   "America/St_Johns", "Asia/Kolkata",
    "Asia/Kathmandu",   "Australia/Adelaide", "Australia/Lord_Howe", "America/Sao_Paulo",
    "Asia/Dubai",       "Pacific/Chatham",    "America/Santiago", "America/Nuuk",
    "Europe/Dublin",    "Pacific/Auckland",   "America/Los_Angeles", "UTC",
};

}  // namespace

TEST_F(SystemZones, UnquotedFooterRuleGivesTheZonesLocalTime) {
    const std::vector<time_t> instants = instants_to_compare();
    int compared = 0;
    for (const char* zone : system_zones) {
        SCOPED_TRACE(zone);
        char path[256];
        ASSERT_TRUE(zone_file_path(zone, path, sizeof path));
        const std::optional<std::vector<unsigned char>> data = read_file(path);
        // A missing file is noted and passed over, so a system with only some of the zones still
        // checks those it has.
        if (!data) {
            std::printf("note: %s is missing, not compared\n", path);
            continue;
        }
        char rule[128];
        // These steps must succeed in this order: unquoting rewrites the very buffer the footer's
        // rule was read into.
        ASSERT_TRUE(zone_rule_from_file(data->data(), data->size(), rule, sizeof rule));
        ASSERT_TRUE(zone_rule_unquote(rule, sizeof rule)) << rule;
        EXPECT_EQ(std::strchr(rule, '<'), nullptr) << rule;
        // glibc loads the zone's file for the first value of TZ and parses the second as a rule,
        // so both lists answer the same instants, index by index, from different sources.
        const std::vector<std::string> by_zone = glibc_local_times(zone, instants);
        const std::vector<std::string> by_rule = glibc_local_times(rule, instants);
        for (size_t i = 0; i < instants.size(); ++i) {
            if (by_zone[i] != by_rule[i]) {
                ADD_FAILURE() << "rule " << rule << " at " << instants[i] << ": zone gives "
                              << by_zone[i] << ", rule gives " << by_rule[i];
                // One difference for each zone is enough; a wrong offset would otherwise report
                // every quarter hour of the year.
                break;
            }
        }
        ++compared;
    }
    // With nothing compared the test is marked as skipped, since passing would suggest that rules
    // had been checked.
    if (compared == 0) {
        GTEST_SKIP() << "no zone files under /usr/share/zoneinfo";
    }
}
