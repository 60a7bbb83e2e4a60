// Local time on newlib: newlib takes only a POSIX rule from TZ and never
// reads a zone file, so start-up code finds the zone file glibc would read,
// takes the rule from that file's footer and sets TZ to it. These are the
// pure steps of that: no allocation, exceptions or I/O, and every buffer is
// bounded by the caller's capacity.

// An include guard rather than #pragma once: the header is also compiled
// on its own, where GCC warns about #pragma once in a main file.
#ifndef TARVIK_PLATFORM_LINUX_EABI_ZONE_RULE_H
#define TARVIK_PLATFORM_LINUX_EABI_ZONE_RULE_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// Which zone file glibc reads for this value of TZ (null when TZ is unset).
// False when there is none (empty TZ means UTC) or the path does not fit.
// A name that is really a POSIX rule still yields a path; the caller finds
// no file there and leaves TZ for newlib to parse.
inline bool zone_file_path(const char* tz, char* path, size_t capacity) {
    if (capacity == 0) {
        return false;
    }
    path[0] = '\0';
    const char* directory = "";
    const char* name = "/etc/localtime";
    if (tz != nullptr) {
        name = tz[0] == ':' ? tz + 1 : tz;
        if (name[0] == '\0') {
            return false;
        }
        if (name[0] != '/') {
            directory = "/usr/share/zoneinfo/";
        }
    }
    const size_t directory_length = strlen(directory);
    const size_t name_length = strlen(name);
    if (directory_length >= capacity || name_length >= capacity - directory_length) {
        return false;
    }
    memcpy(path, directory, directory_length);
    memcpy(path + directory_length, name, name_length + 1);
    return true;
}

constexpr size_t zone_header_size = 44;

inline uint64_t zone_big_endian32(const unsigned char* bytes) {
    return (uint64_t{bytes[0]} << 24) | (uint64_t{bytes[1]} << 16) | (uint64_t{bytes[2]} << 8) |
           uint64_t{bytes[3]};
}

// Length of the data block after a header, from its six counts; transition
// and leap-second times take 4 bytes in the first block, 8 in the second.
// 64-bit so that no counts, however large, overflow on a 32-bit target.
inline uint64_t zone_block_size(const unsigned char* header, uint64_t time_size) {
    const uint64_t ut_indicators = zone_big_endian32(header + 20);
    const uint64_t std_indicators = zone_big_endian32(header + 24);
    const uint64_t leap_seconds = zone_big_endian32(header + 28);
    const uint64_t transitions = zone_big_endian32(header + 32);
    const uint64_t types = zone_big_endian32(header + 36);
    const uint64_t abbreviation_bytes = zone_big_endian32(header + 40);
    return transitions * (time_size + 1) + types * 6 + abbreviation_bytes +
           leap_seconds * (time_size + 4) + std_indicators + ut_indicators;
}

// The POSIX rule from the footer of a TZif file of version 2 or later.
// The footer is located through the header counts rather than by scanning,
// because the binary blocks before it hold NUL and '\n' bytes of their own;
// it must be exactly "\n" rule "\n" at the end of the file. On false, rule
// is empty.
inline bool zone_rule_from_file(const unsigned char* data, size_t size, char* rule,
                                size_t capacity) {
    if (capacity == 0) {
        return false;
    }
    rule[0] = '\0';
    if (data == nullptr || size < zone_header_size || memcmp(data, "TZif", 4) != 0 ||
        data[4] < '2') {
        return false;
    }
    const uint64_t second_offset = zone_header_size + zone_block_size(data, 4);
    if (second_offset + zone_header_size > size) {
        return false;
    }
    const unsigned char* second_header = data + static_cast<size_t>(second_offset);
    if (memcmp(second_header, data, 5) != 0) {
        return false;
    }
    const uint64_t footer_offset =
        second_offset + zone_header_size + zone_block_size(second_header, 8);
    if (footer_offset + 2 > size) {
        return false;
    }
    const size_t footer = static_cast<size_t>(footer_offset);
    if (data[footer] != '\n' || data[size - 1] != '\n') {
        return false;
    }
    const unsigned char* text = data + footer + 1;
    const size_t length = size - footer - 2;
    if (length == 0 || length >= capacity) {
        return false;
    }
    // A rule is printable ASCII without spaces; this also refuses a second
    // line, which would mean trailing bytes after the footer.
    for (size_t i = 0; i < length; ++i) {
        if (text[i] <= ' ' || text[i] >= 0x7f) {
            return false;
        }
    }
    memcpy(rule, text, length);
    rule[length] = '\0';
    return true;
}

inline bool zone_is_quoted_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           c == '+' || c == '-';
}

// Letters that replace every quoted name. Three letters make a valid POSIX
// name, and since quoted names are never shorter than "<x>" the rule only
// shrinks, so it is rewritten in place.
constexpr char zone_placeholder_name[] = "ZZZ";

// Rewrites each quoted name ("<+05>", "<-0330>") as plain letters, because
// newlib's parser gets the hour wrong for quoted names; the program never
// prints the name. Everything outside the brackets stays as it was. False,
// with rule unchanged, when rule has no terminating NUL within capacity or a
// quoted name is empty, unterminated or holds other than letters, digits,
// '+' and '-'.
inline bool zone_rule_unquote(char* rule, size_t capacity) {
    const void* terminator = memchr(rule, '\0', capacity);
    if (terminator == nullptr) {
        return false;
    }
    const size_t length = static_cast<size_t>(static_cast<const char*>(terminator) - rule);
    // Check the whole rule first so that a refused rule is left untouched.
    for (size_t i = 0; i < length; ++i) {
        if (rule[i] != '<') {
            continue;
        }
        const size_t open = i;
        for (++i; i < length && zone_is_quoted_name_char(rule[i]); ++i) {
        }
        if (i == length || rule[i] != '>' || i == open + 1) {
            return false;
        }
    }
    const size_t placeholder_length = sizeof zone_placeholder_name - 1;
    size_t out = 0;
    for (size_t in = 0; in < length;) {
        if (rule[in] != '<') {
            rule[out++] = rule[in++];
            continue;
        }
        // Skip past '>' before writing: the placeholder may overwrite the
        // name it replaces.
        while (rule[in] != '>') {
            ++in;
        }
        ++in;
        memcpy(rule + out, zone_placeholder_name, placeholder_length);
        out += placeholder_length;
    }
    rule[out] = '\0';
    return true;
}

#endif
