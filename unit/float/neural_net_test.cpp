/*
 * Checks the back-propagation network step by step and then as a whole benchmark. Weights are
 * drawn from the shared generator, forward_pass fills the hidden and output values, backward_pass
 * corrects the weights, and check_training_done decides from the worst error of each pattern
 * whether train_network goes on. The expected values are computed here independently from the same
 * global arrays, so they must be taken before the call that overwrites those arrays. Later tests
 * train on the shipped patterns, run the entry and check the two ways in which a run ends the
 * process.
 */
#include "tests/float/neural_net.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "harness/harness.h"
#include "services/services.h"
#include "support/run_program.h"
#include "support/exit_output.h"

namespace {

// The tests change global network state and the current directory. SetUp resets the former and
// remembers the latter, so that TearDown can return to it and later tests do not start in another
// folder.
class NeuralNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        ASSERT_NE(getcwd(previous_dir_, sizeof previous_dir_), nullptr);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous_dir_), 0); }

    // The program's own training file, as a run from the build folder finds it.
    void load_shipped_file() {
        ASSERT_EQ(chdir(TARVIK_SOURCE_DIR "/data"), 0);
        ASSERT_EQ(load_training_patterns(), 0);
    }

    // n patterns with a checkerboard-like grid each and the given targets.
    void set_patterns(int32_t n, double target) {
        pattern_count = n;
        for (int32_t p = 0; p < n; ++p) {
            for (int32_t i = 0; i < nnet_input_count; ++i) {
                // The grid shifts with p, so neighbouring patterns differ: pattern 0 has 0.9 at
                // inputs 0, 3, 6 and so on, pattern 1 at 2, 5, 8. A pass that used the wrong
                // pattern would therefore show.
                input_patterns[p][i] = ((i + p) % 3 == 0) ? 0.9 : 0.1;
            }
            for (int32_t k = 0; k < nnet_output_count; ++k) {
                target_patterns[p][k] = target;
            }
        }
    }

    char previous_dir_[4096] = {};
};

double reference_sigmoid(double s) { return 1.0 / (1.0 + std::exp(-s)); }

// 8 hidden units with 35 inputs take 280 draws and 8 outputs with 8 hidden units take 64, together
// 344. Hidden weights come first, so the first output weight is draw 280 counted from zero.
TEST_F(NeuralNetTest, WeightsTakeExactly344DrawsInTheirOrder) {
    rng_next(1);
    randomize_weights();
    const RngState after_weights = rng_state;

    rng_next(1);
    double first_hidden = 0.0;
    double first_output = 0.0;
    for (int draw = 0; draw < 344; ++draw) {
        const double r = rng_abs_mod(100000);
        if (draw == 0) first_hidden = (r / 100000.0 - 0.5) * 0.5;
        // The divisor here is 10000, not 100000 as for the hidden weights, so the ranges differ:
        // the largest draw, 99999, gives a hidden weight of 0.249995 but an output weight of
        // 4.74995. These are the upper bounds checked below.
        if (draw == 280) first_output = (r / 10000.0 - 0.5) * 0.5;
    }
    EXPECT_EQ(rng_state.s0, after_weights.s0);
    EXPECT_EQ(rng_state.s1, after_weights.s1);
    EXPECT_EQ(hidden_weights[0][0], first_hidden);
    EXPECT_EQ(output_weights[0][0], first_output);

    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            EXPECT_GE(hidden_weights[j][i], -0.25);
            EXPECT_LE(hidden_weights[j][i], 0.249995);
        }
    }
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            EXPECT_GE(output_weights[k][j], -0.25);
            EXPECT_LE(output_weights[k][j], 4.74995);
        }
    }
}

TEST_F(NeuralNetTest, ConsecutiveTrainingsDifferAndResetRepeatsThem) {
    rng_next(1);
    randomize_weights();
    double first[nnet_hidden_count][nnet_input_count];
    std::memcpy(first, hidden_weights, sizeof first);
    randomize_weights();
    // The second set continues the random sequence where the first one stopped; only the reset
    // further down brings the first set back, bit for bit.
    EXPECT_NE(std::memcmp(first, hidden_weights, sizeof first), 0);
    rng_next(1);
    randomize_weights();
    EXPECT_EQ(std::memcmp(first, hidden_weights, sizeof first), 0);
}

TEST_F(NeuralNetTest, ForwardPassIsSigmoidOfWeightedSums) {
    set_patterns(2, 0.0);
    rng_next(1);
    randomize_weights();
    // Pattern 1 is used instead of 0 so that an ignored pattern index would be noticed.
    forward_pass(1);
    double hidden[nnet_hidden_count];
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        // The wider sum keeps the reference's own rounding small against the tolerance of 1e-14.
        long double s = 0.0L;
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            s += static_cast<long double>(hidden_weights[j][i]) * input_patterns[1][i];
        }
        hidden[j] = reference_sigmoid(static_cast<double>(s));
        EXPECT_NEAR(hidden_out[j], hidden[j], 1e-14) << j;
    }
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        long double s = 0.0L;
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            // The reference hidden values go in here, not hidden_out, so the output check does not
            // rest on the arrays under test.
            s += static_cast<long double>(output_weights[k][j]) * hidden[j];
        }
        EXPECT_NEAR(output_out[k], reference_sigmoid(static_cast<double>(s)), 1e-14) << k;
    }
}

TEST_F(NeuralNetTest, BackwardPassUsesOldOutputWeightsAndMomentum) {
    set_patterns(1, 1.0);
    // Outputs lie between 0 and 1, so a target of 1 gives a positive error and this target of 0 a
    // negative one. Both signs then pass through the update, and the worst error has to use
    // absolute values.
    target_patterns[0][3] = 0.0;
    rng_next(1);
    randomize_weights();
    // Previous changes, as if an earlier pattern had made them.
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            hidden_change[j][i] = 0.001 * (i - j);
            // backward_pass adds its changes to these sums. Starting from zero, they equal this
            // single pattern's changes afterwards.
            hidden_change_sum[j][i] = 0.0;
        }
    }
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            output_change[k][j] = 0.002 * (k - j);
            output_change_sum[k][j] = 0.0;
        }
    }
    forward_pass(0);

    // Expected results, from the state before the update.
    double error[nnet_output_count];
    double worst = 0.0;
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        error[k] = target_patterns[0][k] - output_out[k];
        worst = std::fmax(worst, std::fabs(error[k]));
    }
    double delta[nnet_hidden_count];
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        double e = 0.0;
        for (int32_t k = 0; k < nnet_output_count; ++k) {
            // These are the weights before the update. If backward_pass corrected the output layer
            // first and propagated the error afterwards, the deltas would come out different.
            e += output_weights[k][j] * error[k];
        }
        delta[j] = hidden_out[j] * (1.0 - hidden_out[j]) * e;
    }
    double out_change[nnet_output_count][nnet_hidden_count];
    double new_output[nnet_output_count][nnet_hidden_count];
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            // Learning rate and momentum are both 0.09. For k = 2 and j = 5 the previous change is
            // 0.002 * (2 - 5) = -0.006, so momentum contributes -0.00054. The output error enters
            // as the plain difference, without the sigmoid's slope; only the hidden deltas carry
            // that factor.
            out_change[k][j] = 0.09 * error[k] * hidden_out[j] + 0.09 * output_change[k][j];
            new_output[k][j] = output_weights[k][j] + out_change[k][j];
        }
    }
    double in_change[nnet_hidden_count][nnet_input_count];
    double new_hidden[nnet_hidden_count][nnet_input_count];
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            in_change[j][i] = 0.09 * delta[j] * input_patterns[0][i] + 0.09 * hidden_change[j][i];
            new_hidden[j][i] = hidden_weights[j][i] + in_change[j][i];
        }
    }

    backward_pass(0);
    EXPECT_EQ(pattern_worst_error[0], worst);
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        EXPECT_NEAR(hidden_error[j], delta[j], 1e-15) << j;
    }
    for (int32_t k = 0; k < nnet_output_count; ++k) {
        for (int32_t j = 0; j < nnet_hidden_count; ++j) {
            EXPECT_NEAR(output_weights[k][j], new_output[k][j], 1e-15);
            EXPECT_NEAR(output_change_sum[k][j], out_change[k][j], 1e-15);
        }
    }
    for (int32_t j = 0; j < nnet_hidden_count; ++j) {
        for (int32_t i = 0; i < nnet_input_count; ++i) {
            EXPECT_NEAR(hidden_weights[j][i], new_hidden[j][i], 1e-15);
            EXPECT_NEAR(hidden_change_sum[j][i], in_change[j][i], 1e-15);
        }
    }

    // The roll makes this pattern's changes the next pattern's momentum.
    roll_weight_changes();
    EXPECT_NEAR(output_change[2][5], out_change[2][5], 1e-15);
    EXPECT_NEAR(hidden_change[7][34], in_change[7][34], 1e-15);
    EXPECT_EQ(output_change_sum[2][5], 0.0);
    EXPECT_EQ(hidden_change_sum[7][34], 0.0);
}

// The result is 1 for learned, 0 for go on and -1 for diverged. The limits are exact: 0.1 is not
// yet learned and 16 already counts as diverged. The two cases without patterns hold an error of
// 50 in slot 0 to show that it is not looked at.
TEST_F(NeuralNetTest, TrainingDoneDecidesFromTheWorstErrors) {
    struct DoneCase {
        const char* name;
        int32_t count;
        double errors[3];
        int expected;
        double worst;
    };
    const DoneCase cases[] = {
        {"no patterns", 0, {50.0, 0.0, 0.0}, 1, 0.0},
        {"negative count", -2, {50.0, 0.0, 0.0}, 1, 0.0},
        {"all below 0.1", 3, {0.05, 0.09, 0.02}, 1, 0.09},
        {"one at 0.1", 3, {0.05, 0.1, 0.02}, 0, 0.1},
        {"one at 16", 3, {0.05, 16.0, 0.02}, -1, 16.0},
        {"patterns beyond the count ignored", 2, {0.05, 0.02, 30.0}, 1, 0.05},
    };
    for (const DoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        pattern_count = c.count;
        for (int p = 0; p < 3; ++p) {
            pattern_worst_error[p] = c.errors[p];
        }
        EXPECT_EQ(check_training_done(), c.expected);
        EXPECT_EQ(pass_worst_error, c.worst);
    }
}

TEST_F(NeuralNetTest, TrainingsThatEndAfterOnePass) {
    // Without patterns the worst error is 0, so the check after the first pass already reports
    // success.
    set_patterns(0, 0.0);
    rng_next(1);
    EXPECT_EQ(train_network(), 1u);

    // An output lies between 0 and 1, so a target of 17 errs by 16 or more.
    set_patterns(3, 17.0);
    rng_next(1);
    EXPECT_EQ(train_network(), 1u);
    EXPECT_EQ(check_training_done(), -1);
}

TEST_F(NeuralNetTest, ShippedFileIsLearnedFromManyStarts) {
    load_shipped_file();
    // Far below the pass limit, which only unlearnable patterns reach.
    ASSERT_GE(nnet_training_pass_limit, 50 * 20000u);
    // The benchmark's own sequence: consecutive trainings after a reset.
    // (Kept short for the emulated ARM runs; thousands of starts were tried
    // when the file was made, none needing more than about 1,700 passes.)
    rng_next(1);
    for (int t = 0; t < 12; ++t) {
        SCOPED_TRACE(t);
        EXPECT_LT(train_network(), 20000u);
        EXPECT_EQ(check_training_done(), 1);
    }
    // Other start pairs of the generator.
    for (int32_t s = 1; s <= 12; ++s) {
        SCOPED_TRACE(s);
        // Each s gives a start pair of its own. For s = 1 it is 33331 and 77778; up to s = 12 both
        // products stay below 999563 (399972 and 933281), so the remainder does not change them.
        rng_state = {s * 33331 % 999563, (s * 77773 + 5) % 999563};
        EXPECT_LT(train_network(), 20000u);
        EXPECT_EQ(check_training_done(), 1);
        for (int32_t p = 0; p < pattern_count; ++p) {
            EXPECT_LT(pattern_worst_error[p], 0.1);
        }
    }
}

TEST_F(NeuralNetTest, EntryCalibratesMeasuresAndKeepsItsCount) {
    load_shipped_file();
    calib_min_ticks = 0;
    neural_net_params.min_run_seconds = 0;
    neural_net_test();
    EXPECT_EQ(neural_net_params.size_fixed, 1);
    EXPECT_GE(neural_net_params.loop_count, 1u);
    EXPECT_GT(neural_net_params.rate, 0.0);

    // size_fixed is still 1 from the first run, so this count is used as given and must not be
    // calibrated away.
    neural_net_params.loop_count = 2;
    neural_net_test();
    EXPECT_EQ(neural_net_params.loop_count, 2u);
    EXPECT_GT(neural_net_params.rate, 0.0);
}

TEST_F(NeuralNetTest, EmptyPassesGiveRateZero) {
    load_shipped_file();
    neural_net_params.size_fixed = 1;
    neural_net_params.loop_count = 0;
    neural_net_params.min_run_seconds = 0;
    neural_net_test();
    // No completed trainings must give a rate of exactly zero, not a NaN or an infinity.
    EXPECT_EQ(neural_net_params.rate, 0.0);
}

using NeuralNetDeathTest = NeuralNetTest;

// An empty folder holds no training file. The anchors in the pattern require that the message is
// all the child prints.
TEST_F(NeuralNetDeathTest, MissingTrainingFileEndsTheRun) {
    ScratchDir empty;
    ASSERT_EQ(chdir(empty.path().c_str()), 0);
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            neural_net_test();
        },
        ::testing::ExitedWithCode(1), "^\n CPU:NNET--error in opening file!$");
}

TEST_F(NeuralNetDeathTest, UnlearnablePatternsStopAtThePassLimit) {
    // A target of 5 errs by 4 at least and never by 16: neither learned nor
    // diverged.
    set_patterns(1, 5.0);
    // The limit is lowered inside the child only, which keeps the test short and leaves the
    // parent's limit alone. With errors between 4 and 5 the check keeps answering 0, so nothing
    // but the limit can end the training.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            nnet_training_pass_limit = 2000;
            rng_next(1);
            neural_net_pass(1);
        },
        ::testing::ExitedWithCode(1), "^\n CPU:NNET -- training did not end within 2000 passes$");
}

}  // namespace
