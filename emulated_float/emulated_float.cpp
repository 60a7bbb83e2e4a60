// The emulated arithmetic. Mantissas are handled one 16-bit word at a time
// with the carry word passed along, and every shift by n bits is n one-bit
// shifts: the floating-point emulation test times exactly this granularity,
// so no step may be done with wider words or bit-scan instructions.
#include "emulated_float/emulated_float.h"

#include <cstdio>

// Exponent arithmetic wraps modulo 2^16; overflow is never detected.
static int16_t emu_wrap_exponent(int value) {
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

static uint8_t emu_xor_sign(const EmuReal& x, const EmuReal& y) {
    return static_cast<uint8_t>(x.sign ^ y.sign);
}

// ---- Special values -----------------------------------------------------------

void emu_set_zero(EmuReal& x, int sign) {
    x.kind = EMU_ZERO;
    x.sign = static_cast<uint8_t>(sign);
    x.exponent = EMU_MIN_EXPONENT;
    x.mantissa = {0, 0, 0, 0};
}

void emu_set_infinity(EmuReal& x, int sign) {
    x.kind = EMU_INFINITY;
    x.sign = static_cast<uint8_t>(sign);
    x.exponent = EMU_MIN_EXPONENT;
    x.mantissa = {0, 0, 0, 0};
}

void emu_set_nan(EmuReal& x) {
    x.kind = EMU_NAN;
    x.sign = 1;
    x.exponent = EMU_MAX_EXPONENT;
    x.mantissa = {0x4000, 0, 0, 0};
}

// ---- Mantissa primitives --------------------------------------------------------

int emu_mant_is_zero(const EmuMantissa& mantissa) {
    for (int i = 0; i < emu_mantissa_words; ++i) {
        if (mantissa[i] != 0) {
            return 0;
        }
    }
    return 1;
}

void emu_add16_carry(uint16_t& carry, uint16_t& out, uint16_t a, uint16_t b) {
    const uint32_t sum = static_cast<uint32_t>(a) + b + carry;
    out = static_cast<uint16_t>(sum);
    carry = static_cast<uint16_t>((sum >> 16) & 1u);
}

void emu_sub16_borrow(uint16_t& borrow, uint16_t& out, uint16_t a, uint16_t b) {
    const int32_t difference = static_cast<int32_t>(a) - b - borrow;
    out = static_cast<uint16_t>(difference);
    borrow = static_cast<uint16_t>((static_cast<uint32_t>(difference) >> 16) & 1u);
}

void emu_mant_shl1(uint16_t& carry, EmuMantissa& mantissa) {
    uint16_t incoming = carry != 0 ? 1 : 0;
    uint16_t top_bit = 0;
    for (int i = emu_mantissa_words - 1; i >= 0; --i) {
        top_bit = mantissa[i] & 0x8000u;
        mantissa[i] = static_cast<uint16_t>((mantissa[i] << 1) | incoming);
        incoming = top_bit != 0 ? 1 : 0;
    }
    carry = top_bit;
}

void emu_mant_shr1(uint16_t& carry, EmuMantissa& mantissa) {
    uint16_t incoming = carry != 0 ? 0x8000u : 0;
    uint16_t low_bit = 0;
    for (int i = 0; i < emu_mantissa_words; ++i) {
        low_bit = mantissa[i] & 1u;
        mantissa[i] = static_cast<uint16_t>((mantissa[i] >> 1) | incoming);
        incoming = low_bit != 0 ? 0x8000u : 0;
    }
    carry = low_bit;
}

void emu_mant_sticky_shr(EmuReal& x, int n) {
    if (x.kind == EMU_ZERO) {
        return;
    }
    if (n >= 64) {
        x.mantissa = {0, 0, 0, 1};
        return;
    }
    for (int i = 0; i < n; ++i) {
        uint16_t carry = 0;
        emu_mant_shr1(carry, x.mantissa);
        if (carry != 0) {
            x.mantissa[3] |= 1u;
        }
    }
}

// Word-by-word sum and difference of whole mantissas, least significant word
// first, leaving the final carry or borrow in the carry word (which starts
// at 0). out may be one of the operands.
static void emu_mant_add(uint16_t& carry, EmuMantissa& out, const EmuMantissa& a,
                         const EmuMantissa& b) {
    carry = 0;
    for (int i = emu_mantissa_words - 1; i >= 0; --i) {
        emu_add16_carry(carry, out[i], a[i], b[i]);
    }
}

static void emu_mant_sub(uint16_t& borrow, EmuMantissa& out, const EmuMantissa& a,
                         const EmuMantissa& b) {
    borrow = 0;
    for (int i = emu_mantissa_words - 1; i >= 0; --i) {
        emu_sub16_borrow(borrow, out[i], a[i], b[i]);
    }
}

// 1 when a >= b as unsigned 64-bit numbers; the first unequal word decides.
static int emu_mant_at_least(const EmuMantissa& a, const EmuMantissa& b) {
    for (int i = 0; i < emu_mantissa_words; ++i) {
        if (a[i] != b[i]) {
            return a[i] > b[i] ? 1 : 0;
        }
    }
    return 1;
}

// ---- Normalization and rounding -------------------------------------------------

// The shifting itself, for a mantissa known to be non-zero.
static void emu_normalize_nonzero(EmuReal& x) {
    while ((x.mantissa[0] & 0x8000u) == 0) {
        uint16_t carry = 0;
        emu_mant_shl1(carry, x.mantissa);
        x.exponent = emu_wrap_exponent(x.exponent - 1);
    }
}

void emu_normalize(EmuReal& x) {
    // A zero mantissa has no bit to bring to the top: leave it as it is
    // rather than shift forever.
    if ((x.mantissa[0] & 0x8000u) == 0 && emu_mant_is_zero(x.mantissa) != 0) {
        return;
    }
    emu_normalize_nonzero(x);
}

void emu_denormalize(EmuReal& x, int min_exponent) {
    if (emu_mant_is_zero(x.mantissa) != 0) {
        std::puts("Error:  zero significand in denormalize");
    }
    if (x.exponent >= min_exponent) {
        return;
    }
    const int shift_bits = min_exponent - x.exponent;
    if (shift_bits >= 64) {
        emu_set_zero(x, x.sign);
        return;
    }
    x.exponent = emu_wrap_exponent(min_exponent);
    emu_mant_sticky_shr(x, shift_bits);
}

void emu_round(EmuReal& x) {
    if (x.kind != EMU_SUBNORMAL && x.kind != EMU_NORMAL) {
        return;
    }
    emu_denormalize(x, EMU_MIN_EXPONENT);
    if (x.kind == EMU_ZERO) {
        return;
    }
    // Truncation: the three bits are dropped with no carry upwards.
    x.mantissa[3] &= 0xFFF8u;
}

void emu_pick_nan(const EmuReal& x, const EmuReal& y, EmuReal& z, int flag) {
    for (int i = 0; i < emu_mantissa_words; ++i) {
        if (x.mantissa[i] != y.mantissa[i]) {
            z = x.mantissa[i] > y.mantissa[i] ? x : y;
            return;
        }
    }
    z = flag != 0 ? y : x;
}

void emu_from_int32(int32_t value, EmuReal& z) {
    z.sign = value < 0 ? 1 : 0;
    // Negated in unsigned arithmetic, so -2^31 gives its magnitude 2^31.
    const uint32_t magnitude =
        value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    z.kind = EMU_NORMAL;
    z.mantissa = {0, 0, 0, 0};
    if (magnitude == 0) {
        z.exponent = 0;
        z.kind = EMU_ZERO;
        return;
    }
    z.mantissa[0] = static_cast<uint16_t>(magnitude >> 16);
    z.mantissa[1] = static_cast<uint16_t>(magnitude & 0xFFFFu);
    z.exponent = 32;
    emu_normalize(z);
}

// ---- Arithmetic ------------------------------------------------------------------

// Index of the case for the kinds of x (rows) and y (columns).
static constexpr int emu_case(int x_kind, int y_kind) { return 5 * x_kind + y_kind; }

static int emu_case_of(const EmuReal& x, const EmuReal& y) { return emu_case(x.kind, y.kind); }

// Both operands finite and non-zero.
static void emu_add_sub_general(int op, const EmuReal& x, const EmuReal& y, EmuReal& z) {
    EmuReal x_work = x;
    EmuReal y_work = y;

    // Align the smaller exponent to the larger; sticky bits keep the trace
    // of what the shifted operand lost.
    const int shift_bits = x.exponent - y.exponent;
    if (shift_bits == 0) {
        z.kind = (x.kind == EMU_SUBNORMAL || y.kind == EMU_SUBNORMAL) ? EMU_SUBNORMAL : EMU_NORMAL;
        z.exponent = x.exponent;
        z.sign = x.sign;
    } else if (shift_bits > 0) {
        emu_mant_sticky_shr(y_work, shift_bits);
        z.kind = x.kind;
        z.exponent = x.exponent;
        z.sign = x.sign;
    } else {
        emu_mant_sticky_shr(x_work, -shift_bits);
        z.kind = y.kind;
        z.exponent = y.exponent;
        z.sign = static_cast<uint8_t>(op ^ y.sign);
    }

    if ((x.sign ^ y.sign) == op) {
        uint16_t carry = 0;
        emu_mant_add(carry, z.mantissa, x_work.mantissa, y_work.mantissa);
        if (carry != 0) {
            // The bit pushed out at the bottom is dropped, with no sticky bit.
            z.exponent = emu_wrap_exponent(z.exponent + 1);
            carry = 0;
            emu_mant_shr1(carry, z.mantissa);
            z.mantissa[0] |= 0x8000u;
            z.kind = EMU_NORMAL;
        } else if ((z.mantissa[0] & 0x8000u) != 0) {
            z.kind = EMU_NORMAL;
        }
    } else {
        uint16_t borrow = 0;
        emu_mant_sub(borrow, z.mantissa, x_work.mantissa, y_work.mantissa);
        if (borrow != 0) {
            z.sign = static_cast<uint8_t>(op ^ y.sign);
            constexpr EmuMantissa zero_mantissa = {0, 0, 0, 0};
            emu_mant_sub(borrow, z.mantissa, zero_mantissa, z.mantissa);
        }
        if (emu_mant_is_zero(z.mantissa) != 0) {
            // An exact cancellation is +0 and keeps the aligned exponent.
            z.sign = 0;
            z.kind = EMU_ZERO;
        } else if (x.kind == EMU_NORMAL || y.kind == EMU_NORMAL) {
            // Just found non-zero: no second test inside the timed work.
            emu_normalize_nonzero(z);
        }
    }
}

void emu_add_sub(int op, const EmuReal& x, const EmuReal& y, EmuReal& z) {
    switch (emu_case_of(x, y)) {
    case emu_case(EMU_ZERO, EMU_ZERO):
        z = x;
        if ((x.sign ^ y.sign) != op) {
            z.sign = 0;
        }
        break;
    case emu_case(EMU_ZERO, EMU_SUBNORMAL):
    case emu_case(EMU_ZERO, EMU_NORMAL):
    case emu_case(EMU_ZERO, EMU_INFINITY):
    case emu_case(EMU_SUBNORMAL, EMU_INFINITY):
    case emu_case(EMU_NORMAL, EMU_INFINITY):
        z = y;
        z.sign = static_cast<uint8_t>(y.sign ^ op);
        break;
    case emu_case(EMU_ZERO, EMU_NAN):
    case emu_case(EMU_SUBNORMAL, EMU_NAN):
    case emu_case(EMU_NORMAL, EMU_NAN):
    case emu_case(EMU_INFINITY, EMU_NAN):
        z = y;
        break;
    case emu_case(EMU_SUBNORMAL, EMU_ZERO):
    case emu_case(EMU_NORMAL, EMU_ZERO):
    case emu_case(EMU_INFINITY, EMU_ZERO):
    case emu_case(EMU_INFINITY, EMU_SUBNORMAL):
    case emu_case(EMU_INFINITY, EMU_NORMAL):
    case emu_case(EMU_NAN, EMU_ZERO):
    case emu_case(EMU_NAN, EMU_SUBNORMAL):
    case emu_case(EMU_NAN, EMU_NORMAL):
    case emu_case(EMU_NAN, EMU_INFINITY):
        z = x;
        break;
    case emu_case(EMU_SUBNORMAL, EMU_SUBNORMAL):
    case emu_case(EMU_SUBNORMAL, EMU_NORMAL):
    case emu_case(EMU_NORMAL, EMU_SUBNORMAL):
    case emu_case(EMU_NORMAL, EMU_NORMAL):
        emu_add_sub_general(op, x, y, z);
        break;
    case emu_case(EMU_INFINITY, EMU_INFINITY):
        emu_set_nan(z);
        break;
    case emu_case(EMU_NAN, EMU_NAN):
        emu_pick_nan(x, y, z, 1);
        break;
    default:
        // Kind codes outside the format: z is left as it was.
        break;
    }
    emu_round(z);
}

// Both operands finite and non-zero: shift-and-add over all 64 bits of y.
static void emu_mul_general(const EmuReal& x, const EmuReal& y, EmuReal& z) {
    EmuReal y_work = y;
    // A record built with a finite kind and no mantissa bits is a zero; the
    // normalizing loop below could never end on its product.
    if (emu_mant_is_zero(x.mantissa) != 0 || emu_mant_is_zero(y.mantissa) != 0) {
        emu_set_zero(z, emu_xor_sign(x, y));
        return;
    }

    z.kind = (x.kind == EMU_SUBNORMAL || y.kind == EMU_SUBNORMAL) ? EMU_SUBNORMAL : EMU_NORMAL;
    z.sign = emu_xor_sign(x, y);
    z.exponent = emu_wrap_exponent(x.exponent + y.exponent);
    z.mantissa = {0, 0, 0, 0};
    EmuMantissa low_half = {0, 0, 0, 0};

    for (int i = 0; i < 64; ++i) {
        uint16_t y_bit = 0;
        emu_mant_shr1(y_bit, y_work.mantissa);
        uint16_t carry = 0;
        if (y_bit != 0) {
            emu_mant_add(carry, z.mantissa, z.mantissa, x.mantissa);
        }
        emu_mant_shr1(carry, z.mantissa);
        emu_mant_shr1(carry, low_half);
    }

    // The 128-bit product's fraction is at least 1/4 for normalized
    // operands, so this shifts at most once for them.
    while ((z.mantissa[0] & 0x8000u) == 0) {
        uint16_t carry = 0;
        emu_mant_shl1(carry, low_half);
        emu_mant_shl1(carry, z.mantissa);
        z.exponent = emu_wrap_exponent(z.exponent - 1);
    }
}

void emu_mul(const EmuReal& x, const EmuReal& y, EmuReal& z) {
    switch (emu_case_of(x, y)) {
    case emu_case(EMU_ZERO, EMU_ZERO):
    case emu_case(EMU_ZERO, EMU_SUBNORMAL):
    case emu_case(EMU_ZERO, EMU_NORMAL):
    case emu_case(EMU_INFINITY, EMU_SUBNORMAL):
    case emu_case(EMU_INFINITY, EMU_NORMAL):
    case emu_case(EMU_INFINITY, EMU_INFINITY):
        z = x;
        z.sign = emu_xor_sign(x, y);
        break;
    case emu_case(EMU_SUBNORMAL, EMU_ZERO):
    case emu_case(EMU_NORMAL, EMU_ZERO):
    case emu_case(EMU_SUBNORMAL, EMU_INFINITY):
    case emu_case(EMU_NORMAL, EMU_INFINITY):
        z = y;
        z.sign = emu_xor_sign(x, y);
        break;
    case emu_case(EMU_ZERO, EMU_NAN):
    case emu_case(EMU_SUBNORMAL, EMU_NAN):
    case emu_case(EMU_NORMAL, EMU_NAN):
    case emu_case(EMU_INFINITY, EMU_NAN):
        z = y;
        break;
    case emu_case(EMU_NAN, EMU_ZERO):
    case emu_case(EMU_NAN, EMU_SUBNORMAL):
    case emu_case(EMU_NAN, EMU_NORMAL):
    case emu_case(EMU_NAN, EMU_INFINITY):
        z = x;
        break;
    case emu_case(EMU_ZERO, EMU_INFINITY):
    case emu_case(EMU_INFINITY, EMU_ZERO):
        emu_set_nan(z);
        break;
    case emu_case(EMU_SUBNORMAL, EMU_SUBNORMAL):
    case emu_case(EMU_SUBNORMAL, EMU_NORMAL):
    case emu_case(EMU_NORMAL, EMU_SUBNORMAL):
    case emu_case(EMU_NORMAL, EMU_NORMAL):
        emu_mul_general(x, y, z);
        break;
    case emu_case(EMU_NAN, EMU_NAN):
        emu_pick_nan(x, y, z, 0);
        break;
    default:
        // Kind codes outside the format: z is left as it was.
        break;
    }
    emu_round(z);
}

// Both operands finite and non-zero: restoring division, one quotient bit
// per iteration until the quotient's top bit is set.
static void emu_div_general(const EmuReal& x, const EmuReal& y, EmuReal& z) {
    EmuReal x_work = x;
    if (emu_mant_is_zero(x_work.mantissa) != 0) {
        if (emu_mant_is_zero(y.mantissa) != 0) {
            emu_set_nan(z);
        } else {
            emu_set_zero(z, 0);
        }
        return;
    }
    if (emu_mant_is_zero(y.mantissa) != 0) {
        emu_set_infinity(z, 0);
        return;
    }

    z.kind = x.kind;
    z.sign = emu_xor_sign(x, y);
    z.exponent = emu_wrap_exponent(x.exponent - y.exponent + 128);
    z.mantissa = {0, 0, 0, 0};
    EmuMantissa remainder = {0, 0, 0, 0};

    while ((z.mantissa[0] & 0x8000u) == 0) {
        uint16_t carry = 0;
        emu_mant_shl1(carry, x_work.mantissa);
        emu_mant_shl1(carry, remainder);
        uint16_t quotient_bit = carry != 0 ? 1 : 0;
        if (quotient_bit == 0) {
            quotient_bit = static_cast<uint16_t>(emu_mant_at_least(remainder, y.mantissa));
        }
        if (quotient_bit != 0) {
            uint16_t borrow = 0;
            emu_mant_sub(borrow, remainder, remainder, y.mantissa);
        }
        emu_mant_shl1(quotient_bit, z.mantissa);
        z.exponent = emu_wrap_exponent(z.exponent - 1);
    }
}

void emu_div(const EmuReal& x, const EmuReal& y, EmuReal& z) {
    switch (emu_case_of(x, y)) {
    case emu_case(EMU_ZERO, EMU_ZERO):
    case emu_case(EMU_INFINITY, EMU_INFINITY):
        emu_set_nan(z);
        break;
    case emu_case(EMU_ZERO, EMU_SUBNORMAL):
    case emu_case(EMU_ZERO, EMU_NORMAL):
        if (emu_mant_is_zero(y.mantissa) != 0) {
            emu_set_nan(z);
        } else {
            emu_set_zero(z, emu_xor_sign(x, y));
        }
        break;
    case emu_case(EMU_SUBNORMAL, EMU_ZERO):
    case emu_case(EMU_NORMAL, EMU_ZERO):
        if (emu_mant_is_zero(x.mantissa) != 0) {
            emu_set_nan(z);
        } else {
            emu_set_infinity(z, emu_xor_sign(x, y));
        }
        break;
    case emu_case(EMU_ZERO, EMU_INFINITY):
    case emu_case(EMU_SUBNORMAL, EMU_INFINITY):
    case emu_case(EMU_NORMAL, EMU_INFINITY):
        emu_set_zero(z, emu_xor_sign(x, y));
        break;
    case emu_case(EMU_INFINITY, EMU_ZERO):
    case emu_case(EMU_INFINITY, EMU_SUBNORMAL):
    case emu_case(EMU_INFINITY, EMU_NORMAL):
        emu_set_infinity(z, emu_xor_sign(x, y));
        break;
    case emu_case(EMU_ZERO, EMU_NAN):
    case emu_case(EMU_SUBNORMAL, EMU_NAN):
    case emu_case(EMU_NORMAL, EMU_NAN):
    case emu_case(EMU_INFINITY, EMU_NAN):
        z = y;
        break;
    case emu_case(EMU_NAN, EMU_ZERO):
    case emu_case(EMU_NAN, EMU_SUBNORMAL):
    case emu_case(EMU_NAN, EMU_NORMAL):
    case emu_case(EMU_NAN, EMU_INFINITY):
        z = x;
        break;
    case emu_case(EMU_SUBNORMAL, EMU_SUBNORMAL):
    case emu_case(EMU_SUBNORMAL, EMU_NORMAL):
    case emu_case(EMU_NORMAL, EMU_SUBNORMAL):
    case emu_case(EMU_NORMAL, EMU_NORMAL):
        emu_div_general(x, y, z);
        break;
    case emu_case(EMU_NAN, EMU_NAN):
        emu_pick_nan(x, y, z, 0);
        break;
    default:
        // Kind codes outside the format: z is left as it was.
        break;
    }
    emu_round(z);
}
