/*
 * Checks the text of the statistics report: its header, the labelled lines, the block printed
 * after each benchmark and the workload lines inside that block. Tests set the global parameters
 * they care about, run a print function through output_of and compare the captured text.
 * Parameters a test leaves alone show their starting values, so the fixture restores those before
 * and after each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/statistics.h"
#include "support/run_program.h"

namespace {

class Statistics : public testing::Test {
protected:
    void SetUp() override { set_starting_values(); }
    void TearDown() override { set_starting_values(); }
};

// Accepts a plain function or a lambda. GoogleTest allows one stdout capture at a time, so the
// body must not start its own.
template <typename Body>
std::string output_of(Body body) {
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}

// The word is a std::string, so == compares characters and not pointers.
bool is_one_of(const std::string& word, const char* const* words, int count) {
    for (int i = 0; i < count; ++i) {
        if (word == words[i]) {
            return true;
        }
    }
    return false;
}

// "Www Mmm dd hh:mm:ss yyyy": 24 characters, the day padded with a blank.
bool looks_like_asctime(const std::string& text) {
    constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string shape = "www mmm Dd dd:dd:dd dddd";
    // The length is tested first and || stops at the first failure, so the substr calls and the
    // indexing below stay inside the text; substr(4, 3) would throw on a text shorter than four
    // characters.
    if (text.size() != shape.size() || !is_one_of(text.substr(0, 3), days, 7) ||
        !is_one_of(text.substr(4, 3), months, 12)) {
        return false;
    }
    // Starts at the blank after the month, as both names are already checked. In the shape, d
    // stands for a digit, D for a digit or blank, and other characters for themselves. Ranges are
    // not checked, so an hour of 99 would pass.
    for (std::size_t i = 7; i < shape.size(); ++i) {
        const char c = text[i];
        const bool digit = c >= '0' && c <= '9';
        const bool fits = shape[i] == 'd'   ? digit
                          : shape[i] == 'D' ? digit || c == ' '
                                            : c == shape[i];
        if (!fits) {
            return false;
        }
    }
    return true;
}

std::string labelled(const char* label, const char* text) {
    return std::string(label) + text;
}

}  // namespace

TEST_F(Statistics, HeaderHasTenLinesBetweenItsRules) {
    const std::string output = output_of(print_statistics_header);
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(output.back(), '\n');
    const std::vector<std::string> lines = split_lines(output);
    // Must stop the test on a mismatch, since the lines are indexed up to 9 below.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "");
    // 30 signs, 16 characters of title and 31 signs make 77, the width of the closing rule.
    EXPECT_EQ(lines[1], std::string(30, '=') + " ALL STATISTICS " + std::string(31, '='));
    // asctime's form, which ends with its own newline and no second one.
    const std::string date_label = "**Date and time of benchmark run: ";
    // An assertion and not an expectation, because the substr on the next line would throw if the
    // line were shorter than the label.
    ASSERT_EQ(lines[2].compare(0, date_label.size(), date_label), 0) << lines[2];
    EXPECT_TRUE(looks_like_asctime(lines[2].substr(date_label.size()))) << lines[2];
    char sizes[128];
    // The size of long is the one figure here that differs between 32-bit and 64-bit Linux builds,
    // so it is filled in while the rest is fixed text.
    std::snprintf(sizes, sizeof sizes,
                  "**Sizeof: char:1 short:2 int:4 long:%u u8:1 u16:2 u32:4 int32:4",
                  static_cast<unsigned>(sizeof(long)));
    EXPECT_EQ(lines[3], sizes);
    EXPECT_EQ(lines[4], "**System used for compilation:");
    // A long system description is cut: of the 127 characters the line buffer can hold, one goes
    // to the newline, which leaves 126 for the stars and the text.
    EXPECT_EQ(lines[5], labelled("**", build_system_description).substr(0, 126));
    EXPECT_EQ(lines[6], labelled("**C compiler: ", build_compiler_description));
    EXPECT_EQ(lines[7], labelled("**libc: ", build_libc_description));
    EXPECT_EQ(lines[8], labelled("**Date of compilation: ", build_date));
    EXPECT_EQ(lines[9], std::string(77, '='));
}

struct LabelledCase {
    const char* label;
    std::string text;
    std::string expected;
};

// Label and text share 126 characters and the newline takes the last place. After "**" that leaves
// 124, and after the 14 characters of "**C compiler: " it leaves 112, so a text of 124 fits whole
// and one of 125 loses its last character. The row with percent signs shows that the text is not
// read as a format.
TEST(ReportLabelledLine, LongTextIsCutAndTheLineKeepsItsNewline) {
    // line_buffer holds 127 characters and the terminator.
    const LabelledCase cases[] = {
        {"**", std::string(124, 'x'), "**" + std::string(124, 'x') + "\n"},
        {"**", std::string(125, 'x'), "**" + std::string(124, 'x') + "\n"},
        {"**", std::string(400, 'x'), "**" + std::string(124, 'x') + "\n"},
        {"**C compiler: ", std::string(200, 'c'), "**C compiler: " + std::string(112, 'c') + "\n"},
        {"**libc: ", "100% %s %n", "**libc: 100% %s %n\n"},
        {"**", "", "**\n"},
    };
    for (const LabelledCase& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string output =
            output_of([&c] { report_labelled_line(c.label, c.text.c_str()); });
        EXPECT_EQ(output, c.expected);
        // Strictly less, because the terminator needs a place in the buffer too.
        EXPECT_LT(output.size(), line_buffer_size);
    }
}

struct BlockCase {
    TestId id;
    double mean;
    double std_dev;
    uint32_t runs;
    const char* expected;
};

TEST_F(Statistics, BlockShowsTheSpreadRunsAndWorkload) {
    numeric_sort_params.array_count = 3;
    fourier_params.element_count = 100;
    lu_params.array_count = 2;
    // In the first row 0.5 over a mean of 10 gives the 5 %. The two LU rows stand on either side
    // of the limit: a mean of exactly 1e-100 gets no relative line, and the next double above it
    // does. The array size 8111 is not set here but comes from the starting values.
    const BlockCase cases[] = {
        {test_numeric_sort, 10.0, 0.5, 5,
         "  Absolute standard deviation: 0.5\n"
         "  Relative standard deviation: 5 %\n"
         "  Number of runs: 5\n"
         "  Number of arrays: 3\n"
         "  Array size: 8111\n"
         "Done with NUMERIC SORT    \n\n"},
        // No relative spread for a mean of at most 1e-100.
        {test_fourier, 0.0, 0.0, 30,
         "  Absolute standard deviation: 0\n"
         "  Number of runs: 30\n"
         "  Number of coefficients: 100\n"
         "Done with FOURIER         \n\n"},
        {test_lu, 1e-100, 2.5e-7, 6,
         "  Absolute standard deviation: 2.5e-07\n"
         "  Number of runs: 6\n"
         "  Number of arrays: 2\n"
         "Done with LU DECOMPOSITION\n\n"},
        {test_lu, std::nextafter(1e-100, 1.0), 0.0, 6,
         "  Absolute standard deviation: 0\n"
         "  Relative standard deviation: 0 %\n"
         "  Number of runs: 6\n"
         "  Number of arrays: 2\n"
         "Done with LU DECOMPOSITION\n\n"},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(output_of([&c] { print_statistics_block(c.id, c.mean, c.std_dev, c.runs); }),
                  c.expected);
    }
}

struct ParamsCase {
    TestId id;
    const char* expected;
};

TEST_F(Statistics, WorkloadLinesOfEachTest) {
    numeric_sort_params.array_count = 7;
    string_sort_params.array_count = 2;
    string_sort_params.element_count = 4000;
    bitfield_params.op_array_length = 30;
    fp_emulation_params.loop_count = 64;
    fourier_params.element_count = 100;
    assignment_params.array_count = 4;
    // Past the signed 32-bit range: printed alike by 32-bit and 64-bit builds.
    idea_params.loop_count = 4000000000u;
    huffman_params.loop_count = 2;
    neural_net_params.loop_count = 3;
    lu_params.array_count = 5;
    // The last two ids belong to no benchmark and must print nothing. Sizes such as 8111, 32768
    // and 3000 are starting values, while the counts are those set above. The expected lines are
    // compared exactly, including the single leading blank of the IDEA loop line.
    const ParamsCase cases[] = {
        {test_numeric_sort, "  Number of arrays: 7\n  Array size: 8111\n"},
        {test_string_sort, "  Number of arrays: 2\n  Array size: 4000\n"},
        {test_bitfield, "  Operations array size: 30\n  Bitfield array size: 32768\n"},
        {test_fp_emulation, "  Number of loops: 64\n  Array size: 3000\n"},
        {test_fourier, "  Number of coefficients: 100\n"},
        {test_assignment, "  Number of arrays: 4\n"},
        {test_idea, "  Array size: 4000\n Number of loops: 4000000000\n"},
        {test_huffman, "  Array size: 5000\n  Number of loops: 2\n"},
        {test_neural_net, "  Number of loops: 3\n"},
        {test_lu, "  Number of arrays: 5\n"},
        {-1, ""},
        {test_count, ""},
    };
    for (const ParamsCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(output_of([&c] { print_test_params(c.id); }), c.expected);
    }
}

TEST_F(Statistics, SignedWorkloadFieldsPrintAsA32BitBuildPrintsThem) {
    bitfield_params.op_array_length = -5;
    // 3000000000 does not fit a signed 32-bit integer; read as one it becomes 3000000000 -
    // 4294967296 = -1294967296. A 64-bit build must print that same number and not the larger
    // positive one its long could hold.
    bitfield_params.bitfield_length = 3000000000u;
    EXPECT_EQ(output_of([] { print_test_params(test_bitfield); }),
              "  Operations array size: -5\n  Bitfield array size: -1294967296\n");
}
