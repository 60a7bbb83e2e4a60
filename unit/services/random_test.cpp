/*
 * Checks the pseudo-random generator against a second formulation of the same step. rng_next
 * derives a value from the two numbers in the global rng_state and stores it back there, and
 * rng_mod and rng_abs_mod reduce one such step. The tests put the state in a known place, copy it
 * into a reference and advance both together, so each draw must be matched by exactly one
 * reference step.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "services/services.h"

// Copied during dynamic initialisation, before any test has drawn a value:
// rng_state is constant-initialised, so this is the state the program starts with.
static const RngState state_at_start = rng_state;

// An independent formulation of one step: the exact sum in 64 bits, reduced
// to its 32-bit two's-complement value, then the truncating remainder.
static int32_t reference_step(RngState& state) {
    // Widened before multiplying, because the sum can reach 783,972,469,592, far past 32 bits.
    const int64_t exact = int64_t{state.s0} * 254754 + int64_t{state.s1} * 529562;
    // The remainder keeps the sign of the sum, so one addition or subtraction of 2^32 is enough to
    // bring it into range. 783,972,469,592 leaves 2,288,421,720, which becomes -2,006,545,576.
    int64_t wrapped = exact % 4294967296LL;
    if (wrapped >= 2147483648LL) {
        wrapped -= 4294967296LL;
    } else if (wrapped < -2147483648LL) {
        wrapped += 4294967296LL;
    }
    const int32_t value = static_cast<int32_t>(wrapped % 999563);
    // s1 must take the old s0 before s0 is replaced, or both halves would hold the new value.
    state.s1 = state.s0;
    state.s0 = value;
    return value;
}

// The resetting draw is itself the first of the count values, so count should be at least 1.
static std::vector<int32_t> draw_after_reset(int reset, int count) {
    std::vector<int32_t> values;
    values.push_back(rng_next(reset));
    for (int i = 1; i < count; ++i) {
        values.push_back(rng_next(0));
    }
    return values;
}

TEST(RngStartPair, IsTheInitialStateAndNotZeroZero) {
    EXPECT_EQ(state_at_start.s0, rng_start_pair.s0);
    EXPECT_EQ(state_at_start.s1, rng_start_pair.s1);
    // A pair of zeros steps to zero again and the generator would never leave it.
    EXPECT_FALSE(rng_start_pair.s0 == 0 && rng_start_pair.s1 == 0);
}

struct StepCase {
    RngState before;
    int32_t value;
};
constexpr StepCase step_cases[] = {
    {{999562, 999562}, -422635},  // exact sum 783,972,469,592 wraps to -2,006,545,576
    {{1000, -1000}, -927738},     // -274,808,000 fits; the remainder keeps its sign
    {{0, 0}, 0},
    {{1, 0}, 254754},
    {{0, 1}, 529562},
    {{4127, 60961}, -187890},     // 33,333,998,840 wraps to -1,025,739,528
};

TEST(RngNext, WorkedSteps) {
    for (const StepCase& c : step_cases) {
        SCOPED_TRACE(testing::Message() << c.before.s0 << ", " << c.before.s1);
        rng_state = c.before;
        EXPECT_EQ(rng_next(0), c.value);
        EXPECT_EQ(rng_state.s0, c.value);
        EXPECT_EQ(rng_state.s1, c.before.s0);
    }
}

TEST(RngNext, MatchesA64BitReferenceAndStaysInRange) {
    RngState reference = rng_start_pair;
    // The reset makes rng_next start from the same pair as the reference; from here on both move
    // one step at a time.
    EXPECT_EQ(rng_next(1), reference_step(reference));
    bool saw_negative = false;
    bool saw_positive = false;
    for (int i = 0; i < 200000; ++i) {
        const int32_t value = rng_next(0);
        ASSERT_EQ(value, reference_step(reference)) << "step " << i;
        ASSERT_GE(value, -999562);
        ASSERT_LE(value, 999562);
        saw_negative = saw_negative || value < 0;
        saw_positive = saw_positive || value > 0;
    }
    EXPECT_TRUE(saw_negative);
    EXPECT_TRUE(saw_positive);
}

TEST(RngNext, ResetReturnsTheFirstValueFromTheStartPair) {
    // Moves the state away from the start pair so that the reset has something to undo.
    rng_state = {12345, -678};
    RngState reference = rng_start_pair;
    EXPECT_EQ(rng_next(1), reference_step(reference));
    EXPECT_EQ(rng_state.s0, reference.s0);
    EXPECT_EQ(rng_state.s1, reference.s1);
}

TEST(RngNext, EveryNonZeroResetIsTheSame) {
    const std::vector<int32_t> first = draw_after_reset(1, 1000);
    for (int reset : {1, 2, -1, INT_MAX, INT_MIN}) {
        SCOPED_TRACE(reset);
        rng_next(0);  // leave the state somewhere else first
        EXPECT_EQ(draw_after_reset(reset, 1000), first);
    }
}

TEST(RngNext, ZeroDoesNotReset) {
    rng_next(1);
    const RngState after_one = rng_state;
    rng_next(0);
    // A reset would give the first value once more; s1 holding that value shows that the sequence
    // went on.
    EXPECT_NE(rng_state.s0, after_one.s0);
    EXPECT_EQ(rng_state.s1, after_one.s0);
}

TEST(RngMod, ModulusOneGivesZeroAndStillSteps) {
    rng_next(1);
    RngState reference = rng_state;
    for (int i = 0; i < 100; ++i) {
        // The results are 0 whatever happens, so only the state can show a step. Both functions
        // draw from the one shared state, hence a reference step before each call.
        reference_step(reference);
        EXPECT_EQ(rng_mod(1), 0);
        EXPECT_EQ(rng_state.s0, reference.s0);
        reference_step(reference);
        EXPECT_EQ(rng_abs_mod(1), 0);
        EXPECT_EQ(rng_state.s0, reference.s0);
    }
}

TEST(RngMod, TruncatingRemainderKeepsTheSign) {
    // Steps stay within 999562 either side of zero, so the three largest moduli leave them
    // unchanged.
    for (int32_t m : {2, 7, 100, 999563, 2000000, INT_MAX}) {
        SCOPED_TRACE(m);
        rng_next(1);
        bool saw_negative = false;
        for (int i = 0; i < 5000; ++i) {
            // Copied before the draw, so the reference predicts the very step that rng_mod is
            // about to take.
            RngState reference = rng_state;
            const int32_t step = reference_step(reference);
            const int32_t value = rng_mod(m);
            ASSERT_EQ(value, step % m);
            ASSERT_GT(value, -m);
            ASSERT_LT(value, m);
            // An exact multiple has no sign to keep: with m = 7, a step of -14 gives 0 but -15
            // gives -1.
            if (step < 0 && step % m != 0) {
                ASSERT_LT(value, 0);
                saw_negative = true;
            }
        }
        EXPECT_TRUE(saw_negative);
    }
}

TEST(RngAbsMod, RangeIsZeroToMMinusOne) {
    for (int32_t m : {2, 3, 10, 256, 999563, INT_MAX}) {
        SCOPED_TRACE(m);
        rng_next(1);
        for (int i = 0; i < 5000; ++i) {
            RngState reference = rng_state;
            const int32_t step = reference_step(reference);
            const int32_t value = rng_abs_mod(m);
            ASSERT_GE(value, 0);
            ASSERT_LT(value, m);
            // The sign is dropped after the remainder is taken: a step of -15 with m = 10 leaves
            // -5 and so gives 5.
            ASSERT_EQ(value, step % m < 0 ? -(step % m) : step % m);
        }
    }
}
