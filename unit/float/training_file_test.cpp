/*
 * Checks the loader of the network's training patterns by writing small files, loading them and
 * comparing the global pattern arrays, the pattern count and the printed text. A file holds the
 * grid size and target count, then the number of patterns, then 35 inputs and 8 targets for each
 * pattern. The loader returns 0 on success and -1 on refusal, and a refusal prints one message.
 * The loader takes a fixed file name relative to the current directory, so the fixture must change
 * into its folder before a load.
 */
#include "tests/float/training_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "harness/harness.h"
#include "support/run_program.h"

namespace {

// The loader reads "NNET.DAT" from the current directory: each test works
// in a scratch folder of its own.
class TrainingFileTest : public ::testing::Test {
protected:
    // The old directory is recorded before the change, because TearDown needs it to leave the
    // scratch folder before dir_ is destroyed.
    void SetUp() override {
        set_starting_values();
        ASSERT_NE(getcwd(previous_dir_, sizeof previous_dir_), nullptr);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous_dir_), 0); }

    void write_file(const std::string& text) { dir_.write("NNET.DAT", text); }

    // Loads and returns what the loader printed.
    std::string load(int* result) {
        // Capturing covers just the loader call. The printed text is the return value, so a test
        // can compare it directly, and the loader's own result goes out through the pointer.
        testing::internal::CaptureStdout();
        *result = load_training_patterns();
        return testing::internal::GetCapturedStdout();
    }

    ScratchDir dir_;
    char previous_dir_[4096] = {};
};

// One pattern in the customary layout: 7 rows of 5 inputs, then 8 targets.
// Input value i is base + i, so every element shows where it landed.
std::string pattern_text(int base, const std::string& targets = "1 0 1 0 1 0 1 0") {
    std::string text;
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 5; ++c) {
            text += std::to_string(base + r * 5 + c) + (c < 4 ? "  " : "\n");
        }
    }
    return text + targets + "\n";
}

// Inputs of 0 or less become 0.1 and those of 1 or more become 0.9, so the first row 0 -3 1 7 2 is
// stored as 0.1 0.1 0.9 0.9 0.9. Row r, column c lands in element r * 5 + c, which puts the last
// row at 30 to 34.
TEST_F(TrainingFileTest, ReadsGridRowByRowAndLimitsInputs) {
    write_file("5  7  8\n1\n"
               "0 -3 1 7 2\n" + std::string("0 0 0 0 0\n0 0 0 0 0\n0 0 0 0 0\n") +
               "0 0 0 0 0\n0 0 0 0 0\n1 1 0 0 1\n"
               "0 1 5 -2 17 0 0 1\n");
    int result = -2;
    EXPECT_EQ(load(&result), "");
    ASSERT_EQ(result, 0);
    EXPECT_EQ(pattern_count, 1);
    const double first_row[5] = {0.1, 0.1, 0.9, 0.9, 0.9};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(input_patterns[0][c], first_row[c]) << c;
    }
    const double last_row[5] = {0.9, 0.9, 0.1, 0.1, 0.9};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(input_patterns[0][30 + c], last_row[c]) << c;
    }
    // Targets are stored as read, without limiting.
    const double targets[8] = {0.0, 1.0, 5.0, -2.0, 17.0, 0.0, 0.0, 1.0};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(target_patterns[0][k], targets[k]) << k;
    }
}

TEST_F(TrainingFileTest, LineLayoutDoesNotMatter) {
    // The same numbers with blanks for line ends must load alike. The two patterns are told apart
    // by their first input, 0 against 1, and by opposite first targets.
    std::string one_line = "5 7 8 2 " + pattern_text(0) + pattern_text(1, "0 1 1 0 0 1 1 0");
    for (char& ch : one_line) {
        if (ch == '\n') ch = ' ';
    }
    write_file(one_line);
    int result = -2;
    load(&result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(pattern_count, 2);
    EXPECT_EQ(input_patterns[1][0], 0.9);   // 1
    EXPECT_EQ(input_patterns[0][0], 0.1);   // 0
    EXPECT_EQ(target_patterns[1][1], 1.0);
    EXPECT_EQ(target_patterns[1][0], 0.0);
}

TEST_F(TrainingFileTest, PatternCountsOutsideOneToTen) {
    struct CountCase {
        const char* name;
        std::string declared_and_rest;
        int32_t expected_count;
    };
    std::string twelve = "12\n";
    for (int p = 0; p < 12; ++p) {
        // Patterns 0 to 9 get all-zero grids, 10 and 11 all-one grids.
        twelve += pattern_text(p < 10 ? -100 : 1, p < 10 ? "0 0 0 0 0 0 0 0" : "9 9 9 9 9 9 9 9");
    }
    // The zero case has text in place of numbers after the count; its result of 0 shows that the
    // loader stops before that text.
    const CountCase cases[] = {
        {"twelve declared: ten read, the rest ignored", twelve, 10},
        {"zero: nothing after line two is read", "0\nnot numbers\n", 0},
        {"negative: stored as read", "-3\n", -3},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("5  7  8\n" + c.declared_and_rest);
        int result = -2;
        EXPECT_EQ(load(&result), "");
        EXPECT_EQ(result, 0);
        EXPECT_EQ(pattern_count, c.expected_count);
    }
    // After the twelve-pattern load the tenth slot holds pattern 9's data.
    write_file("5  7  8\n" + twelve);
    int result = -2;
    load(&result);
    EXPECT_EQ(input_patterns[9][34], 0.1);
    EXPECT_EQ(target_patterns[9][7], 0.0);
}

// The second file differs from the first in its targets only, so a loader that kept its earlier
// data would leave 1.0 here.
TEST_F(TrainingFileTest, EveryLoadReadsTheFileAfresh) {
    int result = -2;
    write_file("5 7 8\n1\n" + pattern_text(0, "1 1 1 1 1 1 1 1"));
    load(&result);
    EXPECT_EQ(target_patterns[0][0], 1.0);
    write_file("5 7 8\n1\n" + pattern_text(0, "0 0 0 0 0 0 0 0"));
    load(&result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(target_patterns[0][0], 0.0);
}

// The numbers in the messages are scanf results: -1 when the file ends before the first item,
// otherwise the count of items converted. "5 7 x" therefore reports 2 and "ten" reports 0.
TEST_F(TrainingFileTest, RefusedFilesPrintTheirMessage) {
    struct RefusalCase {
        const char* name;
        std::string text;
        const char* message;
    };
    const std::string read_input = "\n CPU:NNET -- failure in reading input!";
    const std::string read_targets = "\n CPU:NNET -- failure in reading targets!";
    const std::string good = pattern_text(0);
    // The x is the eighth input. The cut at 20 falls inside the second row of the good text, which
    // does not matter because reading stops at the x.
    const std::string letter_in_input = "0 0 0 0 0\n0 0 x 0 0\n" + good.substr(20);
    // Everything up to the target line, which is the last line.
    const std::string without_targets = good.substr(0, good.rfind('\n', good.size() - 2) + 1);
    const RefusalCase cases[] = {
        {"empty file", "", "\n CPU:NNET -- Should read 3 items in line one; did read -1"},
        {"letter in line one", "5 7 x\n1\n",
         "\n CPU:NNET -- Should read 3 items in line one; did read 2"},
        {"row width not 5", "6 7 8\n1\n" + good,
         "\n CPU:NNET -- Should read a grid of 5 by 7 in line one; did read 6 by 7"},
        {"row count not 7", "5 8 8\n1\n" + good,
         "\n CPU:NNET -- Should read a grid of 5 by 7 in line one; did read 5 by 8"},
        {"line two missing", "5 7 8\n",
         "\n CPU:NNET -- Should read 1 item in line 2; did read -1"},
        {"letter in line two", "5 7 8\nten\n",
         "\n CPU:NNET -- Should read 1 item in line 2; did read 0"},
        {"letter in an input row", "5 7 8\n1\n" + letter_in_input, read_input.c_str()},
        {"file ends in the input rows", "5 7 8\n2\n" + good + "0 0 0 0 0\n", read_input.c_str()},
        {"short target line at the end", "5 7 8\n1\n" + without_targets + "1 0 1\n",
         read_targets.c_str()},
        {"targets missing", "5 7 8\n1\n" + without_targets, read_targets.c_str()},
        {"letter among the targets", "5 7 8\n1\n" + without_targets + "1 0 1 0 T 0 1 0\n",
         read_targets.c_str()},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.text);
        // Starting from 0, the value for success, the -1 below can only come from the loader.
        int result = 0;
        EXPECT_EQ(load(&result), c.message);
        EXPECT_EQ(result, -1);
    }
}

TEST_F(TrainingFileTest, MissingFileIsRefused) {
    int result = 0;
    EXPECT_EQ(load(&result), "\n CPU:NNET--error in opening file!");
    EXPECT_EQ(result, -1);
}

// The targets are read as the bits of a number, first target highest: 0 1 0 0 0 0 0 1 becomes 65.
// Equal codes mean equal targets, which the network could not tell apart by its output.
TEST_F(TrainingFileTest, ShippedFileHoldsTenDistinctBinaryPatterns) {
    ASSERT_EQ(chdir(TARVIK_SOURCE_DIR "/data"), 0);
    int result = -2;
    EXPECT_EQ(load(&result), "");
    ASSERT_EQ(result, 0);
    ASSERT_EQ(pattern_count, 10);
    for (int p = 0; p < 10; ++p) {
        SCOPED_TRACE(p);
        int code = 0;
        for (int k = 0; k < 8; ++k) {
            // This must hold before the conversion to int, which would otherwise cut a value such
            // as 0.5 to 0. Patterns before p have already passed it when they are compared below.
            ASSERT_TRUE(target_patterns[p][k] == 0.0 || target_patterns[p][k] == 1.0);
            code = code * 2 + static_cast<int>(target_patterns[p][k]);
        }
        for (int q = 0; q < p; ++q) {
            int other = 0;
            for (int k = 0; k < 8; ++k) {
                other = other * 2 + static_cast<int>(target_patterns[q][k]);
            }
            EXPECT_NE(code, other) << "pattern " << q;
        }
    }
}

}  // namespace
