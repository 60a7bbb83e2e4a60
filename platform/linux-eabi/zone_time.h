// Local time on newlib as a glibc program sees it. newlib reads only a
// POSIX rule from TZ, and reads some of them wrong, so the layer computes
// local time itself, as a reader of zone files (RFC 8536) does: the zone
// file glibc would read, its transitions, local time types and leap
// seconds, then the POSIX rule in its footer; or TZ's own rule when no
// zone file of that name can be used.
//
// Pure: no allocation, exceptions or I/O. The caller reads the files into
// its own buffers; the zone keeps pointers into them and decodes
// transitions on demand. Every read is bounded by the sizes the caller
// gives, and every time is 64-bit, so a 32-bit target gives the answers
// the host gives.
//
// The aim is the date line a glibc build prints (glibc 2.36, as Debian 12
// has it), so where glibc and RFC 8536 differ this follows glibc and says
// so. glibc also keeps state between calls in a few odd cases; the program
// asks for local time once, so this gives the answer of a process's first
// call.

// An include guard rather than #pragma once: the header is also compiled
// on its own, where GCC warns about #pragma once in a main file.
#ifndef TARVIK_PLATFORM_LINUX_EABI_ZONE_TIME_H
#define TARVIK_PLATFORM_LINUX_EABI_ZONE_TIME_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- Calendar ---------------------------------------------------------------------

constexpr int64_t zone_day_seconds = 86400;

// Days before each month, and in the year, for common and leap years.
constexpr uint16_t zone_days_before_month[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

constexpr bool zone_is_leap_year(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

constexpr int64_t zone_floor_div(int64_t a, int64_t b) {
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

// The fields of struct tm that the program can see.
struct ZoneLocalTime {
    int32_t year;  // since 1900
    int32_t month;  // 0 to 11
    int32_t day;  // 1 to 31
    int32_t hour;
    int32_t minute;
    int32_t second;  // 60 during a leap second
    int32_t weekday;  // 0 is Sunday
    int32_t year_day;  // 0 to 365
    bool dst;
};

// The calendar fields of `seconds` + `offset`. False when the year does not
// fit tm_year, as glibc's localtime fails then. |offset| stays far below
// 2^62, so nothing here overflows for any 64-bit time.
inline bool zone_civil(int64_t seconds, int64_t offset, ZoneLocalTime* local) {
    int64_t days = seconds / zone_day_seconds;
    int64_t rest = seconds % zone_day_seconds + offset;
    days += zone_floor_div(rest, zone_day_seconds);
    rest -= zone_floor_div(rest, zone_day_seconds) * zone_day_seconds;
    // Days since 1 March of year 0 in 400-year eras of 146097 days.
    const int64_t shifted = days + 719468;
    const int64_t era = zone_floor_div(shifted, 146097);
    const int64_t era_day = shifted - era * 146097;
    const int64_t era_year = (era_day - era_day / 1460 + era_day / 36524 - era_day / 146096) / 365;
    const int64_t march_day = era_day - (365 * era_year + era_year / 4 - era_year / 100);
    const int64_t march_month = (5 * march_day + 2) / 153;
    const int64_t month = march_month < 10 ? march_month + 2 : march_month - 10;
    const int64_t year = era_year + era * 400 + (month < 2 ? 1 : 0);
    if (year - 1900 < INT32_MIN || year - 1900 > INT32_MAX) {
        return false;
    }
    local->year = static_cast<int32_t>(year - 1900);
    local->month = static_cast<int32_t>(month);
    local->day = static_cast<int32_t>(march_day - (153 * march_month + 2) / 5 + 1);
    local->year_day = zone_days_before_month[zone_is_leap_year(year)][month] + local->day - 1;
    local->hour = static_cast<int32_t>(rest / 3600);
    local->minute = static_cast<int32_t>(rest / 60 % 60);
    local->second = static_cast<int32_t>(rest % 60);
    // 1 January 1970 was a Thursday.
    local->weekday = static_cast<int32_t>(days - zone_floor_div(days + 4, 7) * 7 + 4);
    local->dst = false;
    return true;
}

// The UTC year of `seconds`, which picks the year of a rule's changes.
inline bool zone_utc_year(int64_t seconds, int64_t* year) {
    ZoneLocalTime utc{};
    if (!zone_civil(seconds, 0, &utc)) {
        return false;
    }
    *year = int64_t{utc.year} + 1900;
    return true;
}

// ---- POSIX rules ------------------------------------------------------------------

// How a change names its day: "n" counts from 0 and includes 29 February,
// "Jn" counts from 1 and never does, "Mm.w.d" is the w-th weekday d of
// month m (w = 5: the last).
enum ZoneDayForm : uint8_t {
    zone_day_of_year,
    zone_julian_day,
    zone_month_week_day,
};

// One change of a rule, held as glibc holds it: the unsigned 16-bit
// fields its parser fills, in the order it fills them, so that a change it
// gives up on part way keeps what was read. All zero (day 0 of the year at
// 00:00) is a change glibc never read.
struct ZoneChange {
    uint8_t form;
    uint16_t month, week, day;
    int32_t seconds;  // local time of day; glibc takes any hour from -65535 to 65535
};

struct ZoneRule {
    int64_t standard_offset;  // seconds east of UTC
    int64_t dst_offset;
    ZoneChange start;  // to daylight time, in standard time
    ZoneChange end;  // back, in daylight time
    // Daylight time was named without dates. glibc then takes the dates
    // from the posixrules file if it can; start and end hold its fallback.
    bool default_dates;
};

// The text of a rule, up to its length or a NUL, whichever comes first:
// TZ ends at its NUL, a footer where the file says.
struct ZoneText {
    const char* at;
    const char* end;
};

inline ZoneText zone_text(const char* text, size_t length) {
    const void* nul = memchr(text, '\0', length);
    return {text, nul != nullptr ? static_cast<const char*>(nul) : text + length};
}

inline char zone_peek(const ZoneText& text, size_t ahead = 0) {
    return ahead < static_cast<size_t>(text.end - text.at) ? text.at[ahead] : '\0';
}

constexpr bool zone_is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool zone_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
constexpr bool zone_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Decimal digits, saturating: glibc's strtoul, which only sees digits here.
inline uint64_t zone_scan_digits(ZoneText* text) {
    uint64_t value = 0;
    for (; zone_is_digit(zone_peek(*text)); ++text->at) {
        const uint64_t digit = static_cast<uint64_t>(zone_peek(*text) - '0');
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    return value;
}

// One number as glibc's sscanf reads "%hu": leading white space and a sign
// are taken, a minus negates, and the value wraps to 16 bits ("65537" is
// 1, "-5" is 65531). A value past 64 bits saturates first, as the 64-bit
// strtoul behind it does. False, consuming nothing, without a digit.
inline bool zone_scan_short(ZoneText* text, uint16_t* value) {
    ZoneText at = *text;
    while (zone_is_space(zone_peek(at))) {
        ++at.at;
    }
    const bool negative = zone_peek(at) == '-';
    if (negative || zone_peek(at) == '+') {
        ++at.at;
    }
    if (!zone_is_digit(zone_peek(at))) {
        return false;
    }
    uint64_t number = zone_scan_digits(&at);
    if (negative && number != UINT64_MAX) {
        number = 0 - number;
    }
    *value = static_cast<uint16_t>(number);
    *text = at;
    return true;
}

// "hh[:mm[:ss]]" as glibc's sscanf "%hu%n:%hu%n:%hu%n": the text advances
// past the last number read; fields not read keep their values.
inline void zone_scan_clock(ZoneText* text, uint16_t* hours, uint16_t* minutes, uint16_t* seconds) {
    uint16_t* const fields[] = {hours, minutes, seconds};
    ZoneText at = *text;
    for (uint16_t* field : fields) {
        if (field != hours) {
            if (zone_peek(at) != ':') {
                return;
            }
            ++at.at;
        }
        if (!zone_scan_short(&at, field)) {
            return;
        }
        *text = at;
    }
}

// A zone name: three or more letters, or three or more letters, digits,
// '+' and '-' in angle brackets.
inline bool zone_parse_name(ZoneText* text) {
    ZoneText at = *text;
    while (zone_is_letter(zone_peek(at))) {
        ++at.at;
    }
    if (at.at - text->at >= 3) {
        *text = at;
        return true;
    }
    at = *text;
    if (zone_peek(at) != '<') {
        return false;
    }
    ++at.at;
    const char* const name = at.at;
    for (char c = zone_peek(at); zone_is_letter(c) || zone_is_digit(c) || c == '+' || c == '-';
         c = zone_peek(at)) {
        ++at.at;
    }
    if (zone_peek(at) != '>' || at.at - name < 3) {
        return false;
    }
    ++at.at;
    *text = at;
    return true;
}

// An offset "[+|-]hh[:mm[:ss]]", west positive as POSIX writes it,
// returned east positive. glibc caps hours at 24 and minutes and seconds
// at 59. The standard offset must start with a sign or digit; a missing
// daylight offset is the standard one plus an hour.
inline bool zone_parse_offset(ZoneText* text, bool standard, int64_t* offset) {
    const char first = zone_peek(*text);
    if (standard && first != '+' && first != '-' && !zone_is_digit(first)) {
        return false;
    }
    const int64_t sign = first == '-' ? 1 : -1;
    if (first == '+' || first == '-') {
        ++text->at;
    }
    uint16_t hours = 0, minutes = 0, seconds = 0;
    const char* const before = text->at;
    zone_scan_clock(text, &hours, &minutes, &seconds);
    if (text->at == before) {
        if (standard) {
            *offset = 0;
            return false;
        }
        *offset += 3600;  // holds the standard offset
        return true;
    }
    const int64_t capped_hours = hours < 24 ? hours : 24;
    const int64_t capped_minutes = minutes < 59 ? minutes : 59;
    const int64_t capped_seconds = seconds < 59 ? seconds : 59;
    *offset = sign * (capped_hours * 3600 + capped_minutes * 60 + capped_seconds);
    return true;
}

// One change, ",date[/time]", as glibc reads it. On false the change keeps
// what was read before the fault, with no time of day (00:00), and glibc
// reads no further change. A rule that ends before its dates gets the US
// ones, 2nd Sunday of March and 1st of November at 02:00.
inline bool zone_parse_change(ZoneText* text, bool start, ZoneChange* change) {
    ZoneText at = *text;
    if (zone_peek(at) == ',') {
        ++at.at;
    }
    const char c = zone_peek(at);
    if (c == 'J' || zone_is_digit(c)) {
        change->form = c == 'J' ? zone_julian_day : zone_day_of_year;
        if (c == 'J') {
            ++at.at;
            if (!zone_is_digit(zone_peek(at))) {
                return false;
            }
        }
        const uint64_t day = zone_scan_digits(&at);
        if (day > 365 || (change->form == zone_julian_day && day == 0)) {
            return false;
        }
        change->day = static_cast<uint16_t>(day);
    } else if (c == 'M') {
        change->form = zone_month_week_day;
        ++at.at;
        uint16_t* const fields[] = {&change->month, &change->week, &change->day};
        for (uint16_t* field : fields) {
            if (field != &change->month) {
                if (zone_peek(at) != '.') {
                    return false;
                }
                ++at.at;
            }
            if (!zone_scan_short(&at, field)) {
                return false;
            }
        }
        if (change->month < 1 || change->month > 12 || change->week < 1 || change->week > 5 ||
            change->day > 6) {
            return false;
        }
    } else if (c == '\0') {
        *change = start ? ZoneChange{zone_month_week_day, 3, 2, 0, 0}
                        : ZoneChange{zone_month_week_day, 11, 1, 0, 0};
    } else {
        return false;
    }
    const char after = zone_peek(at);
    if (after != '\0' && after != '/' && after != ',') {
        return false;
    }
    int32_t time = 2 * 3600;
    if (after == '/') {
        ++at.at;
        if (zone_peek(at) == '\0') {
            return false;
        }
        // Only a leading minus makes the time negative; "%hu" takes any
        // further sign itself, so "--5" is hour -65531. A time that does
        // not scan is 02:00. POSIX allows hours from -167 to 167; glibc
        // caps neither them nor the minutes, and neither does this.
        const bool negative = zone_peek(at) == '-';
        if (negative) {
            ++at.at;
        }
        uint16_t hours = 2, minutes = 0, seconds = 0;
        zone_scan_clock(&at, &hours, &minutes, &seconds);
        time = int32_t{hours} * 3600 + int32_t{minutes} * 60 + int32_t{seconds};
        time = negative ? -time : time;
    }
    change->seconds = time;
    *text = at;
    return true;
}

// A POSIX rule, "std offset [dst [offset] [,start[/time],end[/time]]]",
// as glibc's tzset reads it. Nothing is refused outright: a rule glibc
// cannot read is UTC, and one it reads part of keeps that part. Text after
// the last change is ignored, as glibc ignores it.
inline void zone_rule_parse(const char* text, size_t length, ZoneRule* rule) {
    *rule = {};
    ZoneText at = zone_text(text, length);
    if (!zone_parse_name(&at) || !zone_parse_offset(&at, true, &rule->standard_offset)) {
        return;
    }
    if (zone_peek(at) == '\0') {
        rule->dst_offset = rule->standard_offset;  // standard time only
        return;
    }
    // glibc 2.36 reads the dates even when no daylight name follows; its
    // offset then stays 0 ("EST5,M3.2.0,M11.1.0" is UTC in summer, and
    // "EST5x" reads no dates, so daylight time at offset 0 most of the
    // year).
    if (zone_parse_name(&at)) {
        rule->dst_offset = rule->standard_offset;
        zone_parse_offset(&at, false, &rule->dst_offset);
        rule->default_dates =
            zone_peek(at) == '\0' || (zone_peek(at) == ',' && zone_peek(at, 1) == '\0');
    }
    if (zone_parse_change(&at, true, &rule->start)) {
        zone_parse_change(&at, false, &rule->end);
    }
}

// When a change falls in `year`, as UTC seconds; `offset` is the local
// time it is given in. glibc counts from 1 January 1970 for any year
// before 1971, and finds the weekday by Zeller's congruence.
inline int64_t zone_change_time(const ZoneChange& change, int64_t year, int64_t offset) {
    int64_t days = 0;
    if (year > 1970) {
        days = (year - 1970) * 365 + ((year - 1) / 4 - 1970 / 4) - ((year - 1) / 100 - 1970 / 100) +
               ((year - 1) / 400 - 1970 / 400);
    }
    const bool leap = zone_is_leap_year(year);
    switch (change.form) {
    case zone_julian_day:
        days += int64_t{change.day} - 1 + (change.day >= 60 && leap ? 1 : 0);
        break;
    case zone_day_of_year:
        days += change.day;
        break;
    default: {
        // A month outside 1 to 12 is only left by a change glibc gave up
        // on; glibc then reads outside its month table, which no answer
        // can match, so the change is the start of the year here.
        if (change.month < 1 || change.month > 12) {
            break;
        }
        const uint16_t* const before = zone_days_before_month[leap];
        days += before[change.month - 1];
        const int64_t shifted_month = (change.month + 9) % 12 + 1;
        const int64_t zeller_year = change.month <= 2 ? year - 1 : year;
        const int64_t century = zeller_year / 100;
        const int64_t century_year = zeller_year % 100;
        int64_t first_weekday = ((26 * shifted_month - 2) / 10 + 1 + century_year +
                                 century_year / 4 + century / 4 - 2 * century) %
                                7;
        if (first_weekday < 0) {
            first_weekday += 7;
        }
        int64_t day = int64_t{change.day} - first_weekday;
        if (day < 0) {
            day += 7;
        }
        const int64_t month_days = before[change.month] - before[change.month - 1];
        for (uint32_t week = 1; week < change.week && day + 7 < month_days; ++week) {
            day += 7;
        }
        days += day;
    }
    }
    return days * zone_day_seconds - offset + change.seconds;
}

// Whether `seconds` is daylight time under the rule. Both changes are
// those of the UTC year of `seconds`, as glibc takes them: a change that
// a large hour pushes into another year does not carry over.
inline bool zone_rule_dst(const ZoneRule& rule, int64_t seconds, int64_t year) {
    const int64_t start = zone_change_time(rule.start, year, rule.standard_offset);
    const int64_t end = zone_change_time(rule.end, year, rule.dst_offset);
    if (start > end) {
        return seconds < end || seconds >= start;  // southern hemisphere
    }
    return seconds >= start && seconds < end;
}

// ---- Zone files -------------------------------------------------------------------

constexpr size_t zone_header_bytes = 44;

inline uint32_t zone_unsigned32(const unsigned char* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
           uint32_t{bytes[3]};
}

inline int64_t zone_signed32(const unsigned char* bytes) {
    return static_cast<int32_t>(zone_unsigned32(bytes));
}

inline int64_t zone_signed64(const unsigned char* bytes) {
    return static_cast<int64_t>((uint64_t{zone_unsigned32(bytes)} << 32) |
                                zone_unsigned32(bytes + 4));
}

// The six counts of a header, in file order.
struct ZoneCounts {
    uint64_t ut_flags, standard_flags, leaps, transitions, types, abbreviation_bytes;
};

inline ZoneCounts zone_counts(const unsigned char* header) {
    return {zone_unsigned32(header + 20), zone_unsigned32(header + 24),
            zone_unsigned32(header + 28), zone_unsigned32(header + 32),
            zone_unsigned32(header + 36), zone_unsigned32(header + 40)};
}

// Bytes of the data block after a header; 64-bit, so no counts overflow.
inline uint64_t zone_block_bytes(const ZoneCounts& counts, uint64_t time_bytes) {
    return counts.transitions * (time_bytes + 1) + counts.types * 6 + counts.abbreviation_bytes +
           counts.leaps * (time_bytes + 4) + counts.standard_flags + counts.ut_flags;
}

// A zone file's data, in place in the caller's buffer.
struct ZoneFile {
    const unsigned char* transition_times;  // time_bytes each, big-endian
    const unsigned char* transition_types;
    const unsigned char* types;  // 6 bytes each: offset, DST flag, name index
    const unsigned char* leaps;  // time_bytes + 4 each
    const unsigned char* standard_flags;
    const unsigned char* ut_flags;
    const char* footer;  // the POSIX rule; footer_bytes 0 when there is none
    size_t footer_bytes;
    uint32_t time_bytes;
    uint32_t transition_count, type_count, leap_count, standard_flag_count, ut_flag_count;
};

// Reads the file as glibc does, so that the same files are refused:
// - a version byte other than NUL means the 64-bit data (even '1'); the
//   second header's magic is checked, not its version;
// - each header may have fewer standard and UT flags than types, not
//   more; a file may have no types at all;
// - every transition's type, DST flag (0 or 1) and name index (up to the
//   name bytes' count) is checked; the order of the times is not;
// - the 64-bit data must be followed by two bytes at least. The footer is
//   what lies between a first byte '\n' and the file's last byte, whatever
//   that byte is, up to a NUL; no '\n' first means no footer.
inline bool zone_file_parse(const unsigned char* data, size_t size, ZoneFile* file) {
    *file = {};
    if (data == nullptr || size < zone_header_bytes || memcmp(data, "TZif", 4) != 0) {
        return false;
    }
    ZoneCounts counts = zone_counts(data);
    if (counts.standard_flags > counts.types || counts.ut_flags > counts.types) {
        return false;
    }
    uint64_t time_bytes = 4;
    uint64_t block = zone_header_bytes;
    if (data[4] != '\0') {
        const uint64_t second_header = zone_header_bytes + zone_block_bytes(counts, 4);
        if (second_header > size - zone_header_bytes ||
            memcmp(data + second_header, "TZif", 4) != 0) {
            return false;
        }
        counts = zone_counts(data + second_header);
        if (counts.standard_flags > counts.types || counts.ut_flags > counts.types) {
            return false;
        }
        time_bytes = 8;
        block = second_header + zone_header_bytes;
    }
    const uint64_t block_bytes = zone_block_bytes(counts, time_bytes);
    if (block_bytes > size - block || (time_bytes == 8 && size - block - block_bytes < 2)) {
        return false;
    }
    const unsigned char* at = data + block;
    file->time_bytes = static_cast<uint32_t>(time_bytes);
    file->transition_count = static_cast<uint32_t>(counts.transitions);
    file->type_count = static_cast<uint32_t>(counts.types);
    file->leap_count = static_cast<uint32_t>(counts.leaps);
    file->standard_flag_count = static_cast<uint32_t>(counts.standard_flags);
    file->ut_flag_count = static_cast<uint32_t>(counts.ut_flags);
    file->transition_times = at;
    at += counts.transitions * time_bytes;
    file->transition_types = at;
    at += counts.transitions;
    file->types = at;
    at += counts.types * 6;
    at += counts.abbreviation_bytes;
    file->leaps = at;
    at += counts.leaps * (time_bytes + 4);
    file->standard_flags = at;
    at += counts.standard_flags;
    file->ut_flags = at;
    at += counts.ut_flags;
    for (uint32_t i = 0; i < file->transition_count; ++i) {
        if (file->transition_types[i] >= counts.types) {
            return false;
        }
    }
    for (uint32_t i = 0; i < file->type_count; ++i) {
        if (file->types[6 * i + 4] > 1 || file->types[6 * i + 5] > counts.abbreviation_bytes) {
            return false;
        }
    }
    if (time_bytes == 8 && at[0] == '\n') {
        const size_t after = size - static_cast<size_t>(at - data);
        const ZoneText footer = zone_text(reinterpret_cast<const char*>(at + 1), after - 2);
        file->footer = footer.at;
        file->footer_bytes = static_cast<size_t>(footer.end - footer.at);
    }
    return true;
}

inline int64_t zone_transition_time(const ZoneFile& file, uint32_t i) {
    const unsigned char* bytes = file.transition_times + size_t{i} * file.time_bytes;
    return file.time_bytes == 8 ? zone_signed64(bytes) : zone_signed32(bytes);
}

inline int64_t zone_type_offset(const ZoneFile& file, uint32_t type) {
    return zone_signed32(file.types + 6 * size_t{type});
}

inline bool zone_type_dst(const ZoneFile& file, uint32_t type) {
    return file.types[6 * size_t{type} + 4] != 0;
}

// ---- The zone ---------------------------------------------------------------------

struct ZoneTime {
    bool has_file;
    ZoneFile file;
    // The footer's rule when has_footer; TZ's own rule when there is no file.
    bool has_footer;
    ZoneRule rule;
    // Whose leap seconds apply: the zone file's own, and past the table,
    // where the footer gives the time, footer_leap_file's, the same file
    // unless zone_time_use_default_rules says otherwise.
    ZoneFile leap_file;
    ZoneFile footer_leap_file;
    // posixrules moved to the offsets of a TZ rule without dates; see
    // zone_time_use_default_rules.
    bool moved;
    int64_t moved_standard_offset, moved_dst_offset, file_standard_offset;
};

struct ZoneType {
    int64_t offset;
    bool dst;
};

inline void zone_time_utc(ZoneTime* zone) { *zone = {}; }

inline void zone_time_from_rule(ZoneTime* zone, const char* text, size_t length) {
    *zone = {};
    zone_rule_parse(text, length, &zone->rule);
}

inline bool zone_time_from_file(ZoneTime* zone, const unsigned char* data, size_t size) {
    *zone = {};
    if (!zone_file_parse(data, size, &zone->file)) {
        *zone = {};
        return false;
    }
    zone->has_file = true;
    zone->leap_file = zone->file;
    zone->footer_leap_file = zone->file;
    zone->has_footer = zone->file.footer_bytes > 0;
    if (zone->has_footer) {
        zone_rule_parse(zone->file.footer, zone->file.footer_bytes, &zone->rule);
    }
    return true;
}

inline ZoneType zone_type(const ZoneTime& zone, uint32_t type) {
    const bool dst = zone_type_dst(zone.file, type);
    if (zone.moved) {
        return {dst ? zone.moved_dst_offset : zone.moved_standard_offset, dst};
    }
    return {zone_type_offset(zone.file, type), dst};
}

inline uint32_t zone_transition_type(const ZoneTime& zone, uint32_t i) {
    return zone.file.transition_types[i];
}

// A transition's time; posixrules' as glibc moves them (see
// zone_time_use_default_rules).
inline int64_t zone_transition(const ZoneTime& zone, uint32_t i) {
    const int64_t time = zone_transition_time(zone.file, i);
    if (!zone.moved) {
        return time;
    }
    const ZoneFile& file = zone.file;
    const uint32_t type = zone_transition_type(zone, i);
    if (type < file.ut_flag_count && file.ut_flags[type] != 0) {
        return time;
    }
    const bool after_dst = i > 0 && zone_type_dst(file, zone_transition_type(zone, i - 1));
    const bool standard = type < file.standard_flag_count && file.standard_flags[type] != 0;
    const int64_t shift = after_dst && !standard
                              ? zone.moved_dst_offset
                              : zone.moved_standard_offset - zone.file_standard_offset;
    // Wraps rather than overflows on a hostile file's extreme times.
    return static_cast<int64_t>(static_cast<uint64_t>(time) + static_cast<uint64_t>(shift));
}

// Which local time type applies at `seconds` in a zone with a file, and
// whether the footer's rule gave it.
inline ZoneType zone_file_type_at(const ZoneTime& zone, int64_t seconds, bool* by_footer) {
    *by_footer = false;
    const uint32_t count = zone.file.transition_count;
    if (count == 0 || seconds < zone_transition(zone, 0)) {
        // RFC 8536 says type 0, and the footer when there are no
        // transitions; glibc takes the first standard type (type 0 when
        // all are daylight time) and never the footer. A file without
        // types, which glibc reads as garbage, is UTC here.
        if (zone.moved) {
            return {zone.moved_standard_offset, false};
        }
        for (uint32_t type = 0; type < zone.file.type_count; ++type) {
            if (!zone_type_dst(zone.file, type)) {
                return zone_type(zone, type);
            }
        }
        return zone.file.type_count > 0 ? zone_type(zone, 0) : ZoneType{0, false};
    }
    if (seconds >= zone_transition(zone, count - 1)) {
        int64_t year = 0;
        if (zone.has_footer && zone_utc_year(seconds, &year)) {
            *by_footer = true;
            const bool dst = zone_rule_dst(zone.rule, seconds, year);
            return {dst ? zone.rule.dst_offset : zone.rule.standard_offset, dst};
        }
        return zone_type(zone, zone_transition_type(zone, count - 1));
    }
    // The last transition at or before `seconds`. glibc does not check that
    // the times ascend either; only in a file where they do not can its
    // search and this one pick different transitions.
    uint32_t low = 0;
    uint32_t high = count - 1;
    while (high - low > 1) {
        const uint32_t middle = low + (high - low) / 2;
        if (seconds < zone_transition(zone, middle)) {
            high = middle;
        } else {
            low = middle;
        }
    }
    return zone_type(zone, zone_transition_type(zone, low));
}

struct ZoneLeap {
    int64_t correction;  // seconds to take off
    int32_t inserted;  // seconds of a leap second being inserted now, shown as :60
};

// The leap-second correction at `seconds`, as glibc applies it: the last
// record at or before it, searched from the end.
inline ZoneLeap zone_leap_at(const ZoneFile& file, int64_t seconds) {
    const size_t record_bytes = size_t{file.time_bytes} + 4;
    const auto time = [&](uint32_t i) {
        const unsigned char* bytes = file.leaps + i * record_bytes;
        return file.time_bytes == 8 ? zone_signed64(bytes) : zone_signed32(bytes);
    };
    const auto correction = [&](uint32_t i) {
        return zone_signed32(file.leaps + i * record_bytes + file.time_bytes);
    };
    uint32_t i = file.leap_count;
    do {
        if (i-- == 0) {
            return {0, 0};
        }
    } while (seconds < time(i));
    // Consecutive records a second apart insert several seconds at once.
    // Their times are compared modulo 2^64, so that a hostile file's
    // extreme times cannot overflow.
    const auto follows = [&](uint32_t j) {
        return static_cast<uint64_t>(time(j)) - static_cast<uint64_t>(time(j - 1)) == 1 &&
               correction(j) == correction(j - 1) + 1;
    };
    ZoneLeap leap{correction(i), 0};
    if (seconds == time(i) && correction(i) > (i == 0 ? 0 : correction(i - 1))) {
        leap.inserted = 1;
        for (; i > 0 && follows(i); --i) {
            ++leap.inserted;
        }
    }
    return leap;
}

// Local time at `seconds`; false when its year does not fit tm_year, or
// a rule's UTC year does not, where glibc's localtime fails.
inline bool zone_local_time(const ZoneTime& zone, int64_t seconds, ZoneLocalTime* local) {
    ZoneType type{zone.rule.standard_offset, false};
    ZoneLeap leap{0, 0};
    if (zone.has_file) {
        bool by_footer = false;
        type = zone_file_type_at(zone, seconds, &by_footer);
        leap = zone_leap_at(by_footer ? zone.footer_leap_file : zone.leap_file, seconds);
    } else {
        int64_t year = 0;
        if (!zone_utc_year(seconds, &year)) {
            return false;
        }
        type.dst = zone_rule_dst(zone.rule, seconds, year);
        type.offset = type.dst ? zone.rule.dst_offset : zone.rule.standard_offset;
    }
    if (!zone_civil(seconds, type.offset - leap.correction, local)) {
        return false;
    }
    local->second += leap.inserted;
    local->dst = type.dst;
    return true;
}

// Whether the zone's rule named daylight time without dates, so that glibc
// would read posixrules for them.
inline bool zone_time_wants_default_rules(const ZoneTime& zone) {
    return (!zone.has_file || zone.has_footer) && zone.rule.default_dates && !zone.moved;
}

// Takes posixrules (null or unreadable: size < 0) for a rule without
// dates, as glibc does. A file with fewer than two types, or none, leaves
// the US dates the rule already has.
// - TZ's own rule: glibc takes posixrules' transitions, with their types
//   cut to standard and daylight time at TZ's offsets, and moves each
//   transition by the change of offset: by TZ's standard offset less the
//   file's last standard one, or after daylight time by TZ's daylight
//   offset less one glibc 2.36 never sets, which is zero in a fresh process
//   (both are the opposite of the right direction, but they are what a
//   glibc build prints). Past the last transition the file's own footer
//   applies, at the file's own offsets, again as glibc does.
// - A footer's rule: when the footer gives the time, glibc reloads
//   posixrules in place of the zone in the middle of the call, and the
//   rule keeps no dates at all. In that first call the changes are both
//   00:00 on 1 January, which makes nearly the whole year daylight time,
//   and posixrules' leap seconds apply, not the zone's. Without
//   posixrules the rule has the US dates. (glibc's later calls differ
//   again: the failed or done reload leaves it another zone.)
inline void zone_time_use_default_rules(ZoneTime* zone, const unsigned char* data, long size) {
    ZoneFile rules{};
    if (size < 0 || !zone_file_parse(data, static_cast<size_t>(size), &rules) ||
        rules.type_count < 2) {
        return;
    }
    if (!zone->has_file) {
        const ZoneRule own = zone->rule;
        zone_time_from_file(zone, data, static_cast<size_t>(size));
        zone->moved = true;
        zone->moved_standard_offset = own.standard_offset;
        zone->moved_dst_offset = own.dst_offset;
        zone->file_standard_offset = 0;
        for (uint32_t i = rules.transition_count; i-- > 0;) {
            if (!zone_type_dst(rules, rules.transition_types[i])) {
                zone->file_standard_offset = zone_type_offset(rules, rules.transition_types[i]);
                break;
            }
        }
    }
    if (zone->has_footer && zone->rule.default_dates) {
        zone->rule.start = {};
        zone->rule.end = {};
        zone->footer_leap_file = rules;
    }
}

// ---- Which files ------------------------------------------------------------------

constexpr char zone_local_file[] = "/etc/localtime";
constexpr char zone_default_directory[] = "/usr/share/zoneinfo";
constexpr char zone_default_rules_name[] = "posixrules";
constexpr char zone_universal_name[] = "Universal";

// What glibc does with the value of TZ (null when unset): the zone file to
// try, and the rule to read when that file cannot be used (null: UTC).
// - unset: /etc/localtime, else UTC;
// - empty: the zone file "Universal", else the rule "Universal", which is
//   UTC;
// - one leading ':' is dropped, after which empty means UTC;
// - anything else names a zone file and, failing that, is a rule.
struct ZoneRequest {
    const char* file;
    const char* rule;
};

inline ZoneRequest zone_request(const char* tz) {
    if (tz == nullptr) {
        return {zone_local_file, nullptr};
    }
    if (tz[0] == '\0') {
        return {zone_universal_name, zone_universal_name};
    }
    const char* const name = tz[0] == ':' ? tz + 1 : tz;
    if (name[0] == '\0') {
        return {nullptr, nullptr};
    }
    return {name, name};
}

// The path of a zone file: an absolute name as it is, a relative one under
// TZDIR when that is set and not empty, else under /usr/share/zoneinfo.
// False when the path and its NUL do not fit; with a capacity of the
// kernel's PATH_MAX, that is exactly when the kernel would refuse it.
inline bool zone_file_path(const char* name, const char* tzdir, char* path, size_t capacity) {
    const char* const directory =
        name[0] == '/' ? ""
                       : (tzdir != nullptr && tzdir[0] != '\0' ? tzdir : zone_default_directory);
    const size_t directory_bytes = strlen(directory);
    const size_t separator_bytes = name[0] == '/' ? 0 : 1;
    const size_t name_bytes = strlen(name);
    if (capacity == 0 || directory_bytes > capacity - 1 ||
        separator_bytes > capacity - 1 - directory_bytes ||
        name_bytes > capacity - 1 - directory_bytes - separator_bytes) {
        return false;
    }
    memcpy(path, directory, directory_bytes);
    memcpy(path + directory_bytes, "/", separator_bytes);
    memcpy(path + directory_bytes + separator_bytes, name, name_bytes + 1);
    return true;
}

// What a reader returns besides a file's size.
enum : long {
    zone_read_failed = -1,
    zone_read_too_large = -2,
};

// Reads an opened file whole into buffer through read_some(at, room), one
// read of at most room bytes that returns how many it read, 0 at the end
// or a negative value on an error. Returns the file's size,
// zone_read_failed, or zone_read_too_large once the file fills the buffer
// (so a file of exactly the capacity counts as too large).
template <typename ReadSome>
long zone_read_whole(ReadSome read_some, unsigned char* buffer, size_t capacity) {
    size_t size = 0;
    while (size < capacity) {
        const long got = read_some(buffer + size, capacity - size);
        if (got <= 0) {
            return got == 0 ? static_cast<long>(size) : zone_read_failed;
        }
        size += static_cast<size_t>(got);
    }
    return zone_read_too_large;
}

// The caller's buffers: one for the zone file and one for posixrules,
// each of file_capacity bytes, and one for a path.
struct ZoneBuffers {
    unsigned char* zone_file;
    unsigned char* rules_file;
    size_t file_capacity;
    char* path;
    size_t path_capacity;
};

// Sets up the zone for TZ and TZDIR (null when unset) as glibc's tzset
// does. `read(path, buffer, capacity)` reads a whole file and returns its
// size, zone_read_failed, or zone_read_too_large when it does not fit. A
// zone file too large for the buffer gives UTC; glibc would have read it.
template <typename Read>
void zone_time_setup(ZoneTime* zone, const char* tz, const char* tzdir, const ZoneBuffers& buffers,
                     Read read) {
    zone_time_utc(zone);
    const ZoneRequest request = zone_request(tz);
    bool from_file = false;
    if (request.file != nullptr &&
        zone_file_path(request.file, tzdir, buffers.path, buffers.path_capacity)) {
        const long size = read(buffers.path, buffers.zone_file, buffers.file_capacity);
        if (size == zone_read_too_large) {
            return;
        }
        from_file =
            size >= 0 && zone_time_from_file(zone, buffers.zone_file, static_cast<size_t>(size));
    }
    if (!from_file) {
        if (request.rule == nullptr) {
            return;
        }
        zone_time_from_rule(zone, request.rule, strlen(request.rule));
    }
    if (zone_time_wants_default_rules(*zone)) {
        long size = zone_read_failed;
        if (zone_file_path(zone_default_rules_name, tzdir, buffers.path, buffers.path_capacity)) {
            size = read(buffers.path, buffers.rules_file, buffers.file_capacity);
        }
        zone_time_use_default_rules(zone, buffers.rules_file, size);
    }
}

#endif
