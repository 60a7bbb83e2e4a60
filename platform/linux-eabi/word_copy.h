// The memcpy and memmove core of the Linux EABI layer. The string sort moves
// many strings of odd lengths at odd offsets, so a byte loop would make it
// measure the library instead of the machine: both functions move whole
// 32-bit words wherever source and destination allow.
//
// The cores this serves (ARMv4, ARMv4T) have no unaligned word access (a
// misaligned load returns a rotated word), so every word access here is
// aligned. When the source sits at another offset within its word than the
// destination, each destination word is merged from two aligned source
// words. An aligned source word may hold bytes outside the source range, but
// only within a word that also holds bytes of the range, so it never reaches
// into another page.
//
// The file that defines the memcpy and memmove symbols with these must be
// compiled with -fno-builtin -fno-tree-loop-distribute-patterns, or GCC may
// turn the loops below back into calls to memcpy, that is into themselves.
// The same goes for any test of them built against a hosted C library.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the merge shifts assume little-endian words");

// Word accesses go through this type so that strict aliasing cannot reorder
// them against the caller's own accesses to the same bytes.
using linux_eabi_word [[gnu::may_alias]] = std::uint32_t;

namespace linux_eabi_detail {

using byte = unsigned char;
using word = linux_eabi_word;

// Below this many bytes the alignment steps cost more than they save.
constexpr std::size_t small_count = 12;

// ---- Forwards ---------------------------------------------------------------------
// Each word loop is a function of its own that also copies the last bytes and
// hands back the caller's dest: the caller ends in a plain jump to it, and a
// short move pays for saving only the registers its own loop needs.

// count % 4 bytes, advancing both pointers: one, then two, the order that
// brings dest to a word boundary when count is the head.
inline void forward_bytes(byte*& dest, const byte*& src, std::size_t count) {
    if (count & 1) {
        *dest++ = *src++;
    }
    if (count & 2) {
        dest[0] = src[0];
        dest[1] = src[1];
        dest += 2;
        src += 2;
    }
}

// dest and src both aligned. Every block loads before it stores, which keeps
// an overlap with dest below src correct.
[[gnu::noinline]] inline void* forward_aligned(word* dest, const word* src, std::size_t count,
                                               void* result) {
    const word* const block_end = src + (count / 32) * 8;
    while (src != block_end) {
        const word w0 = src[0], w1 = src[1], w2 = src[2], w3 = src[3];
        const word w4 = src[4], w5 = src[5], w6 = src[6], w7 = src[7];
        dest[0] = w0; dest[1] = w1; dest[2] = w2; dest[3] = w3;
        dest[4] = w4; dest[5] = w5; dest[6] = w6; dest[7] = w7;
        src += 8;
        dest += 8;
    }
    if (count & 16) {
        const word w0 = src[0], w1 = src[1], w2 = src[2], w3 = src[3];
        dest[0] = w0; dest[1] = w1; dest[2] = w2; dest[3] = w3;
        src += 4;
        dest += 4;
    }
    if (count & 8) {
        const word w0 = src[0], w1 = src[1];
        dest[0] = w0; dest[1] = w1;
        src += 2;
        dest += 2;
    }
    if (count & 4) {
        *dest++ = *src++;
    }
    byte* dest_bytes = reinterpret_cast<byte*>(dest);
    const byte* src_bytes = reinterpret_cast<const byte*>(src);
    forward_bytes(dest_bytes, src_bytes, count);
    return result;
}

// dest aligned; src is the aligned word holding the first source byte,
// shift / 8 bytes into it. Each destination word is the top of one source
// word over the bottom of the next; with the shift a constant, ARM folds one
// of the two shifts into the OR.
template <unsigned shift>
[[gnu::noinline]] inline void* forward_merge(word* dest, const word* src, std::size_t count,
                                             void* result) {
    constexpr unsigned back = 32 - shift;
    const word* const block_end = src + (count / 32) * 8;
    word carry = src[0];
    while (src != block_end) {
        const word w0 = src[1], w1 = src[2], w2 = src[3], w3 = src[4];
        const word w4 = src[5], w5 = src[6], w6 = src[7], w7 = src[8];
        dest[0] = (carry >> shift) | (w0 << back);
        dest[1] = (w0 >> shift) | (w1 << back);
        dest[2] = (w1 >> shift) | (w2 << back);
        dest[3] = (w2 >> shift) | (w3 << back);
        dest[4] = (w3 >> shift) | (w4 << back);
        dest[5] = (w4 >> shift) | (w5 << back);
        dest[6] = (w5 >> shift) | (w6 << back);
        dest[7] = (w6 >> shift) | (w7 << back);
        carry = w7;
        src += 8;
        dest += 8;
    }
    if (count & 16) {
        const word w0 = src[1], w1 = src[2], w2 = src[3], w3 = src[4];
        dest[0] = (carry >> shift) | (w0 << back);
        dest[1] = (w0 >> shift) | (w1 << back);
        dest[2] = (w1 >> shift) | (w2 << back);
        dest[3] = (w2 >> shift) | (w3 << back);
        carry = w3;
        src += 4;
        dest += 4;
    }
    if (count & 8) {
        const word w0 = src[1], w1 = src[2];
        dest[0] = (carry >> shift) | (w0 << back);
        dest[1] = (w0 >> shift) | (w1 << back);
        carry = w1;
        src += 2;
        dest += 2;
    }
    if (count & 4) {
        const word w0 = src[1];
        *dest++ = (carry >> shift) | (w0 << back);
        ++src;
    }
    // The next source byte sits in the word the carry came from.
    byte* dest_bytes = reinterpret_cast<byte*>(dest);
    const byte* src_bytes = reinterpret_cast<const byte*>(src) + shift / 8;
    forward_bytes(dest_bytes, src_bytes, count);
    return result;
}

inline void* copy_forward(byte* dest, const byte* src, std::size_t count) {
    void* const result = dest;
    if (count < small_count) {
        while (count != 0) {
            *dest++ = *src++;
            --count;
        }
        return result;
    }
    const std::size_t head = (0u - reinterpret_cast<std::uintptr_t>(dest)) & 3;
    forward_bytes(dest, src, head);
    count -= head;
    word* const dest_words = reinterpret_cast<word*>(dest);
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(src) & 3;
    const word* const src_words = reinterpret_cast<const word*>(src - offset);
    switch (offset) {
    case 0: return forward_aligned(dest_words, src_words, count, result);
    case 1: return forward_merge<8>(dest_words, src_words, count, result);
    case 2: return forward_merge<16>(dest_words, src_words, count, result);
    default: return forward_merge<24>(dest_words, src_words, count, result);
    }
}

// ---- Backwards --------------------------------------------------------------------
// For dest above an overlapping src: the same steps from the ends down, each
// block loading before it stores and each byte pair the higher byte first.

// count % 4 bytes, moving both ends down: one, then two below it.
inline void backward_bytes(byte*& dest_end, const byte*& src_end, std::size_t count) {
    if (count & 1) {
        *--dest_end = *--src_end;
    }
    if (count & 2) {
        dest_end -= 2;
        src_end -= 2;
        dest_end[1] = src_end[1];
        dest_end[0] = src_end[0];
    }
}

// dest_end and src_end both aligned.
[[gnu::noinline]] inline void* backward_aligned(word* dest_end, const word* src_end,
                                                std::size_t count, void* result) {
    const word* const block_end = src_end - (count / 32) * 8;
    while (src_end != block_end) {
        src_end -= 8;
        dest_end -= 8;
        const word w0 = src_end[0], w1 = src_end[1], w2 = src_end[2], w3 = src_end[3];
        const word w4 = src_end[4], w5 = src_end[5], w6 = src_end[6], w7 = src_end[7];
        dest_end[0] = w0; dest_end[1] = w1; dest_end[2] = w2; dest_end[3] = w3;
        dest_end[4] = w4; dest_end[5] = w5; dest_end[6] = w6; dest_end[7] = w7;
    }
    if (count & 16) {
        src_end -= 4;
        dest_end -= 4;
        const word w0 = src_end[0], w1 = src_end[1], w2 = src_end[2], w3 = src_end[3];
        dest_end[0] = w0; dest_end[1] = w1; dest_end[2] = w2; dest_end[3] = w3;
    }
    if (count & 8) {
        src_end -= 2;
        dest_end -= 2;
        const word w0 = src_end[0], w1 = src_end[1];
        dest_end[0] = w0; dest_end[1] = w1;
    }
    if (count & 4) {
        *--dest_end = *--src_end;
    }
    byte* dest_bytes = reinterpret_cast<byte*>(dest_end);
    const byte* src_bytes = reinterpret_cast<const byte*>(src_end);
    backward_bytes(dest_bytes, src_bytes, count);
    return result;
}

// dest_end aligned; src is the aligned word whose low shift / 8 bytes are the
// last source bytes.
template <unsigned shift>
[[gnu::noinline]] inline void* backward_merge(word* dest_end, const word* src, std::size_t count,
                                              void* result) {
    constexpr unsigned back = 32 - shift;
    const word* const block_end = src - (count / 32) * 8;
    word carry = src[0];
    while (src != block_end) {
        src -= 8;
        dest_end -= 8;
        const word w0 = src[0], w1 = src[1], w2 = src[2], w3 = src[3];
        const word w4 = src[4], w5 = src[5], w6 = src[6], w7 = src[7];
        dest_end[7] = (w7 >> shift) | (carry << back);
        dest_end[6] = (w6 >> shift) | (w7 << back);
        dest_end[5] = (w5 >> shift) | (w6 << back);
        dest_end[4] = (w4 >> shift) | (w5 << back);
        dest_end[3] = (w3 >> shift) | (w4 << back);
        dest_end[2] = (w2 >> shift) | (w3 << back);
        dest_end[1] = (w1 >> shift) | (w2 << back);
        dest_end[0] = (w0 >> shift) | (w1 << back);
        carry = w0;
    }
    if (count & 16) {
        src -= 4;
        dest_end -= 4;
        const word w0 = src[0], w1 = src[1], w2 = src[2], w3 = src[3];
        dest_end[3] = (w3 >> shift) | (carry << back);
        dest_end[2] = (w2 >> shift) | (w3 << back);
        dest_end[1] = (w1 >> shift) | (w2 << back);
        dest_end[0] = (w0 >> shift) | (w1 << back);
        carry = w0;
    }
    if (count & 8) {
        src -= 2;
        dest_end -= 2;
        const word w0 = src[0], w1 = src[1];
        dest_end[1] = (w1 >> shift) | (carry << back);
        dest_end[0] = (w0 >> shift) | (w1 << back);
        carry = w0;
    }
    if (count & 4) {
        --src;
        *--dest_end = (src[0] >> shift) | (carry << back);
    }
    // The source's remaining end sits in the word the carry came from.
    byte* dest_bytes = reinterpret_cast<byte*>(dest_end);
    const byte* src_bytes = reinterpret_cast<const byte*>(src) + shift / 8;
    backward_bytes(dest_bytes, src_bytes, count);
    return result;
}

inline void* copy_backward(byte* dest, const byte* src, std::size_t count) {
    void* const result = dest;
    byte* dest_end = dest + count;
    const byte* src_end = src + count;
    if (count < small_count) {
        while (count != 0) {
            *--dest_end = *--src_end;
            --count;
        }
        return result;
    }
    const std::size_t head = reinterpret_cast<std::uintptr_t>(dest_end) & 3;
    backward_bytes(dest_end, src_end, head);
    count -= head;
    word* const dest_words = reinterpret_cast<word*>(dest_end);
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(src_end) & 3;
    const word* const src_words = reinterpret_cast<const word*>(src_end - offset);
    switch (offset) {
    case 0: return backward_aligned(dest_words, src_words, count, result);
    case 1: return backward_merge<8>(dest_words, src_words, count, result);
    case 2: return backward_merge<16>(dest_words, src_words, count, result);
    default: return backward_merge<24>(dest_words, src_words, count, result);
    }
}

}  // namespace linux_eabi_detail

inline void* linux_eabi_memcpy(void* dest, const void* src, std::size_t count) {
    return linux_eabi_detail::copy_forward(static_cast<unsigned char*>(dest),
                                           static_cast<const unsigned char*>(src), count);
}

// Forwards unless dest lies inside (src, src + count): the unsigned
// difference is then below count. Equal pointers also go backwards, harmlessly.
inline void* linux_eabi_memmove(void* dest, const void* src, std::size_t count) {
    const std::uintptr_t gap =
        reinterpret_cast<std::uintptr_t>(dest) - reinterpret_cast<std::uintptr_t>(src);
    if (gap >= count) {
        return linux_eabi_detail::copy_forward(static_cast<unsigned char*>(dest),
                                               static_cast<const unsigned char*>(src), count);
    }
    return linux_eabi_detail::copy_backward(static_cast<unsigned char*>(dest),
                                            static_cast<const unsigned char*>(src), count);
}
