// The built program driven by a command file: the settings it makes, the
// report, the copy of the report in the results file, and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// The report opens with a blank line, so the tests look for this text at index 1. It is compared
// whole, spacing and star included.
const char* const banner_title = "Quorvane* Native Mode Benchmark ver. 2 (10/95)";
const char* const table_rule = "--------------------:------------------:-------------:------------";

// Matches whole lines exactly, so a line that merely contains the text does not count.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives lines.size() when the line is absent, so a caller must check the index against the size
// before using it.
std::size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// The usage text names the program as it was started.
bool is_usage(const std::string& text) {
    const std::vector<std::string> lines = split_lines(text);
    const std::string program_line_end = "tarvik [-v] [-c<FILE>]";
    // A match needs exactly three lines and a final newline. rfind with position 0 is a
    // starts-with test, and the size check comes before the subtraction because an unsigned
    // difference would wrap for a first line shorter than the ending.
    return text.back() == '\n' && lines.size() == 3 && lines[0].rfind("Usage: ", 0) == 0 &&
           lines[0].size() >= program_line_end.size() &&
           lines[0].compare(lines[0].size() - program_line_end.size(), program_line_end.size(),
                            program_line_end) == 0 &&
           lines[1] == " -v = verbose" &&
           lines[2] == " -c = input parameters thru command file <FILE>";
}

}  // namespace

TEST(CommandFileRun, CustomRunWithNoTestsReportsHeadAndAppendsItToTheResultsFile) {
    ScratchDir dir;
    dir.write("CMD.TXT", "CUSTOMRUN=T\nALLSTATS=T\nOUTFILE=results.txt\n");
    // Text already in the results file shows whether the program appends to it or replaces it.
    dir.write("results.txt", "earlier run\n");
    // The lower-case name still finds CMD.TXT, because the program upper-cases the name given with
    // the option. The name after OUTFILE keeps its case.
    const ProgramRun run = run_program(dir, {"-ccmd.txt"});
    EXPECT_EQ(run.exit_status, 0);

    const std::vector<std::string> lines = split_lines(run.output);
    ASSERT_EQ(lines.size(), 18u) << run.output;
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], banner_title);
    // 30 signs, 16 characters of title and 31 signs make 77, the width of the closing rule at
    // index 13.
    EXPECT_EQ(lines[5], std::string(30, '=') + " ALL STATISTICS " + std::string(31, '='));
    EXPECT_EQ(lines[13], std::string(77, '='));
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(lines[17], table_rule);
    EXPECT_EQ(dir.read("results.txt"), "earlier run\n" + run.output);
}

TEST(CommandFileRun, FileFromAnotherSystemWithoutFinalNewlineRunsTheTestItNames) {
    ScratchDir dir;
    // Line ends with carriage returns; the last line, which alone switches
    // the test on, has no newline.
    dir.write("CMD.TXT",
              "CUSTOMRUN=T\r\nALLSTATS=T\r\nOUTFILE=results.txt\r\nMINSECONDS=0\r\n"
              "GLOBALMINTICKS=1\r\nNUMNUMARRAYS=1\r\nNUMARRAYSIZE=100\r\nDONUMSORT=T");
    const ProgramRun run = run_program(dir, {"-cCMD.TXT"});
    EXPECT_EQ(run.exit_status, 0);

    const std::vector<std::string> lines = split_lines(run.output);
    // The four trailing spaces belong to the line; without them the exact match would fail.
    const std::size_t done = index_of(lines, "Done with NUMERIC SORT    ");
    ASSERT_LT(done, lines.size()) << run.output;
    // Keeps done - 2 from wrapping round below zero in the unsigned index.
    ASSERT_GE(done, 2u);
    EXPECT_EQ(lines[done - 2], "  Number of arrays: 1");
    EXPECT_EQ(lines[done - 1], "  Array size: 100");
    // The leading newline ties the name to the start of a line. The rate after the colon varies
    // from run to run, so it is left out.
    EXPECT_NE(run.output.find("\nNUMERIC SORT        :"), std::string::npos);
    // A custom run ends after its last test, without the index report.
    EXPECT_FALSE(has_line(lines, "* Trademarks are property of their respective holder."));
    EXPECT_EQ(dir.read("results.txt"), run.output);
}

TEST(CommandFileRun, EveryTestSwitchedOffGivesTheFullIndexReport) {
    ScratchDir dir;
    dir.write("CMD.TXT",
              "DONUMSORT=F\nDOSTRINGSORT=F\nDOBITFIELD=F\nDOEMF=F\nDOFOUR=F\n"
              "DOASSIGN=F\nDOIDEA=F\nDOHUFF=F\nDONNET=F\nDOLU=F\n");
    const ProgramRun run = run_program(dir, {"-cCMD.TXT"});
    EXPECT_EQ(run.exit_status, 0);
    const std::vector<std::string> lines = split_lines(run.output);
    const std::size_t rule = index_of(lines, table_rule);
    // Also fails when the rule is missing, because index_of then gives lines.size().
    ASSERT_LT(rule + 1, lines.size()) << run.output;
    EXPECT_EQ(lines[rule + 1],
              "==========================ORIGINAL QUORVANE RESULTS==========================");
    // With no test run, the index is an empty product and stays at 1.
    EXPECT_TRUE(has_line(lines, "MEMORY INDEX        : 1.000"));
    EXPECT_FALSE(has_line(lines, std::string(30, '=') + " ALL STATISTICS " + std::string(31, '=')));
}

TEST(CommandFileRun, ReaderMessagesGoToStandardOutputOnly) {
    ScratchDir dir;
    dir.write("CMD.TXT", "FOO=1\nOUTFILE=results.txt\nbar=2\nCUSTOMRUN=T\n");
    const ProgramRun run = run_program(dir, {"-cCMD.TXT"});
    EXPECT_EQ(run.exit_status, 0);
    // The two messages follow each other without a newline, and the name written as bar is
    // reported in upper case.
    const std::string messages =
        "**COMMAND FILE ERROR -- UNKNOWN PARAM: FOO**COMMAND FILE ERROR -- UNKNOWN PARAM: BAR";
    ASSERT_EQ(run.output.compare(0, messages.size(), messages), 0) << run.output;
    // One unknown name stands before OUTFILE and one after it, so neither message may reach the
    // results file, whether it was open yet or not.
    EXPECT_EQ(dir.read("results.txt"), run.output.substr(messages.size()));
    // The 2 covers the newlines before and after the title.
    EXPECT_EQ(run.output.substr(messages.size(), 2 + std::string(banner_title).size()),
              std::string("\n") + banner_title + "\n");
}

struct FailedRunCase {
    const char* command_file;
    const char* output;
};

TEST(CommandFileRun, RefusedValueOrResultsFileEndsBeforeTheReportWithStatusOne) {
    // OUTFILE comes first in each case, so results.txt is already created when the run is refused.
    // 4001 lies inside its range but is 8 * 500 + 1, so the multiple of 8 alone refuses it. The
    // last case opens a good file first, then names one in a folder that does not exist.
    const FailedRunCase cases[] = {
        {"OUTFILE=results.txt\nNUMARRAYSIZE=0\nCUSTOMRUN=T\n",
         "**COMMAND FILE ERROR -- VALUE NOT ACCEPTED: NUMARRAYSIZE=0 "
         "(accepted: 1 to 1073741823)\n"},
        {"OUTFILE=results.txt\nIDEARRAYSIZE=4001\n",
         "**COMMAND FILE ERROR -- VALUE NOT ACCEPTED: IDEARRAYSIZE=4001 "
         "(accepted: 8 to 2147483640, a multiple of 8)\n"},
        {"OUTFILE=results.txt\nOUTFILE=no such folder/results.txt\n",
         "**Error opening output file: no such folder/results.txt\n"},
    };
    for (const FailedRunCase& c : cases) {
        SCOPED_TRACE(c.command_file);
        ScratchDir dir;
        dir.write("CMD.TXT", c.command_file);
        const ProgramRun run = run_program(dir, {"-cCMD.TXT"});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, c.output);
        EXPECT_TRUE(dir.exists("results.txt"));
        EXPECT_EQ(dir.read("results.txt"), "");
    }
}

TEST(CommandLineRun, RefusedArgumentPrintsOnlyTheUsageAndExitsZero) {
    struct ArgumentCase {
        std::vector<std::string> args;
        // What must come out ahead of the usage text; empty when the usage is the whole output.
        const char* before_usage;
    };
    const ArgumentCase cases[] = {
        {{"-v", "x"}, ""},
        {{"--v"}, ""},
        {{"-cmissing.txt", "-v"}, "**Error opening file: MISSING.TXT\n"},
        // The results file has been opened, and so created, but gets nothing.
        {{"-ccmd.txt", "-x"}, ""},
    };
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ScratchDir dir;
        dir.write("CMD.TXT", "OUTFILE=results.txt\n");
        const ProgramRun run = run_program(dir, c.args);
        EXPECT_EQ(run.exit_status, 0);
        const std::string before = c.before_usage;
        ASSERT_EQ(run.output.compare(0, before.size(), before), 0) << run.output;
        EXPECT_TRUE(is_usage(run.output.substr(before.size()))) << run.output;
    }
    // Repeats the last case in a directory of its own, because those of the loop went out of scope
    // with their iterations.
    ScratchDir dir;
    dir.write("CMD.TXT", "OUTFILE=results.txt\n");
    run_program(dir, {"-ccmd.txt", "-x"});
    EXPECT_TRUE(dir.exists("results.txt"));
    EXPECT_EQ(dir.read("results.txt"), "");
}
