// The confidence runner: each test runs until its mean rate is 95% certain
// to within 5%, with at least 5 and at most 30 runs.
#include "harness/confidence.h"

#include <cmath>

#include "harness/harness.h"

namespace {

constexpr int min_runs = 5;
constexpr int max_runs = 30;

// The half-width may be at most this share of the mean.
constexpr double max_relative_half_width = 0.05;

}  // namespace

// Two-sided 95% critical values of Student's t, indexed by degrees of
// freedom; entry 0 is never used.
const std::array<double, 30> t_critical_95 = {
    0.0,   12.706, 4.303, 3.182, 2.776,  // 0 to 4
    2.571, 2.447,  2.365, 2.306, 2.262,  // 5 to 9
    2.228, 2.201,  2.179, 2.160, 2.145,  // 10 to 14
    2.131, 2.120,  2.110, 2.101, 2.093,  // 15 to 19
    2.086, 2.080,  2.074, 2.069, 2.064,  // 20 to 24
    2.060, 2.056,  2.052, 2.048, 2.045,  // 25 to 29
};

int calc_confidence(const double* scores, int count, double* half_width,
                    double* mean, double* std_dev) {
    if (count < 2 || count > max_runs) {
        report_text("Internal error: calc_confidence called with an illegal number of scores\n");
        return -1;
    }

    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        sum += scores[i];
    }
    const double the_mean = sum / count;

    double squares = 0.0;
    for (int i = 0; i < count; ++i) {
        const double deviation = scores[i] - the_mean;
        squares += deviation * deviation;
    }
    const double the_std_dev = std::sqrt(squares / (count - 1));

    *half_width = (t_critical_95[count - 1] * the_std_dev) / std::sqrt(static_cast<double>(count));
    *mean = the_mean;
    *std_dev = the_std_dev;
    return 0;
}

int run_entry_until_confident(TestEntry entry, TestScoreFn score, TestId test_id,
                              double* mean, double* std_dev, uint32_t* run_count) {
    std::array<double, max_runs> scores{};
    for (int i = 0; i < min_runs; ++i) {
        entry();
        scores[i] = score(test_id);
    }
    *run_count = min_runs;

    for (;;) {
        double half_width = 0.0;
        if (calc_confidence(scores.data(), static_cast<int>(*run_count), &half_width, mean,
                            std_dev) != 0) {
            return -1;
        }
        // Written as "<=" so that a quotient that is not a number (mean and
        // half-width both 0) never counts as certain.
        if (half_width / *mean <= max_relative_half_width) {
            return 0;
        }
        if (*run_count == max_runs) {
            return -1;
        }
        entry();
        scores[*run_count] = score(test_id);
        *run_count += 1;
    }
}

int run_until_confident(TestId test_id, double* mean, double* std_dev, uint32_t* run_count) {
    return run_entry_until_confident(test_entry_table[test_id], test_score, test_id, mean,
                                     std_dev, run_count);
}
