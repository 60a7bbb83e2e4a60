/*
 * Checks an emulated floating-point format bit by bit, from its word-level carries and shifts up
 * to addition, subtraction, multiplication and division. Records are compared as text covering
 * their seven numbers, so a wrong sign or exponent fails as surely as a wrong mantissa. Expected
 * results come from hand-worked tables, from 5 by 5 tables of special operands, and from reference
 * functions that redo the arithmetic with wide integers. The tests built on these tables and
 * references run the operations through one wrapper, which also watches that the operands stay
 * unchanged. The constant records are shared and must be defined above the tables that use them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "emulated_float/emulated_float.h"

namespace {

// ---- Helpers -------------------------------------------------------------------

EmuReal make(uint8_t kind, uint8_t sign, int16_t exponent, uint16_t m0, uint16_t m1 = 0,
             uint16_t m2 = 0, uint16_t m3 = 0) {
    // Words run from most to least significant and are read as a fraction with the point before
    // the top bit, scaled by 2^exponent. Exponent 1 with 0x8000 is 1/2 * 2 = 1. Nothing is checked
    // here, so tests can also build records outside the format.
    return EmuReal{kind, sign, exponent, {m0, m1, m2, m3}};
}

// Integer operands come from the conversion under test; int_cases pins that conversion down
// separately.
EmuReal from_int(int32_t value) {
    EmuReal z{};
    emu_from_int32(value, z);
    return z;
}

// One text for all fields, so a mismatch shows the whole record.
std::string describe(const EmuReal& x) {
    // The longest text, with three-digit kind and sign and exponent -32768, has 53 characters, so
    // nothing is cut off.
    char text[96];
    std::snprintf(text, sizeof text, "kind %u sign %u exp %d mant %04X %04X %04X %04X",
                  static_cast<unsigned>(x.kind), static_cast<unsigned>(x.sign),
                  static_cast<int>(x.exponent), static_cast<unsigned>(x.mantissa[0]),
                  static_cast<unsigned>(x.mantissa[1]), static_cast<unsigned>(x.mantissa[2]),
                  static_cast<unsigned>(x.mantissa[3]));
    return text;
}

// Packs the words with word 0 on top, so comparing the integers compares the mantissas. The casts
// come before the shifts because a uint16_t would be promoted to int, which is too narrow for a
// shift by 48.
uint64_t mant64(const EmuMantissa& m) {
    return (static_cast<uint64_t>(m[0]) << 48) | (static_cast<uint64_t>(m[1]) << 32) |
           (static_cast<uint64_t>(m[2]) << 16) | m[3];
}

// The inverse of mant64; each cast keeps the low 16 bits of the shifted value.
EmuMantissa words(uint64_t value) {
    return {static_cast<uint16_t>(value >> 48), static_cast<uint16_t>(value >> 32),
            static_cast<uint16_t>(value >> 16), static_cast<uint16_t>(value)};
}

// Names the operation for the tests; apply turns it into the right call and, for sums, the right
// operation code.
enum class Op { add, sub, mul, div };

const char* op_name(Op op) {
    switch (op) {
    case Op::add: return "+";
    case Op::sub: return "-";
    case Op::mul: return "*";
    case Op::div: return "/";
    }
    return "?";
}

// Runs one operation into a result pre-filled with garbage, and checks on
// the way that neither operand changed.
EmuReal apply(Op op, const EmuReal& x, const EmuReal& y) {
    const EmuReal x_before = x;
    const EmuReal y_before = y;
    // No expected result has kind 7 or sign 9, so a field the operation fails to write shows up in
    // the caller's comparison.
    EmuReal z = make(7, 9, 1234, 0xDEAD, 0xBEEF, 0xDEAD, 0xBEEF);
    switch (op) {
    case Op::add: emu_add_sub(emu_op_add, x, y, z); break;
    case Op::sub: emu_add_sub(emu_op_subtract, x, y, z); break;
    case Op::mul: emu_mul(x, y, z); break;
    case Op::div: emu_div(x, y, z); break;
    }
    // EXPECT rather than ASSERT, because the fatal form can be used only in functions that return
    // void.
    EXPECT_EQ(describe(x), describe(x_before)) << "x changed by " << op_name(op);
    EXPECT_EQ(describe(y), describe(y_before)) << "y changed by " << op_name(op);
    return z;
}

// The record emu_set_nan makes, which invalid operations such as 0 / 0 must also give, down to its
// sign of 1.
const EmuReal the_nan = make(EMU_NAN, 1, EMU_MAX_EXPONENT, 0x4000);

// ---- Setters and word primitives --------------------------------------------------

TEST(EmuSetters, GiveTheFixedSpecialValues) {
    // Starts with non-zero exponent and mantissa words, so a setter that left one of them alone
    // would be noticed.
    EmuReal x = make(EMU_NORMAL, 0, 5, 0x8000, 1, 2, 3);
    emu_set_zero(x, 1);
    EXPECT_EQ(describe(x), describe(make(EMU_ZERO, 1, EMU_MIN_EXPONENT, 0)));
    emu_set_zero(x, 0x100);  // only the low 8 bits are kept
    EXPECT_EQ(x.sign, 0);
    emu_set_infinity(x, 1);
    EXPECT_EQ(describe(x), describe(make(EMU_INFINITY, 1, EMU_MIN_EXPONENT, 0)));
    emu_set_nan(x);
    EXPECT_EQ(describe(x), describe(the_nan));
    // As a signed 16-bit number 0x8001 is -32767, one above the lowest value the exponent field
    // can hold. That leaves -32768 as an exponent below the range, which the rounding cases use.
    EXPECT_EQ(static_cast<uint16_t>(EMU_MIN_EXPONENT), 0x8001);
}

// The carry word is both input and output. For a subtraction it is a borrow: out is a - b -
// carry_in modulo 2^16, and carry_out is 1 when that went below zero.
struct WordCase {
    bool subtract;
    uint16_t carry_in, a, b;
    uint16_t out, carry_out;
};
// 0xFFFF + 0xFFFF is 0x1FFFE, which leaves 0xFFFE and carry 1. With a borrow coming in, 5 - 5
// gives -1, stored as 0xFFFF with a new borrow, while 6 - 5 gives exactly 0 and none.
constexpr WordCase word_cases[] = {
    {false, 1, 0xFFFF, 0, 0, 1},
    {false, 0, 0xFFFF, 0xFFFF, 0xFFFE, 1},
    {false, 1, 0x1234, 0x0001, 0x1236, 0},
    {true, 0, 0, 1, 0xFFFF, 1},
    {true, 1, 5, 5, 0xFFFF, 1},
    {true, 1, 6, 5, 0, 0},
    {true, 0, 0x8000, 0x7FFF, 1, 0},
};

TEST(EmuWords, AddAndSubtractPassTheCarryWord) {
    for (const WordCase& c : word_cases) {
        SCOPED_TRACE(testing::Message() << (c.subtract ? "sub " : "add ") << c.carry_in << " "
                                        << c.a << " " << c.b);
        uint16_t carry = c.carry_in;
        // A filler that is no expected result, so an output left unwritten fails.
        uint16_t out = 0x5555;
        if (c.subtract) {
            emu_sub16_borrow(carry, out, c.a, c.b);
        } else {
            emu_add16_carry(carry, out, c.a, c.b);
        }
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(carry, c.carry_out);
    }
}

TEST(EmuWords, OneBitShiftsCarryAcrossAllFourWords) {
    EmuMantissa m = {0x8001, 0x8000, 0x0001, 0x8001};
    uint16_t carry = 7;  // any non-zero value is an incoming 1
    emu_mant_shl1(carry, m);
    EXPECT_EQ(m, (EmuMantissa{0x0003, 0x0000, 0x0003, 0x0003}));
    // The carry that comes out is the top bit in place, 0x8000 and not 1. Passed to the next shift
    // it still counts as 1, which is why the low word goes from 0x0003 to 0x0007.
    EXPECT_EQ(carry, 0x8000);
    emu_mant_shl1(carry, m);
    EXPECT_EQ(m, (EmuMantissa{0x0006, 0x0000, 0x0006, 0x0007}));
    EXPECT_EQ(carry, 0);

    m = {0x8001, 0x8000, 0x0001, 0x8001};
    carry = 0x8000;
    // Going right, the carry enters at the top of word 0 and leaves from bit 0 of word 3: 0x8001
    // becomes 0x4000, and the incoming carry makes it 0xC000. Here the outgoing carry is a plain
    // 1.
    emu_mant_shr1(carry, m);
    EXPECT_EQ(m, (EmuMantissa{0xC000, 0xC000, 0x0000, 0xC000}));
    EXPECT_EQ(carry, 1);
    emu_mant_shr1(carry, m);
    EXPECT_EQ(m, (EmuMantissa{0xE000, 0x6000, 0x0000, 0x6000}));
    EXPECT_EQ(carry, 0);

    // A single bit at either end of the mantissa must be enough to make it non-zero.
    EXPECT_EQ(emu_mant_is_zero(EmuMantissa{0, 0, 0, 0}), 1);
    EXPECT_EQ(emu_mant_is_zero(EmuMantissa{0, 0, 0, 1}), 0);
    EXPECT_EQ(emu_mant_is_zero(EmuMantissa{0x8000, 0, 0, 0}), 0);
}

// A right shift by n of a record of the given kind, with the mantissa before and after.
struct StickyCase {
    uint8_t kind;
    EmuMantissa before;
    int n;
    EmuMantissa after;
};
// Shifting a low word of 3 right by one loses a 1, which is folded back into bit 0. A top bit
// moved by 63 lands on bit 0 exactly, while a move by 64 loses it and leaves the sticky 1. At 200
// even an empty mantissa gives 1, so long shifts do not depend on the bits. Counts of zero or
// less, and the zero kind, change nothing.
constexpr StickyCase sticky_cases[] = {
    {EMU_NORMAL, {0x8000, 0, 0, 2}, 2, {0x2000, 0, 0, 1}},
    {EMU_NORMAL, {0x8000, 0, 0, 3}, 1, {0x4000, 0, 0, 1}},
    {EMU_NORMAL, {0x8000, 0, 0, 0}, 64, {0, 0, 0, 1}},
    {EMU_NORMAL, {0, 0, 0, 0}, 200, {0, 0, 0, 1}},
    {EMU_NORMAL, {0x8000, 0, 0, 0}, 63, {0, 0, 0, 1}},
    {EMU_NORMAL, {0xFFFF, 0, 0, 0}, 20, {0, 0x0FFF, 0xF000, 0}},
    {EMU_NORMAL, {0x8000, 0, 0, 1}, 16, {0, 0x8000, 0, 1}},
    {EMU_SUBNORMAL, {0x1234, 0, 0, 0}, 0, {0x1234, 0, 0, 0}},
    {EMU_NORMAL, {0x1234, 0, 0, 7}, -5, {0x1234, 0, 0, 7}},
    {EMU_ZERO, {0x1234, 0, 0, 7}, 64, {0x1234, 0, 0, 7}},
    {EMU_ZERO, {0x1234, 0, 0, 7}, 3, {0x1234, 0, 0, 7}},
};

TEST(EmuStickyShift, KeepsLostBitsInBitZero) {
    for (const StickyCase& c : sticky_cases) {
        // The int conversion makes the kind print as a number; a uint8_t would be streamed as a
        // character.
        SCOPED_TRACE(testing::Message() << "kind " << int{c.kind} << " n " << c.n);
        EmuReal x = EmuReal{c.kind, 0, 9, c.before};
        emu_mant_sticky_shr(x, c.n);
        // The exponent is still 9: the shift moves only the mantissa, and adjusting the exponent
        // is left to the caller.
        EXPECT_EQ(describe(x), describe(EmuReal{c.kind, 0, 9, c.after}));
    }
}

// ---- Normalization, denormalization, rounding ---------------------------------------

struct ValueCase {
    const char* name;
    EmuReal before;
    EmuReal after;
};

// The exponent falls by one for each place shifted. A lone bit 0 in the top word needs 15 shifts,
// so 7 becomes -8; a 3 in the lowest word needs 62, so 0 becomes -62. One step below -32768 wraps
// to 32767. An empty mantissa has no bit to bring to the top and comes back as it was.
const ValueCase normalize_cases[] = {
    {"15 shifts", make(EMU_NORMAL, 0, 7, 0x0001), make(EMU_NORMAL, 0, -8, 0x8000)},
    {"across words", make(EMU_NORMAL, 1, 0, 0, 0, 0, 3), make(EMU_NORMAL, 1, -62, 0xC000)},
    {"already normalized", make(EMU_NORMAL, 0, 7, 0x8000, 0, 0, 1),
     make(EMU_NORMAL, 0, 7, 0x8000, 0, 0, 1)},
    {"exponent wraps", make(EMU_NORMAL, 0, -32768, 0x4000), make(EMU_NORMAL, 0, 32767, 0x8000)},
    {"zero mantissa stays", make(EMU_NORMAL, 0, 7, 0), make(EMU_NORMAL, 0, 7, 0)},
};

TEST(EmuNormalize, ShiftsUntilTheTopBitIsSet) {
    for (const ValueCase& c : normalize_cases) {
        SCOPED_TRACE(c.name);
        EmuReal x = c.before;
        emu_normalize(x);
        EXPECT_EQ(describe(x), describe(c.after));
    }
}

// An exponent of -32768 is raised to -32767 and the mantissa halved to match, before the low three
// bits are cleared: 0x0018 becomes 0x000C and then 0x0008. A subnormal 5 loses its last bits but
// keeps its kind. Zero, infinity and NaN pass through even with low bits set or an exponent below
// the range.
const ValueCase round_cases[] = {
    {"below the range", make(EMU_NORMAL, 0, -32768, 0x8000),
     make(EMU_NORMAL, 0, -32767, 0x4000)},
    {"below the range, sticky", make(EMU_NORMAL, 1, -32768, 0x8000, 0, 0, 0x0018),
     make(EMU_NORMAL, 1, -32767, 0x4000, 0, 0, 0x0008)},
    {"truncates", make(EMU_NORMAL, 0, 7, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF),
     make(EMU_NORMAL, 0, 7, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFF8)},
    {"subnormal below 8", make(EMU_SUBNORMAL, 0, 3, 0, 0, 0, 5), make(EMU_SUBNORMAL, 0, 3, 0)},
    {"zero untouched", make(EMU_ZERO, 1, -32768, 0, 0, 0, 7), make(EMU_ZERO, 1, -32768, 0, 0, 0, 7)},
    {"infinity untouched", make(EMU_INFINITY, 0, 5, 0, 0, 0, 0xF),
     make(EMU_INFINITY, 0, 5, 0, 0, 0, 0xF)},
    {"NaN untouched", make(EMU_NAN, 1, -32768, 0x4000, 0, 0, 7),
     make(EMU_NAN, 1, -32768, 0x4000, 0, 0, 7)},
};

TEST(EmuRound, BringsExponentIntoRangeThenTruncates) {
    for (const ValueCase& c : round_cases) {
        SCOPED_TRACE(c.name);
        EmuReal x = c.before;
        emu_round(x);
        EXPECT_EQ(describe(x), describe(c.after));
    }
}

// The message field tells whether the call must also print its complaint about an empty mantissa.
struct DenormalizeCase {
    const char* name;
    EmuReal before;
    int min_exponent;
    EmuReal after;
    bool message;
};
// From -12 up to -10 is a shift by two, so 0x8000 becomes 0x2000 and the lost low bit stays as a
// sticky 1. A shortfall of 63 still leaves one bit; at 64 the record becomes a true zero that
// keeps its sign. An empty mantissa brings the message, yet its exponent is still raised.
const DenormalizeCase denormalize_cases[] = {
    {"in range", make(EMU_NORMAL, 0, -10, 0x8000), -10, make(EMU_NORMAL, 0, -10, 0x8000), false},
    {"shifted, kind kept", make(EMU_NORMAL, 1, -12, 0x8000, 0, 0, 1), -10,
     make(EMU_NORMAL, 1, -10, 0x2000, 0, 0, 1), false},
    {"63 short", make(EMU_NORMAL, 0, -73, 0x8000), -10, make(EMU_NORMAL, 0, -10, 0, 0, 0, 1),
     false},
    {"64 short becomes zero", make(EMU_NORMAL, 1, -74, 0x8000), -10,
     make(EMU_ZERO, 1, EMU_MIN_EXPONENT, 0), false},
    {"zero mantissa in range", make(EMU_SUBNORMAL, 0, 4, 0), 0, make(EMU_SUBNORMAL, 0, 4, 0),
     true},
    {"zero mantissa shifted", make(EMU_SUBNORMAL, 0, -2, 0), 0, make(EMU_SUBNORMAL, 0, 0, 0),
     true},
};

TEST(EmuDenormalize, RaisesTheExponentOrMakesZero) {
    for (const DenormalizeCase& c : denormalize_cases) {
        SCOPED_TRACE(c.name);
        EmuReal x = c.before;
        // Captures cannot be nested, so each case closes its own before the next one starts.
        testing::internal::CaptureStdout();
        emu_denormalize(x, c.min_exponent);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(describe(x), describe(c.after));
        EXPECT_EQ(output, c.message ? "Error:  zero significand in denormalize\n" : "");
    }
}

TEST(EmuPickNan, LargerMantissaWinsAndFlagBreaksTies) {
    // The four NaNs differ in sign or exponent, so the text shows which record was copied even
    // when the mantissas are equal. The last one has the largest top word but a smaller low word
    // than the first, which checks that the comparison begins at the top.
    const EmuReal big = make(EMU_NAN, 0, 1, 0x4000, 0, 0, 1);
    const EmuReal small = make(EMU_NAN, 1, 2, 0x4000, 0, 0, 0);
    const EmuReal small_twin = make(EMU_NAN, 0, 3, 0x4000, 0, 0, 0);
    const EmuReal high_word = make(EMU_NAN, 1, 4, 0xC000, 0, 0, 0);
    struct Case {
        const EmuReal* x;
        const EmuReal* y;
        // Decides only between equal mantissas: 1 takes y and 0 takes x.
        int flag;
        const EmuReal* winner;
    };
    const Case cases[] = {
        {&big, &small, 0, &big},          {&big, &small, 1, &big},
        {&small, &big, 0, &big},          {&small, &big, 1, &big},
        {&small, &small_twin, 1, &small_twin}, {&small, &small_twin, 0, &small},
        {&big, &high_word, 1, &high_word}, {&high_word, &big, 0, &high_word},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(*c.x) + " vs " + describe(*c.y));
        EmuReal z = make(EMU_ZERO, 0, 0, 0);
        emu_pick_nan(*c.x, *c.y, z, c.flag);
        EXPECT_EQ(describe(z), describe(*c.winner));
    }
}

struct IntCase {
    int32_t value;
    EmuReal expected;
};
// The exponent is the number of bits in the magnitude: -3 has two, giving 0xC000 with exponent 2,
// and 49999 has 16, so its bits 0xC34F fill the top word unshifted. INT32_MIN has a magnitude of
// 2^31, which no int32_t can hold, and needs exponent 32. Zero gets exponent 0 here, not the
// EMU_MIN_EXPONENT that emu_set_zero writes.
const IntCase int_cases[] = {
    {0, make(EMU_ZERO, 0, 0, 0)},
    {1, make(EMU_NORMAL, 0, 1, 0x8000)},
    {-3, make(EMU_NORMAL, 1, 2, 0xC000)},
    {49999, make(EMU_NORMAL, 0, 16, 0xC34F)},
    {65536, make(EMU_NORMAL, 0, 17, 0x8000)},
    {INT32_MIN, make(EMU_NORMAL, 1, 32, 0x8000)},
    {INT32_MAX, make(EMU_NORMAL, 0, 31, 0xFFFF, 0xFFFE)},
};

TEST(EmuFromInt32, ConvertsExactly) {
    for (const IntCase& c : int_cases) {
        SCOPED_TRACE(c.value);
        EmuReal z = make(EMU_NAN, 1, 99, 1, 2, 3, 4);
        emu_from_int32(c.value, z);
        EXPECT_EQ(describe(z), describe(c.expected));
    }
}

// ---- Arithmetic: worked cases -----------------------------------------------------------

const EmuReal tiny = make(EMU_NORMAL, 0, -100, 0x8000);        // 2^-101
// Its exponent is the largest that fits the field. Doubling it gives 32768, which wraps to -32768,
// and rounding then raises that to -32767 with mantissa 0x4000.
const EmuReal huge = make(EMU_NORMAL, 0, 32767, 0x8000);       // 2^32766
// Squaring it adds the exponents to -65534, and normalizing makes that -65535, which wraps to 1 in
// 16 bits. The expected product is therefore the record for 1.
const EmuReal smallest = make(EMU_NORMAL, 0, -32767, 0x8000);  // 2^-32768
const EmuReal plus_inf = make(EMU_INFINITY, 0, EMU_MIN_EXPONENT, 0);
const EmuReal minus_inf = make(EMU_INFINITY, 1, EMU_MIN_EXPONENT, 0);

// 1/3 is 2/3 * 2^-1, and 2/3 in binary is 1010 repeated. Truncation turns the last word from
// 0xAAAA into 0xAAA8.
const EmuReal one_third = make(EMU_NORMAL, 0, -1, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAA8);

// One operation on two operands with the complete record it must give.
struct ArithCase {
    const char* name;
    Op op;
    EmuReal x;
    EmuReal y;
    EmuReal expected;
};

// Built at start-up, in part by calling emu_from_int32, so the constants it copies must be defined
// above it in this file. 7 / 2 is 3.5, or 0.875 * 2^2, hence 0xE000 with exponent 2. In 1 - tiny
// the small operand shrinks to a sticky 1; subtracting it borrows through the whole mantissa, one
// normalizing shift gives exponent 0, and truncation leaves 0xFFF8 in the last word. In 1 + tiny
// the same bit is cut off. Exact cancellation gives a positive zero that keeps the operands'
// exponent.
const ArithCase arith_cases[] = {
    {"7 / 2", Op::div, from_int(7), from_int(2), make(EMU_NORMAL, 0, 2, 0xE000)},
    {"1 / 3", Op::div, from_int(1), from_int(3),
     make(EMU_NORMAL, 0, -1, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAA8)},
    {"2 / 3", Op::div, from_int(2), from_int(3),
     make(EMU_NORMAL, 0, 0, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAA8)},
    {"-6 / 4", Op::div, from_int(-6), from_int(4), make(EMU_NORMAL, 1, 1, 0xC000)},
    {"3 * 5", Op::mul, from_int(3), from_int(5), make(EMU_NORMAL, 0, 4, 0xF000)},
    {"3 * 3", Op::mul, from_int(3), from_int(3), make(EMU_NORMAL, 0, 4, 0x9000)},
    {"2 * 2", Op::mul, from_int(2), from_int(2), make(EMU_NORMAL, 0, 3, 0x8000)},
    {"-3 * 5", Op::mul, from_int(-3), from_int(5), make(EMU_NORMAL, 1, 4, 0xF000)},
    {"3 + 5", Op::add, from_int(3), from_int(5), make(EMU_NORMAL, 0, 4, 0x8000)},
    {"3 - 5", Op::sub, from_int(3), from_int(5), make(EMU_NORMAL, 1, 2, 0x8000)},
    {"5 - 3", Op::sub, from_int(5), from_int(3), make(EMU_NORMAL, 0, 2, 0x8000)},
    {"-3 + 5", Op::add, from_int(-3), from_int(5), make(EMU_NORMAL, 0, 2, 0x8000)},
    {"3 - -5", Op::sub, from_int(3), from_int(-5), make(EMU_NORMAL, 0, 4, 0x8000)},
    {"3 - 3", Op::sub, from_int(3), from_int(3), make(EMU_ZERO, 0, 2, 0)},
    {"-3 - -3", Op::sub, from_int(-3), from_int(-3), make(EMU_ZERO, 0, 2, 0)},
    {"-3 + 3", Op::add, from_int(-3), from_int(3), make(EMU_ZERO, 0, 2, 0)},
    {"1 - tiny", Op::sub, from_int(1), tiny,
     make(EMU_NORMAL, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFF8)},
    {"tiny - 1", Op::sub, tiny, from_int(1),
     make(EMU_NORMAL, 1, 0, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFF8)},
    {"1 + tiny", Op::add, from_int(1), tiny, make(EMU_NORMAL, 0, 1, 0x8000)},
    {"1 + 1/3", Op::add, from_int(1), one_third,
     make(EMU_NORMAL, 0, 1, 0xAAAA, 0xAAAA, 0xAAAA, 0xAAA8)},
    {"huge * 2", Op::mul, huge, from_int(2), make(EMU_NORMAL, 0, -32767, 0x4000)},
    {"huge + huge", Op::add, huge, huge, make(EMU_NORMAL, 0, -32767, 0x4000)},
    {"smallest * smallest", Op::mul, smallest, smallest, make(EMU_NORMAL, 0, 1, 0x8000)},
    {"+inf + +inf", Op::add, plus_inf, plus_inf, the_nan},
    {"+inf - +inf", Op::sub, plus_inf, plus_inf, the_nan},
    {"-inf + +inf", Op::add, minus_inf, plus_inf, the_nan},
    {"0 * inf", Op::mul, from_int(0), plus_inf, the_nan},
    {"inf * 0", Op::mul, plus_inf, from_int(0), the_nan},
    {"0 / 0", Op::div, from_int(0), from_int(0), the_nan},
    {"inf / inf", Op::div, plus_inf, minus_inf, the_nan},
    {"5 / 0", Op::div, from_int(5), from_int(0), make(EMU_INFINITY, 0, EMU_MIN_EXPONENT, 0)},
    {"-5 / 0", Op::div, from_int(-5), from_int(0), make(EMU_INFINITY, 1, EMU_MIN_EXPONENT, 0)},
    {"0 / 5", Op::div, from_int(0), from_int(5), make(EMU_ZERO, 0, EMU_MIN_EXPONENT, 0)},
    {"0 / -5", Op::div, from_int(0), from_int(-5), make(EMU_ZERO, 1, EMU_MIN_EXPONENT, 0)},
    {"0 - 5", Op::sub, from_int(0), from_int(5), make(EMU_NORMAL, 1, 3, 0xA000)},
    {"5 + 0", Op::add, from_int(5), from_int(0), make(EMU_NORMAL, 0, 3, 0xA000)},
    // Subnormal operands: a difference is not normalized, and one below 8
    // keeps its kind with the mantissa truncated away.
    {"subnormal - subnormal", Op::sub, make(EMU_SUBNORMAL, 0, 3, 0, 0, 0, 0x0D),
     make(EMU_SUBNORMAL, 0, 3, 0, 0, 0, 0x08), make(EMU_SUBNORMAL, 0, 3, 0)},
    {"subnormal + subnormal", Op::add, make(EMU_SUBNORMAL, 0, 3, 0x2000),
     make(EMU_SUBNORMAL, 0, 3, 0x1000), make(EMU_SUBNORMAL, 0, 3, 0x3000)},
    {"subnormal + subnormal to top bit", Op::add, make(EMU_SUBNORMAL, 0, 3, 0x4000),
     make(EMU_SUBNORMAL, 0, 3, 0x4000), make(EMU_NORMAL, 0, 3, 0x8000)},
    {"normal - subnormal normalizes", Op::sub, make(EMU_NORMAL, 0, 3, 0x8000),
     make(EMU_SUBNORMAL, 0, 3, 0x7000), make(EMU_SUBNORMAL, 0, 0, 0x8000)},
    {"subnormal * normal", Op::mul, make(EMU_SUBNORMAL, 1, 3, 0x0100), from_int(1),
     make(EMU_SUBNORMAL, 1, -4, 0x8000)},
    {"subnormal / normal keeps dividend kind", Op::div, make(EMU_SUBNORMAL, 0, 3, 0x4000),
     from_int(1), make(EMU_SUBNORMAL, 0, 2, 0x8000)},
    {"normal / subnormal", Op::div, from_int(1), make(EMU_SUBNORMAL, 0, 3, 0x4000),
     make(EMU_NORMAL, 0, 0, 0x8000)},
    // Finite records without mantissa bits are outside the format.
    {"empty * normal is a signed zero", Op::mul, make(EMU_SUBNORMAL, 1, 3, 0), from_int(3),
     make(EMU_ZERO, 1, EMU_MIN_EXPONENT, 0)},
    {"normal * empty", Op::mul, from_int(-3), make(EMU_NORMAL, 0, 3, 0),
     make(EMU_ZERO, 1, EMU_MIN_EXPONENT, 0)},
    {"empty / empty", Op::div, make(EMU_SUBNORMAL, 1, 3, 0), make(EMU_NORMAL, 0, 3, 0), the_nan},
    {"empty / normal", Op::div, make(EMU_SUBNORMAL, 1, 3, 0), from_int(-3),
     make(EMU_ZERO, 0, EMU_MIN_EXPONENT, 0)},
    {"normal / empty", Op::div, from_int(-3), make(EMU_SUBNORMAL, 0, 3, 0),
     make(EMU_INFINITY, 0, EMU_MIN_EXPONENT, 0)},
    {"0 / empty", Op::div, from_int(0), make(EMU_SUBNORMAL, 0, 3, 0), the_nan},
    {"empty / 0", Op::div, make(EMU_NORMAL, 0, 3, 0), from_int(0), the_nan},
};

TEST(EmuArithmetic, WorkedCases) {
    for (const ArithCase& c : arith_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(apply(c.op, c.x, c.y)), describe(c.expected));
    }
}

// The zero-zero cell spelled out result by result, independent of the
// formula the table test below shares with the code.
struct ZeroSumCase {
    uint8_t x_sign;
    int op;
    uint8_t y_sign;
    uint8_t result_sign;
};
// These are the eight combinations of two signs and two operations. The result is negative just
// twice, for -0 + -0 and for -0 - +0.
constexpr ZeroSumCase zero_sum_cases[] = {
    {1, emu_op_add, 1, 1},      {1, emu_op_subtract, 0, 1}, {0, emu_op_subtract, 1, 0},
    {0, emu_op_add, 0, 0},      {0, emu_op_add, 1, 0},      {1, emu_op_add, 0, 0},
    {0, emu_op_subtract, 0, 0}, {1, emu_op_subtract, 1, 0},
};

TEST(EmuArithmetic, SignedZeroSumsAndDifferences) {
    for (const ZeroSumCase& c : zero_sum_cases) {
        SCOPED_TRACE(testing::Message() << (c.x_sign ? "-0" : "+0") << (c.op ? " - " : " + ")
                                        << (c.y_sign ? "-0" : "+0"));
        // The two zeros have different exponents, so the 21 in the result proves that x was copied
        // and no fresh zero was made.
        const EmuReal x = make(EMU_ZERO, c.x_sign, 21, 0);
        const EmuReal y = make(EMU_ZERO, c.y_sign, -4, 0);
        EXPECT_EQ(describe(apply(c.op ? Op::sub : Op::add, x, y)),
                  describe(make(EMU_ZERO, c.result_sign, 21, 0)));
    }
}

TEST(EmuArithmetic, KindCodesOutsideTheFormatLeaveTheResult) {
    // Kind 5 is one past the five kinds that the special-value tables cover.
    const EmuReal odd = make(5, 0, 3, 0x8000);
    for (Op op : {Op::add, Op::sub, Op::mul, Op::div}) {
        SCOPED_TRACE(op_name(op));
        // Calls the operations directly instead of through apply, because the result must start
        // from a known record with its low bits set.
        EmuReal z = make(EMU_NORMAL, 1, 4, 0x9000, 0, 0, 0x000F);
        switch (op) {
        case Op::add: emu_add_sub(emu_op_add, odd, odd, z); break;
        case Op::sub: emu_add_sub(emu_op_subtract, odd, from_int(1), z); break;
        case Op::mul: emu_mul(odd, odd, z); break;
        case Op::div: emu_div(odd, the_nan, z); break;
        }
        // Only the rounding step touched it.
        EXPECT_EQ(describe(z), describe(make(EMU_NORMAL, 1, 4, 0x9000, 0, 0, 0x0008)));
    }
}

// ---- Arithmetic: the special-value tables -------------------------------------------------

// What a cell of an operation's 5 x 5 table gives.
enum class Cell {
    // Both operands are finite and not of the zero kind. The table has no fixed answer for these,
    // so its test skips them.
    general,
    copy_x,
    copy_y,
    copy_x_xor,     // copy of x, sign x.sign XOR y.sign
    copy_y_xor,     // copy of y, sign x.sign XOR y.sign
    copy_y_op,      // copy of y, sign y.sign XOR op
    zero_zero_add,  // copy of x, sign 0 when x.sign XOR y.sign differs from op
    nan,
    pick_second,    // emu_pick_nan with flag 1
    pick_first,     // emu_pick_nan with flag 0
    fresh_zero,     // emu_set_zero, sign x.sign XOR y.sign
    fresh_inf,      // emu_set_infinity, sign x.sign XOR y.sign
};
using C = Cell;

// Rows are the kind of x and columns the kind of y, in the numeric order of the kind codes: zero,
// subnormal, normal, infinity, NaN. Two infinities give NaN whatever their signs, even for +inf +
// +inf. A finite x with an infinite y takes y with the operation applied to its sign, so 5 - +inf
// is -inf.
constexpr Cell add_sub_table[5][5] = {
    {C::zero_zero_add, C::copy_y_op, C::copy_y_op, C::copy_y_op, C::copy_y},
    {C::copy_x, C::general, C::general, C::copy_y_op, C::copy_y},
    {C::copy_x, C::general, C::general, C::copy_y_op, C::copy_y},
    {C::copy_x, C::copy_x, C::copy_x, C::nan, C::copy_y},
    {C::copy_x, C::copy_x, C::copy_x, C::copy_x, C::pick_second},
};
// Zero times infinity is NaN in either order. Other zeros and infinities are copies that keep the
// operand's exponent and take the product's sign, while a copied NaN keeps its own sign.
constexpr Cell mul_table[5][5] = {
    {C::copy_x_xor, C::copy_x_xor, C::copy_x_xor, C::nan, C::copy_y},
    {C::copy_y_xor, C::general, C::general, C::copy_y_xor, C::copy_y},
    {C::copy_y_xor, C::general, C::general, C::copy_y_xor, C::copy_y},
    {C::nan, C::copy_x_xor, C::copy_x_xor, C::copy_x_xor, C::copy_y},
    {C::copy_x, C::copy_x, C::copy_x, C::copy_x, C::pick_first},
};
// Zeros and infinities are made afresh here, not copied as in the product, so they carry
// EMU_MIN_EXPONENT and an empty mantissa whatever the operands held.
constexpr Cell div_table[5][5] = {
    {C::nan, C::fresh_zero, C::fresh_zero, C::fresh_zero, C::copy_y},
    {C::fresh_inf, C::general, C::general, C::fresh_zero, C::copy_y},
    {C::fresh_inf, C::general, C::general, C::fresh_zero, C::copy_y},
    {C::fresh_inf, C::fresh_inf, C::fresh_inf, C::nan, C::copy_y},
    {C::copy_x, C::copy_x, C::copy_x, C::copy_x, C::pick_first},
};

// One operand of each kind and sign; the finite ones have low bits set, so
// a copy shows the rounding step, and the specials carry odd exponents and
// mantissas, so a copy can be told from a fresh value.
EmuReal sample(int kind, int sign, int variant) {
    switch (kind) {
    case EMU_ZERO: return make(EMU_ZERO, static_cast<uint8_t>(sign), 21, 0);
    case EMU_SUBNORMAL:
        return make(EMU_SUBNORMAL, static_cast<uint8_t>(sign), -5, 0x0123, 0, 0, 0x0017);
    case EMU_NORMAL: return make(EMU_NORMAL, static_cast<uint8_t>(sign), 9, 0x9000, 0, 0, 0x000F);
    case EMU_INFINITY: return make(EMU_INFINITY, static_cast<uint8_t>(sign), 33, 0, 0, 0, 0x0003);
    // The exponent differs between variants, so with equal mantissas the text still tells which
    // NaN was chosen.
    default:
        // variant 0 and 1: equal mantissas; 2: a larger one
        return make(EMU_NAN, static_cast<uint8_t>(sign), static_cast<int16_t>(100 + variant),
                    variant == 2 ? 0x6000 : 0x4000);
    }
}

// The rounding step as far as the samples need it: their exponents are in range, so clearing three
// bits is enough. 0x000F becomes 0x0008, and the special kinds stay as they are.
EmuReal rounded(EmuReal x) {
    if (x.kind == EMU_SUBNORMAL || x.kind == EMU_NORMAL) {
        x.mantissa[3] &= 0xFFF8;
    }
    return x;
}

// Turns a table cell into the record to expect, using nothing from the code under test but its
// constants.
EmuReal expected_cell(Cell cell, int op, const EmuReal& x, const EmuReal& y) {
    const uint8_t xor_sign = static_cast<uint8_t>(x.sign ^ y.sign);
    EmuReal z{};
    switch (cell) {
    case C::general: break;
    case C::copy_x: z = x; break;
    case C::copy_y: z = y; break;
    case C::copy_x_xor: z = x; z.sign = xor_sign; break;
    case C::copy_y_xor: z = y; z.sign = xor_sign; break;
    case C::copy_y_op: z = y; z.sign = static_cast<uint8_t>(y.sign ^ op); break;
    case C::zero_zero_add:
        z = x;
        // For -0 + -0 the signs XOR to 0, equal to the add code, so the minus stays. For -0 + +0
        // they XOR to 1 and the sign is cleared.
        if (xor_sign != op) z.sign = 0;
        break;
    case C::nan: z = the_nan; break;
    case C::pick_second:
    case C::pick_first:
        // On a tie the two flags differ: second means y, first means x. Otherwise the larger
        // mantissa wins under both.
        if (x.mantissa == y.mantissa) {
            z = cell == C::pick_second ? y : x;
        } else {
            z = mant64(x.mantissa) > mant64(y.mantissa) ? x : y;
        }
        break;
    case C::fresh_zero: z = make(EMU_ZERO, xor_sign, EMU_MIN_EXPONENT, 0); break;
    case C::fresh_inf: z = make(EMU_INFINITY, xor_sign, EMU_MIN_EXPONENT, 0); break;
    }
    return rounded(z);
}

TEST(EmuArithmetic, SpecialValueTablesForEverySignAndOperation) {
    for (Op op : {Op::add, Op::sub, Op::mul, Op::div}) {
        // Addition and subtraction share one table; the operation code passed to expected_cell
        // tells them apart.
        const Cell(*table)[5] =
            op == Op::mul ? mul_table : op == Op::div ? div_table : add_sub_table;
        const int op_code = op == Op::sub ? 1 : 0;
        for (int x_kind = 0; x_kind < 5; ++x_kind) {
            for (int y_kind = 0; y_kind < 5; ++y_kind) {
                const Cell cell = table[x_kind][y_kind];
                if (cell == C::general) {
                    continue;
                }
                // Bit 0 is the sign of x and bit 1 that of y, so four rounds cover the sign pairs.
                for (int signs = 0; signs < 4; ++signs) {
                    // Matters for NaN: x uses variant 0, so variant 1 gives y an equal mantissa
                    // and variant 2 a larger one.
                    for (int variant = 1; variant <= 2; ++variant) {
                        const EmuReal x = sample(x_kind, signs & 1, 0);
                        const EmuReal y = sample(y_kind, signs >> 1, variant);
                        SCOPED_TRACE(describe(x) + " " + op_name(op) + " " + describe(y));
                        EXPECT_EQ(describe(apply(op, x, y)),
                                  describe(expected_cell(cell, op_code, x, y)));
                    }
                }
            }
        }
    }
}

// ---- Arithmetic: general cases against independent references ------------------------------

// Reference for one exact value truncated to the format: the 64-bit
// mantissa of a positive value, normalized, with its low 3 bits cleared.
EmuReal finite(uint8_t sign, int exponent, uint64_t mantissa) {
    // The mask leaves 61 bits. The caller must pass a mantissa with its top bit set, since nothing
    // is normalized here.
    return EmuReal{EMU_NORMAL, sign, static_cast<int16_t>(exponent),
                   words(mantissa & ~uint64_t{7})};
}

// floor(a * 2^shift / b) for a, b below 2^16 and a result below 2^64, by
// schoolbook division in 32-bit digits.
uint64_t scaled_quotient(uint32_t a, int shift, uint32_t b) {
    // Holds the numerator as a 128-bit number. For 1 / 3 the shift is 65, which puts a 2 into
    // digits[2]; dividing by 3 then gives 0xAAAAAAAA in each of the two low digits.
    uint32_t digits[4] = {0, 0, 0, 0};  // digits[0] least significant
    const uint64_t shifted = static_cast<uint64_t>(a) << (shift % 32);
    digits[shift / 32] = static_cast<uint32_t>(shifted);
    // A numerator that starts in the top digit has no digit above it to write to.
    if (shift / 32 + 1 < 4) {
        digits[shift / 32 + 1] = static_cast<uint32_t>(shifted >> 32);
    }
    uint64_t remainder = 0;
    uint32_t quotient[4] = {0, 0, 0, 0};
    for (int i = 3; i >= 0; --i) {
        // The remainder is below b and so below 2^16. The value therefore fits in 48 bits, and its
        // quotient fits in one 32-bit digit.
        const uint64_t current = (remainder << 32) | digits[i];
        quotient[i] = static_cast<uint32_t>(current / b);
        remainder = current % b;
    }
    // A result below 2^64 leaves the upper two quotient digits at zero, so they can be dropped.
    return (static_cast<uint64_t>(quotient[1]) << 32) | quotient[0];
}

// The exact quotient a / b, truncated to 61 bits.
EmuReal exact_quotient(int32_t a, int32_t b) {
    const uint32_t a_abs = static_cast<uint32_t>(a < 0 ? -a : a);
    const uint32_t b_abs = static_cast<uint32_t>(b < 0 ? -b : b);
    // Smallest e with a < b * 2^e, so the fraction a / b / 2^e is in [1/2, 1).
    int e = -20;
    // Both sides are scaled by 2^20, so a negative e needs no right shift that would lose bits.
    // For 7 / 2 the loop stops at e = 2, since 7 < 2 * 4, and the fraction is 7/8. Starting at -20
    // is low enough because the smallest ratio used, 1 / 50000, is above 2^-16.
    while (static_cast<uint64_t>(a_abs) << 20 >= (static_cast<uint64_t>(b_abs) << (e + 20))) {
        ++e;
    }
    // Scaling by 64 - e places the leading 1 of the fraction in bit 63, which is what finite
    // expects.
    return finite(static_cast<uint8_t>((a < 0) != (b < 0)), e, scaled_quotient(a_abs, 64 - e, b_abs));
}

std::vector<int32_t> sample_integers() {
    std::vector<int32_t> values;
    for (int32_t v = 1; v <= 40; ++v) {
        values.push_back(v);
        values.push_back(-v);
    }
    // These stay below 2^16, as scaled_quotient requires.
    for (int32_t v : {255, 4096, 12345, 32767, 40000, 49999, 50000}) {
        values.push_back(v);
        values.push_back(-v);
    }
    return values;
}

TEST(EmuGeneral, QuotientsOfIntegersAreExactRationalsTruncated) {
    const std::vector<int32_t> values = sample_integers();
    for (int32_t a : values) {
        for (int32_t b : values) {
            SCOPED_TRACE(testing::Message() << a << " / " << b);
            // ASSERT ends the test at the first mismatch; the loops make 94 * 94 pairs, and one
            // fault could otherwise print thousands of failures.
            ASSERT_EQ(describe(apply(Op::div, from_int(a), from_int(b))),
                      describe(exact_quotient(a, b)));
        }
    }
}

// Operands for products and sums: quotients like those of the benchmark's
// fill, and a few far apart in exponent.
std::vector<EmuReal> sample_quotients() {
    std::vector<EmuReal> values;
    for (int32_t a : {1, -2, 3, 7, -11, 49999, -12345, 40000}) {
        for (int32_t b : {1, 3, -7, 10, 49998, 50000}) {
            values.push_back(exact_quotient(a, b));
        }
    }
    // Exponents 70 and -70 lie more than 64 apart, so in a sum the smaller operand shrinks to a
    // sticky bit. The second mantissa has the lowest bit the format keeps.
    values.push_back(finite(0, 70, 0xFFFFFFFFFFFFFFF8u));
    values.push_back(finite(1, -70, 0x8000000000000008u));
    values.push_back(finite(0, -8, 0xC000000000000000u));
    return values;
}

// The 128-bit product of the mantissas from 32-bit halves, normalized, high
// half kept.
EmuReal reference_product(const EmuReal& x, const EmuReal& y) {
    const uint64_t a = mant64(x.mantissa);
    const uint64_t b = mant64(y.mantissa);
    const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32;
    const uint64_t b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
    const uint64_t lo_lo = a_lo * b_lo;
    const uint64_t mid1 = a_hi * b_lo;
    const uint64_t mid2 = a_lo * b_hi;
    // Adds three values below 2^32, so the sum cannot overflow; its upper half is the carry into
    // the high word.
    const uint64_t middle = (lo_lo >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu);
    uint64_t high = a_hi * b_hi + (mid1 >> 32) + (mid2 >> 32) + (middle >> 32);
    const uint64_t low = (middle << 32) | (lo_lo & 0xFFFFFFFFu);
    int exponent = x.exponent + y.exponent;
    // Two fractions from 1/2 up to 1 have a product of at least 1/4, so one shift is enough, and
    // its new low bit comes from the lower half. For 2 * 2 the high word is 2^62 and the exponent
    // 4; the shift gives 2^63 and 3.
    if ((high >> 63) == 0) {
        high = (high << 1) | (low >> 63);
        --exponent;
    }
    return finite(static_cast<uint8_t>(x.sign ^ y.sign), exponent, high);
}

// The sum or difference with 64-bit words: the smaller operand aligned with
// its lost bits folded into bit 0, the magnitudes added with the carry
// brought back in at the top, or subtracted and normalized.
EmuReal reference_sum(int op, const EmuReal& x, const EmuReal& y) {
    uint64_t a = mant64(x.mantissa);
    uint64_t b = mant64(y.mantissa);
    // Subtracting is adding y with its sign flipped. This relies on the operation codes being 0
    // for add and 1 for subtract.
    const int y_sign = y.sign ^ op;
    const int shift = x.exponent - y.exponent;
    auto align = [](uint64_t m, int n) -> uint64_t {
        // A shift by 64 or more is undefined for a 64-bit value. The operand is not zero, so what
        // remains of it is the sticky bit.
        if (n >= 64) return 1;
        const uint64_t lost = m & ((uint64_t{1} << n) - 1);
        return (m >> n) | (lost != 0 ? 1 : 0);
    };
    int exponent = x.exponent;
    int sign = x.sign;
    if (shift > 0) {
        b = align(b, shift);
    } else if (shift < 0) {
        a = align(a, -shift);
        // The operand with the larger exponent sets the exponent of the result and, for now, its
        // sign.
        exponent = y.exponent;
        sign = y_sign;
    }
    if (x.sign == y_sign) {
        const uint64_t sum = a + b;
        // An unsigned sum smaller than one of its terms has wrapped. For 3 + 5, 0x6000 and 0xA000
        // in the top words add up to 0 with a carry; the carry returns as the top bit and the
        // exponent goes from 3 to 4.
        if (sum < a) {
            return finite(static_cast<uint8_t>(sign), exponent + 1, (sum >> 1) | (uint64_t{1} << 63));
        }
        return finite(static_cast<uint8_t>(sign), exponent, sum);
    }
    uint64_t difference = a - b;
    // The larger magnitude decides the sign. With equal exponents this can be either operand, so
    // the sign chosen above may have to change.
    if (a < b) {
        difference = b - a;
        sign = y_sign;
    }
    // Must come before the leading-zero count, because __builtin_clzll is undefined for 0. Exact
    // cancellation gives sign 0 whatever the operands were.
    if (difference == 0) {
        return EmuReal{EMU_ZERO, 0, static_cast<int16_t>(exponent), {0, 0, 0, 0}};
    }
    const int leading_zeros = __builtin_clzll(difference);
    return finite(static_cast<uint8_t>(sign), exponent - leading_zeros, difference << leading_zeros);
}

TEST(EmuGeneral, ProductsMatchTheTruncatedMantissaProduct) {
    const std::vector<EmuReal> values = sample_quotients();
    for (const EmuReal& x : values) {
        for (const EmuReal& y : values) {
            SCOPED_TRACE(describe(x) + " * " + describe(y));
            ASSERT_EQ(describe(apply(Op::mul, x, y)), describe(reference_product(x, y)));
        }
    }
}

TEST(EmuGeneral, SumsAndDifferencesMatchTheWideWordModel) {
    std::vector<EmuReal> values = sample_quotients();
    // Equal magnitudes and neighbours, for cancellation.
    values.push_back(finite(0, 1, 0x8000000000000000u));
    values.push_back(finite(1, 1, 0x8000000000000000u));
    values.push_back(finite(0, 1, 0x8000000000000008u));
    // This is 1 - 2^-61, just below 1 but with the next lower exponent. Taking it from 1 aligns it
    // to 0x7FFFFFFFFFFFFFFC and leaves a difference of 4, so 61 leading zeros bring the exponent
    // from 1 to -60.
    values.push_back(finite(0, 0, 0xFFFFFFFFFFFFFFF8u));
    // The same code goes to reference_sum as a sign flip and selects the operation to test.
    for (int op : {emu_op_add, emu_op_subtract}) {
        for (const EmuReal& x : values) {
            for (const EmuReal& y : values) {
                SCOPED_TRACE(describe(x) + (op == 0 ? " + " : " - ") + describe(y));
                ASSERT_EQ(describe(apply(op == 0 ? Op::add : Op::sub, x, y)),
                          describe(reference_sum(op, x, y)));
            }
        }
    }
}

}  // namespace
