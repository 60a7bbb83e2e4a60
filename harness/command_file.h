// The command file's keyword table: one row per keyword, saying what kind of
// value it takes, where the value goes and which values are accepted.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

enum class ValueKind {
    number,     // decimal number into a 32-bit field
    number16,   // decimal number into a sort's 16-bit array count
    flag,       // T or t as the first character: 1, else 0
    action,     // a keyword with behaviour of its own, the results file included
};

struct KeywordRow;

// Where a row's value goes: exactly one of these is set.
struct Target {
    uint32_t* u32 = nullptr;
    int32_t* i32 = nullptr;
    uint16_t* u16 = nullptr;
    int* flag = nullptr;
    void (*action)(const KeywordRow& row, const char* value) = nullptr;
};

// The numbers a row takes, compared before the number is stored; all lie
// within the signed 32-bit range.
struct Accepted {
    int64_t lowest = 0;
    int64_t highest = 0;
    int64_t multiple_of = 1;
};

struct KeywordRow {
    const char* keyword;    // upper case, as matched
    ValueKind kind;
    Target target;
    int32_t* fixes_size;    // the record's size_fixed, set to 1 by the row; else null
    Accepted accepted;
};

constexpr std::size_t keyword_count = 42;
extern const std::array<KeywordRow, keyword_count> keyword_table;

// Carries out one line's keyword with its value text: stores the value, or
// refuses it (message, exit status 1) when the row does not accept it.
void apply_keyword(const KeywordRow& row, const char* value);
