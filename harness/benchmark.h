// The run loop with the runner and the table of built tests passed in, so the
// unit tests can check the report with results they choose.
#pragma once

#include "harness/harness.h"

using TestRunnerFn = int (*)(TestId test_id, double* mean, double* std_dev,
                             uint32_t* run_count);

// run_benchmark with `runner` in place of run_until_confident; a null row of
// `entries` marks a test that is not built, and it is passed over.
int run_benchmark_with(const std::array<TestEntry, test_count>& entries, TestRunnerFn runner);
