// Software floating point: a number with kind, sign, 16-bit exponent and a
// 64-bit mantissa kept as four 16-bit words, and the arithmetic on it. No
// machine floating point is used; the word-at-a-time and bit-at-a-time steps
// are the work the floating-point emulation test times.
#pragma once

#include <array>
#include <cstdint>

// Class of a value, stored in EmuReal::kind.
enum EmuKind : uint8_t {
    EMU_ZERO = 0,       // zero with a sign
    EMU_SUBNORMAL = 1,  // finite, non-zero, mantissa not necessarily normalized
    EMU_NORMAL = 2,     // finite, non-zero, normalized when it is made
    EMU_INFINITY = 3,   // infinity with a sign
    EMU_NAN = 4,        // not a number
};

// 0x8001 and 0x7FFF: -32768 is left as the one exponent below the range.
constexpr int16_t EMU_MIN_EXPONENT = -32767;
constexpr int16_t EMU_MAX_EXPONENT = 32767;

constexpr int emu_mantissa_words = 4;
// mantissa[0] is the most significant word; bit 15 of it is worth one half.
using EmuMantissa = std::array<uint16_t, emu_mantissa_words>;

// A finite value is (-1)^sign x 0.mantissa x 2^exponent.
struct EmuReal {
    uint8_t kind;      // an EmuKind code
    uint8_t sign;      // 0 positive, 1 negative
    int16_t exponent;  // arithmetic on it wraps modulo 2^16
    EmuMantissa mantissa;
};

static_assert(sizeof(EmuReal) == 12, "EmuReal is a 12-byte record");

// ---- Special values -----------------------------------------------------------

void emu_set_zero(EmuReal& x, int sign);
void emu_set_infinity(EmuReal& x, int sign);
void emu_set_nan(EmuReal& x);

// ---- Mantissa primitives --------------------------------------------------------
// The carry word is 0 or 1 for the add and subtract steps. The one-bit shifts
// take any non-zero carry as an incoming 1 and leave 0x8000 or 0 (left shift)
// or 1 or 0 (right shift) for the bit that went out.

int emu_mant_is_zero(const EmuMantissa& mantissa);
void emu_add16_carry(uint16_t& carry, uint16_t& out, uint16_t a, uint16_t b);
void emu_sub16_borrow(uint16_t& borrow, uint16_t& out, uint16_t a, uint16_t b);
void emu_mant_shl1(uint16_t& carry, EmuMantissa& mantissa);
void emu_mant_shr1(uint16_t& carry, EmuMantissa& mantissa);
// Right shift by n bits that keeps any 1 bit shifted out as bit 0 of
// mantissa[3]; n of 64 or more leaves 0, 0, 0, 1. The exponent is untouched.
void emu_mant_sticky_shr(EmuReal& x, int n);

// ---- Normalization and rounding -------------------------------------------------

// Leaves an all-zero mantissa as it is: there is no bit to bring to the top.
void emu_normalize(EmuReal& x);
void emu_denormalize(EmuReal& x, int min_exponent);
// Ends every operation: brings an exponent of -32768 into range, then
// truncates to 61 significant bits.
void emu_round(EmuReal& x);
// z receives the NaN with the larger mantissa; equal mantissas give y when
// flag is non-zero, x when it is 0.
void emu_pick_nan(const EmuReal& x, const EmuReal& y, EmuReal& z, int flag);

void emu_from_int32(int32_t value, EmuReal& z);

// ---- Arithmetic ------------------------------------------------------------------
// z must be a record distinct from x and y; x and y are never changed.

constexpr int emu_op_add = 0;
constexpr int emu_op_subtract = 1;

void emu_add_sub(int op, const EmuReal& x, const EmuReal& y, EmuReal& z);
void emu_mul(const EmuReal& x, const EmuReal& y, EmuReal& z);
void emu_div(const EmuReal& x, const EmuReal& y, EmuReal& z);

// ---- Floating-point emulation test ---------------------------------------------------

// Operation of element i, at position i mod 16: 0 add, 1 subtract,
// 2 multiply, 3 divide.
constexpr int emf_op_table_size = 16;
extern const std::array<uint8_t, emf_op_table_size> emf_op_table;

void emf_fill_operands(EmuReal* a, EmuReal* b, uint32_t n);
uint32_t fp_emulation_pass(const EmuReal* a, const EmuReal* b, EmuReal* c, uint32_t n,
                           uint32_t loops);
