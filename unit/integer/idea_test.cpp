#include "tests/integer/idea.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "harness/harness.h"
#include "services/services.h"
#include "support/exit_output.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class IdeaEntry : public testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        params.min_run_seconds = 0;
    }
    IdeaParams& params = idea_params;
};

// Multiplication modulo 65537 done the long way, with 0 read as 65536 and
// 65536 written as 0.
uint16_t reference_mul(uint16_t a, uint16_t b) {
    const uint64_t wide_a = a == 0 ? 65536u : a;
    const uint64_t wide_b = b == 0 ? 65536u : b;
    return static_cast<uint16_t>((wide_a * wide_b) % 65537u);
}

// Known answer of the published cipher, as big-endian words there: key
// 0001 0002 ... 0008, plain text 0000 0001 0002 0003, cipher text
// 11FB ED2B 0198 6DE5. Here each word is stored low byte first, so every
// byte pair is swapped; the key is given as word values and has no byte order.
constexpr std::array<uint16_t, idea_key_words> known_key = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::array<uint8_t, idea_block_bytes> known_plain = {0x00, 0x00, 0x01, 0x00,
                                                               0x02, 0x00, 0x03, 0x00};
constexpr std::array<uint8_t, idea_block_bytes> known_cipher = {0xFB, 0x11, 0x2B, 0xED,
                                                                0x98, 0x01, 0xE5, 0x6D};

struct Subkeys {
    std::array<uint16_t, idea_subkey_count> encrypt;
    std::array<uint16_t, idea_subkey_count> decrypt;
};

Subkeys subkeys_for(const std::array<uint16_t, idea_key_words>& key) {
    Subkeys s{};
    idea_encrypt_key_schedule(key.data(), s.encrypt.data());
    idea_decrypt_key_schedule(s.encrypt.data(), s.decrypt.data());
    return s;
}

// Dummy entries that take up room in the block table, so that a chosen
// buffer request of the entry finds the table full (code 2).
char table_filler[svc_table_size];
void fill_block_table(int entries) {
    for (int i = 0; i < entries; ++i) {
        svc_table_add(&table_filler[i], &table_filler[i]);
    }
}

// A block refused for a full table is handed out but not recorded, so
// nothing can release it; the process ends right after, so the leak checker
// of the sanitizer build is told to pass over it.
void ignore_unreleasable_blocks() {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_disable();
#endif
}

// Runs at the error exit, after the report: shows which blocks the entry
// left in the table.
void print_blocks_held() { std::printf("\nblocks held: %d\n", svc_block_count); }

}  // namespace

// ---- Arithmetic ---------------------------------------------------------------

struct MulCase {
    uint16_t a, b, product;
};
constexpr MulCase mul_cases[] = {
    {0, 0, 1},          // 65536 x 65536 = 1
    {0, 1, 0},          // 65536 x 1 = 65536, written 0
    {1, 12345, 12345},
    {0, 2, 65535},      // 131072 mod 65537
    {2, 32768, 0},      // 65536 again
    {2, 32769, 1},
    {65535, 65535, 4},  // (-2) x (-2)
    {256, 256, 0},      // 65536
    {257, 255, 65535},
};

TEST(IdeaMul, Cases) {
    for (const MulCase& c : mul_cases) {
        SCOPED_TRACE(testing::Message() << c.a << " x " << c.b);
        EXPECT_EQ(idea_mul(c.a, c.b), c.product);
        EXPECT_EQ(idea_mul(c.b, c.a), c.product);
    }
}

TEST(IdeaMul, AgreesWithWideModularProduct) {
    for (uint32_t a = 0; a <= 65535; a += 97) {
        for (uint32_t b = 0; b <= 65535; b += 89) {
            const uint16_t a16 = static_cast<uint16_t>(a), b16 = static_cast<uint16_t>(b);
            ASSERT_EQ(idea_mul(a16, b16), reference_mul(a16, b16)) << a << " x " << b;
        }
    }
    for (uint32_t b = 65500; b <= 65535; ++b) {
        const uint16_t b16 = static_cast<uint16_t>(b);
        ASSERT_EQ(idea_mul(65535, b16), reference_mul(65535, b16)) << b;
        ASSERT_EQ(idea_mul(0, b16), reference_mul(0, b16)) << b;
    }
}

TEST(IdeaMulInverse, Cases) {
    EXPECT_EQ(idea_mul_inverse(0), 0);
    EXPECT_EQ(idea_mul_inverse(1), 1);
    EXPECT_EQ(idea_mul_inverse(2), 32769);
    EXPECT_EQ(idea_mul_inverse(65535), 32768);
}

TEST(IdeaMulInverse, EveryWordTimesItsInverseIsOne) {
    for (uint32_t x = 0; x <= 65535; ++x) {
        const uint16_t x16 = static_cast<uint16_t>(x);
        ASSERT_EQ(reference_mul(x16, idea_mul_inverse(x16)), 1) << x;
    }
}

// ---- Cipher ---------------------------------------------------------------------

TEST(IdeaCipher, PublishedKnownAnswerWithBytesSwappedInEveryWord) {
    const Subkeys keys = subkeys_for(known_key);
    std::array<uint8_t, idea_block_bytes> out{};
    idea_cipher_block(known_plain.data(), out.data(), keys.encrypt.data());
    EXPECT_EQ(out, known_cipher);
    idea_cipher_block(known_cipher.data(), out.data(), keys.decrypt.data());
    EXPECT_EQ(out, known_plain);
}

TEST(IdeaCipher, KeyScheduleRotatesTheKeyLeftBy25Bits) {
    // The second group of the known key: 0x0002...0x0008,0x0001 shifted by 9.
    const Subkeys keys = subkeys_for(known_key);
    constexpr std::array<uint16_t, 8> second_group = {0x0400, 0x0600, 0x0800, 0x0A00,
                                                      0x0C00, 0x0E00, 0x1000, 0x0200};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(keys.encrypt[i], known_key[i]) << i;
        EXPECT_EQ(keys.encrypt[8 + i], second_group[i]) << i;
    }
}

// The decryption subkeys row by row from the encryption subkeys: inverted
// multipliers, negated adders (swapped in the inner rounds) and the
// multiply-add keys of the mirrored round taken as they are.
TEST(IdeaCipher, DecryptScheduleFollowsItsTable) {
    const std::array<std::array<uint16_t, idea_key_words>, 2> keys = {{
        {1, 2, 3, 4, 5, 6, 7, 8},
        {59999, 0, 1, 65535, 32768, 2, 7, 40000},
    }};
    for (const auto& key : keys) {
        SCOPED_TRACE(key[0]);
        const Subkeys s = subkeys_for(key);
        const auto& e = s.encrypt;
        const auto& d = s.decrypt;
        auto neg = [](uint16_t x) { return static_cast<uint16_t>(0u - x); };
        for (int r = 0; r <= 8; ++r) {
            SCOPED_TRACE(r);
            const int m = 48 - 6 * r;  // first subkey of the mirrored round
            const bool inner = r >= 1 && r <= 7;
            EXPECT_EQ(d[6 * r], idea_mul_inverse(e[m]));
            EXPECT_EQ(d[6 * r + 1], neg(e[inner ? m + 2 : m + 1]));
            EXPECT_EQ(d[6 * r + 2], neg(e[inner ? m + 1 : m + 2]));
            EXPECT_EQ(d[6 * r + 3], idea_mul_inverse(e[m + 3]));
            if (r < 8) {
                EXPECT_EQ(d[6 * r + 4], e[46 - 6 * r]);
                EXPECT_EQ(d[6 * r + 5], e[47 - 6 * r]);
            }
        }
    }
}

TEST(IdeaPass, DecryptsEveryBlockBackToThePlainText) {
    // Keys with words that exercise the 0-means-65536 rule of the multiplier.
    const std::array<std::array<uint16_t, idea_key_words>, 3> keys = {{
        {0, 0, 0, 0, 0, 0, 0, 0},
        {59999, 1, 0, 65535, 32768, 2, 7, 40000},
        {1, 2, 3, 4, 5, 6, 7, 8},
    }};
    constexpr uint32_t n = 4000;
    std::vector<uint8_t> plain(n), cipher(n), decrypted(n);
    for (uint32_t i = 0; i < n; ++i) {
        plain[i] = static_cast<uint8_t>(i * 37 + i / 256);
    }
    for (const auto& key : keys) {
        SCOPED_TRACE(key[1]);
        const Subkeys s = subkeys_for(key);
        std::fill(decrypted.begin(), decrypted.end(), 0xEE);
        idea_pass(plain.data(), cipher.data(), decrypted.data(), n, 2, s.encrypt.data(),
                  s.decrypt.data());
        EXPECT_TRUE(idea_round_trip_holds(plain.data(), decrypted.data(), n));
        EXPECT_FALSE(idea_round_trip_holds(plain.data(), cipher.data(), n));
    }
}

TEST(IdeaPass, NoLoopsWritesNothing) {
    const Subkeys s = subkeys_for(known_key);
    std::vector<uint8_t> plain(16, 1), cipher(16, 2), decrypted(16, 3);
    idea_pass(plain.data(), cipher.data(), decrypted.data(), 16, 0, s.encrypt.data(),
              s.decrypt.data());
    EXPECT_EQ(cipher, std::vector<uint8_t>(16, 2));
    EXPECT_EQ(decrypted, std::vector<uint8_t>(16, 3));
}

// ---- Entry --------------------------------------------------------------------------

TEST_F(IdeaEntry, FirstRunCalibratesFrom100LoopsAndFixesTheSize) {
    // Any pass longer than 0 ticks is long enough: 100 loops are kept.
    calib_min_ticks = 0;
    idea_test();
    EXPECT_EQ(params.size_fixed, 1);
    EXPECT_EQ(params.loop_count, 100u);
    EXPECT_GT(params.rate, 0.0);
    EXPECT_TRUE(std::isfinite(params.rate));
    EXPECT_EQ(svc_block_count, 0);
}

TEST_F(IdeaEntry, LongerCalibrationStepsByTenLoops) {
    params.element_count = 8;
    calib_min_ticks = 500;
    idea_test();
    EXPECT_EQ(params.size_fixed, 1);
    EXPECT_GE(params.loop_count, 100u);
    EXPECT_LE(params.loop_count, 500000u);
    EXPECT_EQ(params.loop_count % 10, 0u);
}

TEST_F(IdeaEntry, FixedSizeSkipsCalibration) {
    // No pass can be long enough, so a calibration would not end in time.
    calib_min_ticks = 0xFFFFFFFF;
    params.size_fixed = 1;
    params.loop_count = 3;
    idea_test();
    EXPECT_EQ(params.loop_count, 3u);
    EXPECT_EQ(params.size_fixed, 1);
    EXPECT_GT(params.rate, 0.0);
    EXPECT_EQ(svc_block_count, 0);
}

// The key and the plain text come from one reset: eight key draws, then one
// draw per byte, and nothing else draws. So every call leaves the generator
// where those draws leave it, and two calls see the same data.
TEST_F(IdeaEntry, EveryCallDrawsTheKeyThenThePlainTextFromOneReset) {
    calib_min_ticks = 0;
    for (uint32_t size : {8u, 4000u}) {
        SCOPED_TRACE(size);
        params.element_count = size;
        rng_next(1);
        for (uint32_t i = 0; i < idea_key_words + size; ++i) {
            rng_next(0);
        }
        const RngState expected = rng_state;
        for (int call = 0; call < 2; ++call) {
            rng_next(0);  // off the start: the entry must reset
            idea_test();
            EXPECT_EQ(rng_state.s0, expected.s0) << "call " << call;
            EXPECT_EQ(rng_state.s1, expected.s1) << "call " << call;
        }
    }
}

TEST_F(IdeaEntry, ArraySizeNotAPositiveMultipleOf8IsRefused) {
    for (uint32_t size : {0u, 1u, 4u, 12u, 4001u, 4007u}) {
        SCOPED_TRACE(size);
        params.element_count = size;
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                idea_test();
            },
            testing::ExitedWithCode(1),
            "^CPU:IDEA -- IDEARRAYSIZE is " + std::to_string(size) +
                "; the buffers need a positive multiple of 8 bytes.\n$");
    }
}

TEST_F(IdeaEntry, BufferPastThirtyTwoBitsIsRefused) {
    // The largest multiple of 8 leaves no room for the alignment offset.
    params.element_count = 0xFFFFFFF8u;
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            idea_test();
        },
        testing::ExitedWithCode(1),
        "^CPU:IDEA -- ALIGN=8 leaves no room for a buffer of 4294967288 bytes");
}

TEST_F(IdeaEntry, RefusedPlainTextBufferReportsCodeOne) {
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            std::atexit(print_blocks_held);
            svc_heap_limit_bytes = 1000;
            idea_test();
        },
        testing::ExitedWithCode(1),
        "^ERROR CONDITION\nContext: CPU:IDEA\nCode: 1\nblocks held: 0\n$");
}

// The table has room for only the first one or two buffers; the entry
// releases what it obtained, so only the filler entries remain.
TEST_F(IdeaEntry, RefusedLaterBufferReleasesTheEarlierOnes) {
    for (int filler : {svc_table_size - 1, svc_table_size - 2}) {
        SCOPED_TRACE(filler);
        EXPECT_EXIT(
            {
                stdout_to_stderr();
                std::atexit(print_blocks_held);
                fill_block_table(filler);
                ignore_unreleasable_blocks();
                idea_test();
            },
            testing::ExitedWithCode(1),
            "^ERROR CONDITION\nContext: CPU:IDEA\nCode: 2\nblocks held: " +
                std::to_string(filler) + "\n$");
    }
}
