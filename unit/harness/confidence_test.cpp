/*
 * Drives the loop that repeats a benchmark until its mean is certain enough, and checks the
 * confidence calculation behind it. The fixture's run() loads a list of rates, then gives the loop
 * a fake benchmark: fake_entry stores the next rate and fake_score hands it back. The two meet
 * through file-level variables, which must be reset before a run starts. The CalcConfidence tests
 * go round the loop and call calc_confidence directly on scores whose mean and deviation can be
 * worked out by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "harness/confidence.h"
#include "harness/harness.h"

namespace {

// The rates the fake test yields, one per run, and how often it ran.
std::vector<double> planned_rates;
std::size_t runs_made = 0;
double latest_rate = 0.0;

void fake_entry() {
    // Once the list is used up its last rate repeats, so {0.0} can feed thirty runs. The list must
    // hold at least one rate, because back() on an empty vector is undefined.
    latest_rate = runs_made < planned_rates.size() ? planned_rates[runs_made] : planned_rates.back();
    ++runs_made;
}

// Returns what fake_entry stored last, so the entry has to run before the score is asked for; the
// test id plays no part.
double fake_score(TestId) { return latest_rate; }

struct RunOutcome {
    int status;
    double mean;
    double std_dev;
    uint32_t run_count;
};

class ConfidenceRunner : public ::testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        planned_rates.clear();
        runs_made = 0;
        latest_rate = 0.0;
    }

    static RunOutcome run(const std::vector<double>& rates) {
        // Reset here as well as in SetUp, because a test may call run() several times: without it
        // the second spread case would start past the first case's rates and count their runs too.
        planned_rates = rates;
        runs_made = 0;
        RunOutcome outcome{};
        outcome.status = run_entry_until_confident(fake_entry, fake_score, test_numeric_sort,
                                                   &outcome.mean, &outcome.std_dev,
                                                   &outcome.run_count);
        return outcome;
    }
};

// Two rates 100 - d and 100 + d, then 100 for every later run: each further
// run shrinks the half-width, so d decides after how many runs it is within
// 5% of the mean (100).
std::vector<double> spread_then_mean(double d) {
    std::vector<double> rates{100.0 - d, 100.0 + d};
    // Thirty entries cover the longest run expected, so these cases do not depend on fake_entry
    // repeating the last rate.
    rates.resize(30, 100.0);
    return rates;
}

struct SpreadCase {
    double d;
    uint32_t expected_runs;
    int expected_status;
};

constexpr SpreadCase spread_cases[] = {
    {0.0, 5, 0},    // five identical rates
    {20.0, 13, 0},  // 5.4% after 12 runs, 4.9% after 13
    {50.0, 30, 0},  // certain with the thirtieth score only
    {60.0, 30, -1}, // never certain
};

TEST_F(ConfidenceRunner, StopsAsSoonAsHalfWidthIsWithinFivePercent) {
    for (const SpreadCase& c : spread_cases) {
        SCOPED_TRACE(c.d);
        const RunOutcome outcome = run(spread_then_mean(c.d));
        EXPECT_EQ(outcome.status, c.expected_status);
        EXPECT_EQ(outcome.run_count, c.expected_runs);
        EXPECT_EQ(runs_made, c.expected_runs);
        EXPECT_DOUBLE_EQ(outcome.mean, 100.0);
        // Two rates lie d away from the mean and the rest lie on it, so the squares sum to 2 * d *
        // d. For d = 20 and 13 runs the deviation is 20 * sqrt(2 / 12), about 8.165.
        EXPECT_NEAR(outcome.std_dev, c.d * std::sqrt(2.0 / (c.expected_runs - 1)), 1e-9);
    }
}

TEST_F(ConfidenceRunner, AllZeroRatesAreNeverCertain) {
    // Half-width and mean are both zero here, so the spread gives no reason to go on; the loop
    // must still use its thirty runs and report -1.
    const RunOutcome outcome = run({0.0});
    EXPECT_EQ(outcome.status, -1);
    EXPECT_EQ(outcome.run_count, 30u);
    EXPECT_EQ(runs_made, 30u);
    EXPECT_EQ(outcome.mean, 0.0);
    EXPECT_EQ(outcome.std_dev, 0.0);
}

// half-width / mean for the five scores mean - d, mean, mean, mean, mean + d.
double five_score_quotient(double mean, double d) {
    const double scores[5] = {mean - d, mean, mean, mean, mean + d};
    double half_width = 0.0, m = 0.0, s = 0.0;
    EXPECT_EQ(calc_confidence(scores, 5, &half_width, &m, &s), 0);
    return half_width / m;
}

TEST_F(ConfidenceRunner, HalfWidthOfExactlyFivePercentPasses) {
    // Rounding makes most spreads miss 0.05 by an ulp: search the doubles
    // around the exact-arithmetic spread, over a few means, for one whose
    // computed quotient is exactly the double 0.05.
    double mean = 0.0, d = 0.0;
    bool found = false;
    for (int m = 100; m < 200 && !found; ++m) {
        mean = m;
        // The five scores have deviation d / sqrt(2), so the half-width is 2.776 * d / (sqrt(2) *
        // sqrt(5)). Setting that to 0.05 * mean and solving gives this d, about 5.696 for a mean
        // of 100.
        d = 0.05 * mean * std::sqrt(5.0) * std::sqrt(2.0) / 2.776;
        // Backs off eight doubles so that the sixteen candidates tried next lie on both sides of
        // the computed start.
        for (int step = 0; step < 8; ++step) {
            d = std::nextafter(d, 0.0);
        }
        for (int step = 0; step < 16; ++step) {
            if (five_score_quotient(mean, d) == 0.05) {
                found = true;
                break;
            }
            // Reached after a miss only; the break above leaves d, and the outer condition leaves
            // mean, at the pair that matched.
            d = std::nextafter(d, mean);
        }
    }
    ASSERT_TRUE(found);

    const RunOutcome exact = run({mean - d, mean, mean, mean, mean + d, mean});
    EXPECT_EQ(exact.status, 0);
    EXPECT_EQ(exact.run_count, 5u);

    // The next wider spread is just over the limit and needs a sixth run.
    double wider = d;
    while (five_score_quotient(mean, wider) <= 0.05) {
        wider = std::nextafter(wider, mean);
    }
    // The sixth rate is the mean itself. Without it fake_entry would repeat mean + wider; with it
    // the sixth score narrows the half-width to about 3.8% of the mean, and the loop stops there.
    const RunOutcome over = run({mean - wider, mean, mean, mean, mean + wider, mean});
    EXPECT_EQ(over.run_count, 6u);
}

TEST(CalcConfidence, RefusesCountsOutsideTwoToThirty) {
    set_starting_values();
    // Sized for the largest count tried, so a count of 31 still describes real elements.
    const double scores[31] = {1.0, 2.0};
    for (int count : {1, 31, 0, -1}) {
        SCOPED_TRACE(count);
        // Three distinct marker values show that a refused call leaves its outputs untouched.
        double half_width = -7.0, mean = -8.0, std_dev = -9.0;
        testing::internal::CaptureStdout();
        EXPECT_EQ(calc_confidence(scores, count, &half_width, &mean, &std_dev), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Internal error: calc_confidence called with an illegal number of scores\n");
        EXPECT_EQ(half_width, -7.0);
        EXPECT_EQ(mean, -8.0);
        EXPECT_EQ(std_dev, -9.0);
    }
}

TEST(CalcConfidence, RefusalMessageReachesResultsFile) {
    set_starting_values();
    results_file = std::tmpfile();
    ASSERT_NE(results_file, nullptr);
    tee_to_file = -1;
    double half_width = 0.0, mean = 0.0, std_dev = 0.0;
    testing::internal::CaptureStdout();
    // The null scores are harmless because a count of 1 is refused before a score is read.
    calc_confidence(nullptr, 1, &half_width, &mean, &std_dev);
    const std::string printed = testing::internal::GetCapturedStdout();

    // A stream that was just written needs a repositioning call before it is read, and the read
    // has to start at the beginning.
    std::rewind(results_file);
    char copy[128] = {};
    const std::size_t got = std::fread(copy, 1, sizeof copy - 1, results_file);
    EXPECT_EQ(std::string(copy, got), printed);
    std::fclose(results_file);
    set_starting_values();
    results_file = nullptr;
}

struct FactorCase {
    int count;
    double t;
};

constexpr FactorCase factor_cases[] = {{2, 12.706}, {5, 2.776}, {30, 2.045}};

TEST(CalcConfidence, HalfWidthUsesStudentFactorOfCountMinusOne) {
    for (const FactorCase& c : factor_cases) {
        SCOPED_TRACE(c.count);
        // Alternating 1 and 3 (a 2 last when the count is odd).
        std::vector<double> scores;
        for (int i = 0; i < c.count; ++i) {
            scores.push_back(i % 2 == 0 ? 1.0 : 3.0);
        }
        if (c.count % 2 == 1) {
            scores.back() = 2.0;
        }
        double half_width = 0.0, mean = 0.0, std_dev = 0.0;
        ASSERT_EQ(calc_confidence(scores.data(), c.count, &half_width, &mean, &std_dev), 0);
        EXPECT_DOUBLE_EQ(mean, 2.0);
        // Each 1 or 3 is one away from the mean 2, and the closing 2 of an odd count adds nothing,
        // which the integer division drops. For 5 scores the squares sum to 4 and the deviation is
        // sqrt(4 / 4) = 1.
        const double squares = (c.count / 2) * 2.0;
        EXPECT_DOUBLE_EQ(std_dev, std::sqrt(squares / (c.count - 1)));
        EXPECT_DOUBLE_EQ(half_width, c.t * std_dev / std::sqrt(static_cast<double>(c.count)));
    }
}

TEST(CalcConfidence, SampleStandardDeviationDividesByCountMinusOne) {
    // The scores sum to 40 and their squared deviations to 32. Dividing by 8 would give exactly 2,
    // so the check tells the two divisors apart.
    const double scores[] = {2, 4, 4, 4, 5, 5, 7, 9};
    double half_width = 0.0, mean = 0.0, std_dev = 0.0;
    ASSERT_EQ(calc_confidence(scores, 8, &half_width, &mean, &std_dev), 0);
    EXPECT_DOUBLE_EQ(mean, 5.0);
    EXPECT_DOUBLE_EQ(std_dev, std::sqrt(32.0 / 7.0));
}

}  // namespace
