/*
 * Feeds single command-line arguments to handle_option and checks the result, the printed text,
 * the argument as rewritten in place and the global settings it changed. The fixture moves into a
 * scratch folder for each test, because command files are looked up from the working directory,
 * and restores folder and settings afterwards. The usage text is tested apart, since printing it
 * ends the process.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/exit_output.h"
#include "harness/harness.h"
#include "support/run_program.h"

namespace {

// Runs each test in a scratch folder: "-c" upper-cases the file name, so the
// command files are named relative to the working directory.
class Options : public testing::Test {
protected:
    void SetUp() override {
        set_starting_values();
        // With a null buffer and size 0, getcwd allocates the string itself, so it is copied and
        // then freed.
        char* here = getcwd(nullptr, 0);
        ASSERT_NE(here, nullptr);
        previous_dir_ = here;
        std::free(here);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        // TearDown runs before the fixture's members are destroyed, so the process has left the
        // scratch folder by the time dir_ goes away.
        EXPECT_EQ(chdir(previous_dir_.c_str()), 0);
        set_starting_values();
    }

    // Hands one argument to handle_option; returns its result and keeps the
    // printed text and the argument as handle_option left it.
    int handle(const std::string& text) {
        // handle_option upper-cases its argument in place, so it needs a writable copy and not the
        // caller's literal.
        argument_ = text;
        testing::internal::CaptureStdout();
        const int result = handle_option(argument_.data());
        output_ = testing::internal::GetCapturedStdout();
        return result;
    }

    ScratchDir dir_;
    std::string previous_dir_;
    std::string argument_;
    std::string output_;
};

struct OptionCase {
    const char* argument;
    int result;
    int verbose;
    const char* argument_after;
    const char* output;
};
// A leading dash is enough for the upper-casing, even when the option is then refused: "--v" comes
// back as "--V", while "v" stays as it was.
constexpr OptionCase option_cases[] = {
    {"-v", 0, 1, "-V", ""},
    {"-V", 0, 1, "-V", ""},
    {"-verbose", 0, 1, "-VERBOSE", ""},
    {"-vcfile.dat", 0, 1, "-VCFILE.DAT", ""},  // only the first letter counts
    {"-", -1, 0, "-", ""},
    {"--v", -1, 0, "--V", ""},
    {"v", -1, 0, "v", ""},
    {"", -1, 0, "", ""},
    {"-x", -1, 0, "-X", ""},
    {"-c", -1, 0, "-C", "**Error opening file: \n"},
    {"-cmissing.dat", -1, 0, "-CMISSING.DAT", "**Error opening file: MISSING.DAT\n"},
};

}  // namespace

TEST_F(Options, AcceptsVerboseAndRefusesEverythingElseWithoutAFile) {
    for (const OptionCase& c : option_cases) {
        SCOPED_TRACE(c.argument);
        // SetUp runs once for the whole table, so without this reset the verbose flag set by the
        // first rows would still be 1 at "-", which expects 0.
        set_starting_values();
        EXPECT_EQ(handle(c.argument), c.result);
        EXPECT_EQ(verbose_stats, c.verbose);
        EXPECT_EQ(argument_.c_str(), std::string(c.argument_after));
        EXPECT_EQ(output_, c.output);
    }
}

TEST_F(Options, CommandFileNameIsUpperCasedBeforeItIsOpened) {
    dir_.write("PARAMS.DAT", "DOLU=T\nNUMARRAYSIZE=99\n");
    for (const char* argument : {"-cparams.dat", "-Cparams.dat", "-cPARAMS.DAT"}) {
        SCOPED_TRACE(argument);
        set_starting_values();
        EXPECT_EQ(handle(argument), 0);
        EXPECT_EQ(argument_.c_str(), std::string("-CPARAMS.DAT"));
        EXPECT_EQ(output_, "");
        EXPECT_EQ(test_enabled[test_lu], 1);
        EXPECT_EQ(numeric_sort_params.element_count, 99u);
    }
}

TEST_F(Options, LowerCaseCommandFileCannotBeReached) {
    dir_.write("params.dat", "DOLU=T\n");
    // The name is looked up as PARAMS.DAT, which on a case-sensitive file system is a different
    // file from the one just written.
    EXPECT_EQ(handle("-cparams.dat"), -1);
    EXPECT_EQ(output_, "**Error opening file: PARAMS.DAT\n");
    EXPECT_EQ(test_enabled[test_lu], 0);
}

TEST_F(Options, LaterArgumentsOverrideEarlierOnes) {
    dir_.write("A.DAT", "NUMARRAYSIZE=10\nDOLU=T\nFOO=1\n");
    dir_.write("B.DAT", "NUMARRAYSIZE=20\nALLSTATS=F\n");
    // No reset between these calls, so settings build up. A.DAT sets the size to 10 and B.DAT
    // replaces it with 20; DOLU, which B.DAT does not mention, stays on, while its ALLSTATS=F
    // undoes the earlier -v. The unknown FOO is reported but does not make the call fail.
    EXPECT_EQ(handle("-v"), 0);
    EXPECT_EQ(handle("-ca.dat"), 0);
    EXPECT_EQ(output_, "**COMMAND FILE ERROR -- UNKNOWN PARAM: FOO");
    EXPECT_EQ(verbose_stats, 1);
    EXPECT_EQ(handle("-cb.dat"), 0);
    EXPECT_EQ(numeric_sort_params.element_count, 20u);
    EXPECT_EQ(test_enabled[test_lu], 1);
    EXPECT_EQ(verbose_stats, 0);
}

TEST(PrintUsage, PrintsThreeLinesAndExitsZero) {
    // The exit would end the test program, so the statement runs in a child process. EXPECT_EXIT
    // matches what the child writes to stderr, hence the redirection before the call.
    EXPECT_EXIT(
        {
            stdout_to_stderr();
            print_usage("tarvik-armv4-a");
        },
        testing::ExitedWithCode(0),
        exactly("Usage: tarvik-armv4-a [-v] [-c<FILE>]\n"
                " -v = verbose\n"
                " -c = input parameters thru command file <FILE>\n"));
}
