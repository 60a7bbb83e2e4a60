/*
 * Checks the report that the benchmark prints, mostly with a substitute runner that returns
 * results chosen by the test in place of measurements. A test fills planned, selects tests through
 * test_enabled and compares the captured text line by line. A full report is 4 banner lines, 4
 * lines of table head, one line for each test that ran and 12 lines of indexes, and the fixed
 * positions used below follow from these counts. Planned results, recorded calls and the
 * benchmark's settings are globals, so the fixture resets them around each test. Two tests use the
 * real test table on purpose, and one of them really measures.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/benchmark.h"
#include "harness/harness.h"
#include "support/run_program.h"

namespace {

// ---- Fixed texts of the report ----------------------------------------------

const std::vector<std::string> banner_lines = {
    "",
    "Quorvane* Native Mode Benchmark ver. 2 (10/95)",
    "Times ten small integer, memory and floating-point workloads on this CPU,",
    "repeating each until its mean rate is 95% certain to within 5%.",
};

// With the banner this makes 8 lines, so the first test's line has index 8.
const std::vector<std::string> table_head_lines = {
    "",
    "TEST                : Iterations/sec.  : Old Index   : New Index",
    "                    :                  : Pentium 90* : AMD K6/233*",
    "--------------------:------------------:-------------:------------",
};

// The five indexes as printed text, in the order in which the report shows them: first the two of
// the original report, then the three of the newer one.
struct Indexes {
    const char* old_integer;
    const char* old_fp;
    const char* memory;
    const char* integer;
    const char* fp;
};

// Builds the 12 closing lines. The compiler and libc texts differ from build to build, so they are
// taken from the program's own constants. Counted from the first of these lines, the old integer
// index is at 1, the memory index at 7 and the new integer index at 8.
std::vector<std::string> index_report_lines(const Indexes& x) {
    return {
        "==========================ORIGINAL QUORVANE RESULTS==========================",
        std::string("INTEGER INDEX       : ") + x.old_integer,
        std::string("FLOATING-POINT INDEX: ") + x.old_fp,
        "Baseline (MSDOS*)   : Pentium* 90, 256 KB L2-cache, Watcom* compiler 10.0",
        "==============================LINUX DATA BELOW===============================",
        std::string("C compiler          : ") + build_compiler_description,
        std::string("libc                : ") + build_libc_description,
        std::string("MEMORY INDEX        : ") + x.memory,
        std::string("INTEGER INDEX       : ") + x.integer,
        std::string("FLOATING-POINT INDEX: ") + x.fp,
        "Baseline (LINUX)    : AMD K6/233*, 512 KB L2-cache, gcc 2.7.2.3, libc-5.4.38",
        "* Trademarks are property of their respective holder.",
    };
}

// An index is a product of ratios that starts from 1, so a group in which no test ran prints
// 1.000.
constexpr Indexes all_ones = {"1.000", "1.000", "1.000", "1.000", "1.000"};

const char* const warning_lines[] = {
    "** WARNING: The current test result is NOT 95 % statistically certain.",
    "** WARNING: The variation among the individual results is too large.",
};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// ---- A runner whose results the test chooses ----------------------------------

struct PlannedResult {
    // A status of 0 stands for a result within the confidence limit and -1 for a failed one. The
    // default count of 5 is the smallest the real runner gives.
    int status = 0;
    double mean = 0.0;
    double std_dev = 0.0;
    uint32_t run_count = 5;
};

// The runner is a plain function without an object of its own, so its plan and its record of calls
// have to be global.
std::array<PlannedResult, test_count> planned;
std::vector<TestId> runner_calls;

// Records the call and hands back the planned numbers without running any test code, which makes
// the report independent of the machine's speed. The outputs are filled for a failure status as
// well, because the report prints the mean in that case too.
int planned_runner(TestId test_id, double* mean, double* std_dev, uint32_t* run_count) {
    runner_calls.push_back(test_id);
    *mean = planned[test_id].mean;
    *std_dev = planned[test_id].std_dev;
    *run_count = planned[test_id].run_count;
    return planned[test_id].status;
}

// An entry that does nothing: what counts here is that its address is not null, which marks a test
// as built.
void built_entry() {}

std::array<TestEntry, test_count> all_built() {
    std::array<TestEntry, test_count> entries;
    entries.fill(built_entry);
    return entries;
}

class Report : public ::testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        planned.fill(PlannedResult{});
        runner_calls.clear();
    }

    // The file is closed while its pointer is still known, and the pointer is cleared last, so no
    // later report can write to a closed file.
    void TearDown() override {
        if (results_file != nullptr) {
            std::fclose(results_file);
        }
        set_starting_values();
        results_file = nullptr;
    }

    static std::string capture(const std::array<TestEntry, test_count>& entries) {
        testing::internal::CaptureStdout();
        // EXPECT and not ASSERT: the function returns a value, and the capture that was started
        // must be ended even when the status is wrong.
        EXPECT_EQ(run_benchmark_with(entries, planned_runner), 0);
        return testing::internal::GetCapturedStdout();
    }

    static void enable_only(std::initializer_list<TestId> ids) {
        test_enabled.fill(0);
        for (TestId id : ids) {
            test_enabled[id] = 1;
        }
    }
};

// A right-aligned number of the result line: blanks, then at least one
// character of a printed number.
bool is_number_field(const std::string& field) {
    // A field of blanks only has no start and is refused. Only the characters of a printed number
    // may follow the blanks, so inf and nan do not pass either.
    const std::size_t start = field.find_first_not_of(' ');
    return start != std::string::npos &&
           field.find_first_not_of("0123456789.e+-", start) == std::string::npos;
}

// The test's lead and its result line, which follows on the same line:
// " %15.5g  :  %9.2f  :  %9.2f" after the 21 characters of the lead.
bool is_result_line(const std::string& line, const std::string& name) {
    // The lead is a name of 16 characters and "    :", together 21. Then come 1 blank, 15 for the
    // mean, 5 for the separator, 9 for a ratio, 5 and 9 again, which makes 65.
    return line.size() == 65 && line.substr(0, 21) == name + "    :" && line[21] == ' ' &&
           is_number_field(line.substr(22, 15)) && line.substr(37, 5) == "  :  " &&
           is_number_field(line.substr(42, 9)) && line.substr(51, 5) == "  :  " &&
           is_number_field(line.substr(56, 9));
}

TEST_F(Report, EveryTestDisabledGivesBannerHeadAndIndexesOfOne) {
    test_enabled.fill(0);
    // This goes through the public function with the real table and runner; nothing is measured
    // because no test is enabled.
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_benchmark(), 0);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(split_lines(output),
              concat({banner_lines, table_head_lines, index_report_lines(all_ones)}));
}

TEST_F(Report, TestsRunInOrderAndFeedTheirIndexes) {
    // Original indexes: every integer-group rate is twice its old baseline,
    // every floating-point one five times. Each index then prints its factor
    // only if exactly the tests of its group went into its product.
    test_enabled.fill(1);
    // With equal ratios in a group, the group's mean is that same ratio. A test that strayed into
    // the other group would bring in a factor of 5 among the 2s, or the reverse, and shift the
    // printed number.
    for (TestId id = 0; id < test_count; ++id) {
        const bool fp = id == test_fourier || id == test_neural_net || id == test_lu;
        planned[id].mean = (fp ? 5.0 : 2.0) * old_baseline[id];
    }
    std::vector<std::string> lines = split_lines(capture(all_built()));
    ASSERT_EQ(lines.size(), 8u + test_count + 12u);
    // 8 leading lines and 10 test lines put the first index line at 18.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 18, lines.begin() + 21),
              std::vector<std::string>({
                  "==========================ORIGINAL QUORVANE RESULTS==========================",
                  "INTEGER INDEX       : 2.000",
                  "FLOATING-POINT INDEX: 5.000",
              }));
    for (TestId id = 0; id < test_count; ++id) {
        SCOPED_TRACE(id);
        const std::string& line = lines[8 + id];
        EXPECT_TRUE(is_result_line(line, test_name_table[id])) << line;
    }
    EXPECT_EQ(runner_calls, std::vector<TestId>({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

    // New indexes: integer group 2, memory group 3, floating point 5 times
    // the new baseline.
    for (TestId id = 0; id < test_count; ++id) {
        const bool fp = id == test_fourier || id == test_neural_net || id == test_lu;
        const bool memory = id == test_string_sort || id == test_bitfield || id == test_assignment;
        // The new report splits the integer group: three tests move to the memory index, whose
        // value is the cube root of 3 * 3 * 3 = 3, and the rest stay with the integer index. Its
        // first line is at 18 + 7 = 25.
        planned[id].mean = (fp ? 5.0 : memory ? 3.0 : 2.0) * new_baseline[id];
    }
    lines = split_lines(capture(all_built()));
    ASSERT_EQ(lines.size(), 8u + test_count + 12u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 25, lines.begin() + 28),
              std::vector<std::string>({
                  "MEMORY INDEX        : 3.000",
                  "INTEGER INDEX       : 2.000",
                  "FLOATING-POINT INDEX: 5.000",
              }));
}

TEST_F(Report, ResultLineShowsMeanAndBothRatios) {
    enable_only({test_bitfield});
    planned[test_bitfield].mean = 2.0 * new_baseline[test_bitfield];
    const std::vector<std::string> lines = split_lines(capture(all_built()));
    ASSERT_GT(lines.size(), 8u);
    // 55820000 / 5829704 = 9.575..., 55820000 / 27910000 = 2.
    EXPECT_EQ(lines[8], "BITFIELD            :       5.582e+07  :       9.58  :       2.00");
}

TEST_F(Report, ZeroMeanMakesItsIndexesZero) {
    enable_only({test_numeric_sort});
    const std::vector<std::string> lines = split_lines(capture(all_built()));
    // One zero ratio makes the whole product zero. The numeric sort belongs to the integer group
    // of both reports, so those two indexes fall to 0 while the other three keep their 1.
    EXPECT_EQ(lines, concat({banner_lines, table_head_lines,
                             {"NUMERIC SORT        :               0  :       0.00  :       0.00"},
                             index_report_lines({"0.000", "1.000", "1.000", "0.000", "1.000"})}));
}

TEST_F(Report, RunnerFailurePutsWarningsBetweenLeadAndResult) {
    enable_only({test_string_sort, test_idea});
    // The failed test still has a usable mean, here exactly the old baseline, so its old ratio
    // prints as 1.00.
    planned[test_string_sort] = {-1, old_baseline[test_string_sort], 1.0, 30};
    planned[test_idea].mean = old_baseline[test_idea];
    const std::vector<std::string> lines = split_lines(capture(all_built()));
    ASSERT_GE(lines.size(), 13u);
    // The lead is already out when the runner fails, so its line ends there. After the warnings 20
    // blanks and a colon replace the lead, which keeps the numbers in their columns. The next test
    // then prints normally, so one failure does not stop the run.
    EXPECT_EQ(lines[8], "STRING SORT         :");
    EXPECT_EQ(lines[9], warning_lines[0]);
    EXPECT_EQ(lines[10], warning_lines[1]);
    EXPECT_EQ(lines[11], "                    :           2.238  :       1.00  :       0.15");
    EXPECT_EQ(lines[12], "IDEA                :          65.382  :       1.00  :       0.30");
}

TEST_F(Report, CustomRunEndsAfterLastTestWithoutIndexes) {
    enable_only({test_huffman});
    custom_selection = 1;
    planned[test_huffman].mean = 1.0;
    const std::vector<std::string> lines = split_lines(capture(all_built()));
    // 8 leading lines and the single test line: the 12 index lines are left out when the user
    // selected the tests.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_TRUE(is_result_line(lines.back(), test_name_table[test_huffman])) << lines.back();
}

TEST_F(Report, TestNotBuiltIsPassedOverLikeADisabledOne) {
    test_enabled.fill(1);
    std::array<TestEntry, test_count> entries = all_built();
    entries.fill(nullptr);
    entries[test_assignment] = built_entry;
    for (PlannedResult& result : planned) {
        result.mean = 0.0;  // a zero would show in every index it entered
    }
    planned[test_assignment].mean = old_baseline[test_assignment];
    const std::vector<std::string> lines = split_lines(capture(entries));
    // The tests with a null entry are enabled, yet the runner must not be called for them.
    EXPECT_EQ(runner_calls, std::vector<TestId>({test_assignment}));
    ASSERT_EQ(lines.size(), 8u + 1u + 12u);
    EXPECT_EQ(lines[8].substr(0, 21), "ASSIGNMENT          :");
    EXPECT_EQ(lines[10], "INTEGER INDEX       : 1.000");
    // The exponent stays at one third although only one of the three memory tests ran: 0.2628 /
    // 1.0132 is about 0.2594, and its cube root is 0.638.
    EXPECT_EQ(lines[16], "MEMORY INDEX        : 0.638");  // (0.2628 / 1.0132)^0.3333333333
}

TEST_F(Report, RunLoopPassesOverNullRowsOfTheTestTable) {
    // Whatever is built so far: a null row never gets a line.
    for (TestId id = 0; id < test_count; ++id) {
        // Enables exactly the rows without an entry, so nothing is measured. Should the table have
        // no such row, no test is enabled and the expected report is the same.
        test_enabled[id] = test_entry_table[id] == nullptr ? 1 : 0;
    }
    testing::internal::CaptureStdout();
    run_benchmark();
    EXPECT_EQ(split_lines(testing::internal::GetCapturedStdout()),
              concat({banner_lines, table_head_lines, index_report_lines(all_ones)}));
}

TEST_F(Report, RealTestRunsThroughTheConfidenceRunner) {
    // The numeric sort test with one small array and no minimum time: each
    // run is short, whatever this machine's speed.
    enable_only({test_numeric_sort});
    numeric_sort_params.size_fixed = 1;
    numeric_sort_params.array_count = 1;
    numeric_sort_params.element_count = 100;
    numeric_sort_params.min_run_seconds = 0;
    // The number of runs, checked at the end, is printed only among the statistics.
    verbose_stats = 1;
    testing::internal::CaptureStdout();
    EXPECT_EQ(run_benchmark(), 0);
    const std::vector<std::string> lines = split_lines(testing::internal::GetCapturedStdout());

    auto result = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("NUMERIC SORT        :", 0) == 0;
    });
    ASSERT_NE(result, lines.end());
    // Timing noise can keep the real runner from reaching its confidence limit, so both layouts
    // are accepted. In the failed one the lead stands alone, two warnings follow, and the numbers
    // come 3 lines further down.
    if (*result == "NUMERIC SORT        :") {  // the runner failed: warnings come first
        ASSERT_GE(lines.end() - result, 4);
        EXPECT_EQ(result[1], warning_lines[0]);
        EXPECT_EQ(result[2], warning_lines[1]);
        result += 3;
        EXPECT_EQ(result->substr(0, 21), "                    :");
    } else {
        EXPECT_TRUE(is_result_line(*result, test_name_table[test_numeric_sort])) << *result;
    }
    const auto runs = std::find_if(result, lines.end(), [](const std::string& l) {
        return l.rfind("  Number of runs: ", 0) == 0;
    });
    ASSERT_NE(runs, lines.end());
    // The label "  Number of runs: " is 18 characters long, and the count follows it. The runner
    // makes at least 5 and at most 30 runs.
    const int run_count = std::stoi(runs->substr(18));
    EXPECT_GE(run_count, 5);
    EXPECT_LE(run_count, 30);
    EXPECT_GT(numeric_sort_params.rate, 0.0);
}

TEST_F(Report, LineTooLongForBufferIsCutShortKeepingItsNewline) {
    enable_only({test_numeric_sort});
    // Printed with %9.2f, a ratio of this size takes some 300 digits, far more than the line
    // buffer holds.
    planned[test_numeric_sort].mean = 1e300;
    const std::vector<std::string> lines = split_lines(capture(all_built()));
    ASSERT_EQ(lines.size(), 8u + 1u + 12u);
    // The lead is printed on its own, so its 21 characters do not count against the buffer. Of the
    // buffer, one place goes to the line end and one to the terminating zero, which leaves
    // line_buffer_size - 2 visible characters.
    EXPECT_EQ(lines[8].size(), 21u + line_buffer_size - 2u);
    EXPECT_EQ(lines[8].substr(0, 42), "NUMERIC SORT        :          1e+300  :  ");
    // The next line starts cleanly, which shows that the cut line kept its line end.
    EXPECT_EQ(lines[9], "==========================ORIGINAL QUORVANE RESULTS==========================");
}

TEST_F(Report, ResultsFileReceivesExactlyTheReportText) {
    enable_only({test_numeric_sort, test_string_sort});
    // A failed result is planned so that the warnings, too, have to reach the file.
    planned[test_numeric_sort] = {-1, 10.0, 3.0, 30};
    planned[test_string_sort].mean = 4.0;
    results_file = std::tmpfile();
    ASSERT_NE(results_file, nullptr);
    tee_to_file = -1;
    const std::string printed = capture(all_built());

    // The stream was last written to, and C requires a repositioning before it may be read.
    std::rewind(results_file);
    std::string copied;
    char chunk[512];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, results_file)) > 0;) {
        copied.append(chunk, got);
    }
    EXPECT_EQ(copied, printed);
    EXPECT_NE(printed.find(warning_lines[0]), std::string::npos);
}

TEST_F(Report, StatisticsAddToTheReportWithoutChangingIt) {
    enable_only({test_numeric_sort, test_idea});
    planned[test_numeric_sort].mean = 50.0;
    planned[test_idea].mean = 70.0;
    const std::vector<std::string> plain = split_lines(capture(all_built()));
    verbose_stats = 1;
    const std::vector<std::string> verbose = split_lines(capture(all_built()));

    // Every line of the plain report appears in the verbose one, in order.
    std::size_t next = 0;
    // Walks both reports once and moves on in the plain one at each match. Only if its lines all
    // occur in the same order does next arrive at the end.
    for (const std::string& line : verbose) {
        if (next < plain.size() && line == plain[next]) {
            ++next;
        }
    }
    EXPECT_EQ(next, plain.size());

    // The header sits between the banner and the table head, and each
    // test's block follows its result line.
    auto find = [&](const std::string& wanted) {
        // A missing line gives the size of the report as its index. A missing header would then
        // fail the comparison with the table head below.
        return std::find(verbose.begin(), verbose.end(), wanted) - verbose.begin();
    };
    const auto header = find("============================== ALL STATISTICS ===============================");
    const auto head = find(table_head_lines[1]);
    // The banner takes indexes 0 to 3.
    EXPECT_GT(header, 3);
    EXPECT_LT(header, head);
    for (TestId id : {test_numeric_sort, test_idea}) {
        SCOPED_TRACE(id);
        const auto result = std::find_if(verbose.begin(), verbose.end(), [&](const std::string& l) {
            return is_result_line(l, test_name_table[id]);
        });
        ASSERT_NE(result, verbose.end());
        const auto done = std::find(result, verbose.end(),
                                    std::string("Done with ") + test_name_table[id]);
        ASSERT_NE(done, verbose.end());
        EXPECT_EQ(result[1].rfind("  Absolute standard deviation: ", 0), 0u);
        // Four blanks and a colon mark the lead of a test line. None may appear before this test's
        // closing line, so the statistics of one test are complete before the next test is
        // reported.
        EXPECT_TRUE(std::none_of(result + 1, done, [](const std::string& l) {
            return l.find("    :") != std::string::npos;
        }));
    }
}

}  // namespace
