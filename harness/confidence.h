// The confidence runner with its test and its score reader passed in, so the
// unit tests can drive the stopping rules with rates they choose.
#pragma once

#include "harness/harness.h"

using TestScoreFn = double (*)(TestId test_id);

// run_until_confident with `entry` in place of the test's table entry and
// `score` in place of test_score.
int run_entry_until_confident(TestEntry entry, TestScoreFn score, TestId test_id,
                              double* mean, double* std_dev, uint32_t* run_count);
