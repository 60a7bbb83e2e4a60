// IDEA test: encryption and decryption of a random buffer with a random key.
// Timed: the loops of each pass, nothing else.
// Work unit of rate: one loop, one encryption and one decryption of the buffer.
#include "tests/integer/idea.h"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "harness/harness.h"
#include "services/services.h"

// idea_params lives in the test table (harness/test_table.cpp).

constexpr const char* idea_label = "CPU:IDEA";
constexpr int32_t idea_key_word_range = 60000;  // key words 0 to 59999
constexpr int32_t idea_plain_byte_range = 255;  // plain-text bytes 0 to 254
constexpr int idea_buffer_count = 3;            // plain text, cipher text, decrypted
// Calibration tries 100, 110, ... 499990 loops; when even the last is too
// short, the run goes on with the untried 500000.
constexpr uint32_t idea_first_loop_count = 100;
constexpr uint32_t idea_loop_count_step = 10;
constexpr uint32_t idea_max_tried_loop_count = 499999;

// ---- Data -------------------------------------------------------------------

// Every run draws the same key and then, continuing the same sequence once
// the buffers are obtained, the same plain text.
static void draw_idea_key(uint16_t* user_key) {
    rng_next(1);
    for (int i = 0; i < idea_key_words; ++i) {
        user_key[i] = static_cast<uint16_t>(rng_abs_mod(idea_key_word_range));
    }
}

static void fill_plain_text(uint8_t* plain, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        plain[i] = static_cast<uint8_t>(rng_abs_mod(idea_plain_byte_range));
    }
}

// ---- Work -------------------------------------------------------------------

uint16_t idea_mul(uint16_t a, uint16_t b) {
    if (a == 0) {
        return static_cast<uint16_t>(1u - b);
    }
    if (b == 0) {
        return static_cast<uint16_t>(1u - a);
    }
    // a x b mod 65537 from the halves of the product, since 65536 = -1 there.
    const uint32_t p = static_cast<uint32_t>(a) * b;
    const uint16_t lo = static_cast<uint16_t>(p);
    const uint16_t hi = static_cast<uint16_t>(p >> 16);
    return static_cast<uint16_t>(lo - hi + (lo < hi ? 1u : 0u));
}

uint16_t idea_mul_inverse(uint16_t x) {
    if (x <= 1) {
        return x;
    }
    // Extended Euclid on 65537 and x, with the coefficients kept modulo 65536.
    uint16_t t1 = static_cast<uint16_t>(65537u / x);
    uint16_t y = static_cast<uint16_t>(65537u % x);
    if (y == 1) {
        return static_cast<uint16_t>(1u - t1);
    }
    uint16_t t0 = 1;
    for (;;) {
        uint16_t q = static_cast<uint16_t>(x / y);
        x = static_cast<uint16_t>(x % y);
        t0 = static_cast<uint16_t>(t0 + q * t1);
        if (x == 1) {
            return t0;
        }
        q = static_cast<uint16_t>(y / x);
        y = static_cast<uint16_t>(y % x);
        t1 = static_cast<uint16_t>(t1 + q * t0);
        if (y == 1) {
            return static_cast<uint16_t>(1u - t1);
        }
    }
}

void idea_encrypt_key_schedule(const uint16_t* user_key, uint16_t* subkeys) {
    for (int i = 0; i < idea_key_words; ++i) {
        subkeys[i] = user_key[i];
    }
    // Each group of eight is the previous group's 128 bits rotated left by 25.
    for (int i = idea_key_words; i < idea_subkey_count; ++i) {
        const uint16_t* previous = subkeys + (i / idea_key_words - 1) * idea_key_words;
        const int w = i % idea_key_words;
        subkeys[i] = static_cast<uint16_t>((previous[(w + 1) % idea_key_words] << 9) |
                                           (previous[(w + 2) % idea_key_words] >> 7));
    }
}

static uint16_t idea_negate(uint16_t x) { return static_cast<uint16_t>(0u - x); }

void idea_decrypt_key_schedule(const uint16_t* encrypt_subkeys, uint16_t* decrypt_subkeys) {
    std::array<uint16_t, idea_subkey_count> table{};
    const uint16_t* e = encrypt_subkeys;
    uint16_t* d = table.data() + idea_subkey_count;

    // The first round's multiplier and adder keys invert into the output
    // transform; the adders are not swapped there.
    uint16_t t1 = idea_mul_inverse(*e++);
    uint16_t t2 = idea_negate(*e++);
    uint16_t t3 = idea_negate(*e++);
    *--d = idea_mul_inverse(*e++);
    *--d = t3;
    *--d = t2;
    *--d = t1;

    for (int round = 1; round < 8; ++round) {
        t1 = *e++;
        *--d = *e++;
        *--d = t1;
        // Inner rounds: the two adder keys change places.
        t1 = idea_mul_inverse(*e++);
        t2 = idea_negate(*e++);
        t3 = idea_negate(*e++);
        *--d = idea_mul_inverse(*e++);
        *--d = t2;
        *--d = t3;
        *--d = t1;
    }

    t1 = *e++;
    *--d = *e++;
    *--d = t1;
    t1 = idea_mul_inverse(*e++);
    t2 = idea_negate(*e++);
    t3 = idea_negate(*e++);
    *--d = idea_mul_inverse(*e++);
    *--d = t3;
    *--d = t2;
    *--d = t1;

    std::memcpy(decrypt_subkeys, table.data(), sizeof table);
    table.fill(0);
}

void idea_cipher_block(const uint8_t* input, uint8_t* output, const uint16_t* subkeys) {
    const uint16_t* k = subkeys;
    uint16_t x1 = static_cast<uint16_t>(input[0] | (input[1] << 8));
    uint16_t x2 = static_cast<uint16_t>(input[2] | (input[3] << 8));
    uint16_t x3 = static_cast<uint16_t>(input[4] | (input[5] << 8));
    uint16_t x4 = static_cast<uint16_t>(input[6] | (input[7] << 8));

    for (int round = 0; round < 8; ++round) {
        x1 = idea_mul(x1, k[0]);
        x2 = static_cast<uint16_t>(x2 + k[1]);
        x3 = static_cast<uint16_t>(x3 + k[2]);
        x4 = idea_mul(x4, k[3]);
        uint16_t t = idea_mul(static_cast<uint16_t>(x1 ^ x3), k[4]);
        const uint16_t u = idea_mul(static_cast<uint16_t>(t + (x2 ^ x4)), k[5]);
        t = static_cast<uint16_t>(t + u);
        x1 = static_cast<uint16_t>(x1 ^ u);
        x4 = static_cast<uint16_t>(x4 ^ t);
        const uint16_t old_x2 = x2;
        x2 = static_cast<uint16_t>(x3 ^ u);
        x3 = static_cast<uint16_t>(old_x2 ^ t);
        k += 6;
    }

    // The output transform undoes the last round's exchange of x2 and x3.
    const uint16_t y1 = idea_mul(x1, k[0]);
    const uint16_t y2 = static_cast<uint16_t>(x3 + k[1]);
    const uint16_t y3 = static_cast<uint16_t>(x2 + k[2]);
    const uint16_t y4 = idea_mul(x4, k[3]);
    output[0] = static_cast<uint8_t>(y1);
    output[1] = static_cast<uint8_t>(y1 >> 8);
    output[2] = static_cast<uint8_t>(y2);
    output[3] = static_cast<uint8_t>(y2 >> 8);
    output[4] = static_cast<uint8_t>(y3);
    output[5] = static_cast<uint8_t>(y3 >> 8);
    output[6] = static_cast<uint8_t>(y4);
    output[7] = static_cast<uint8_t>(y4 >> 8);
}

bool idea_round_trip_holds(const uint8_t* plain, const uint8_t* decrypted, uint32_t n) {
    return std::memcmp(plain, decrypted, n) == 0;
}

// ---- Pass -------------------------------------------------------------------

uint32_t idea_pass(const uint8_t* plain, uint8_t* cipher, uint8_t* decrypted, uint32_t n,
                   uint32_t loops, const uint16_t* encrypt_subkeys,
                   const uint16_t* decrypt_subkeys) {
    const uint32_t start_ticks = svc_stopwatch_start();
    for (uint32_t loop = 0; loop < loops; ++loop) {
        for (uint32_t offset = 0; offset < n; offset += idea_block_bytes) {
            idea_cipher_block(plain + offset, cipher + offset, encrypt_subkeys);
        }
        for (uint32_t offset = 0; offset < n; offset += idea_block_bytes) {
            idea_cipher_block(cipher + offset, decrypted + offset, decrypt_subkeys);
        }
    }
    return svc_stopwatch_stop(start_ticks);
}

// ---- Entry ------------------------------------------------------------------


// Whole blocks only: a partial last block would be read and written past the
// ends of all three buffers.
static void refuse_bad_array_size(const IdeaParams& params) {
    if (params.element_count == 0 || params.element_count % idea_block_bytes != 0) {
        std::printf("%s -- IDEARRAYSIZE is %" PRIu32
                    "; the buffers need a positive multiple of 8 bytes.\n",
                    idea_label, params.element_count);
        svc_error_exit();
    }
}

void idea_test() {
    IdeaParams& params = idea_params;
    refuse_bad_array_size(params);
    const uint32_t buffer_bytes = svc_block_bytes(params.element_count, idea_label, nullptr, 0);

    std::array<uint16_t, idea_key_words> idea_user_key;
    std::array<uint16_t, idea_subkey_count> idea_encrypt_subkeys;
    std::array<uint16_t, idea_subkey_count> idea_decrypt_subkeys;
    draw_idea_key(idea_user_key.data());
    idea_encrypt_key_schedule(idea_user_key.data(), idea_encrypt_subkeys.data());
    idea_decrypt_key_schedule(idea_encrypt_subkeys.data(), idea_decrypt_subkeys.data());

    void* buffers[idea_buffer_count] = {};
    for (int i = 0; i < idea_buffer_count; ++i) {
        // A refused buffer releases the ones obtained before it.
        buffers[i] = svc_alloc_or_exit(buffer_bytes, idea_label, buffers, i);
    }
    uint8_t* const plain = static_cast<uint8_t*>(buffers[0]);
    uint8_t* const cipher = static_cast<uint8_t*>(buffers[1]);
    uint8_t* const decrypted = static_cast<uint8_t*>(buffers[2]);
    fill_plain_text(plain, params.element_count);
    int ignored_code = 0;

    // Calibrate
    if (params.size_fixed == 0) {
        params.loop_count = idea_first_loop_count;
        for (;;) {
            const uint32_t pass_ticks =
                idea_pass(plain, cipher, decrypted, params.element_count, params.loop_count,
                          idea_encrypt_subkeys.data(), idea_decrypt_subkeys.data());
            if (svc_calibration_long_enough(pass_ticks, calib_min_ticks)) {
                break;
            }
            params.loop_count += idea_loop_count_step;
            if (params.loop_count > idea_max_tried_loop_count) {
                break;
            }
        }
    }

    // Measure
    const SvcMeasurement measured = svc_measure(params.min_run_seconds, [&] {
        const uint32_t ticks = idea_pass(plain, cipher, decrypted, params.element_count,
                                         params.loop_count, idea_encrypt_subkeys.data(),
                                         idea_decrypt_subkeys.data());
        return SvcPassResult{ticks, static_cast<double>(params.loop_count)};
    });
    for (void* buffer : buffers) {
        svc_free(buffer, &ignored_code);
    }

    // Result
    if (params.size_fixed == 0) {
        params.size_fixed = 1;
    }
    params.rate = measured.unit_count / svc_ticks_seconds(measured.total_ticks);
}
