#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// Switches every test off and sends a copy of the report to RESULTS.TXT.
// The option upper-cases the file name, so it is upper case here too.
constexpr const char* quiet_command_file =
    "DONUMSORT=F\nDOSTRINGSORT=F\nDOBITFIELD=F\nDOEMF=F\nDOFOUR=F\n"
    "DOASSIGN=F\nDOIDEA=F\nDOHUFF=F\nDONNET=F\nDOLU=F\nOUTFILE=RESULTS.TXT\n";

const char* const table_head = "TEST                : Iterations/sec.  : Old Index   : New Index";

TEST(Report, EveryTestOffGivesBannerHeadAndIndexesAndTheSameTextInTheResultsFile) {
    ScratchDir dir;
    dir.write("CMD.TXT", quiet_command_file);
    const ProgramRun run = run_program(dir, {"-cCMD.TXT"});
    EXPECT_EQ(run.exit_status, 0);

    const std::vector<std::string> lines = split_lines(run.output);
    ASSERT_EQ(lines.size(), 20u);
    EXPECT_EQ(lines[1], "Quorvane* Native Mode Benchmark ver. 2 (10/95)");
    EXPECT_EQ(lines[5], table_head);
    EXPECT_EQ(lines[8], "==========================ORIGINAL QUORVANE RESULTS==========================");
    for (std::size_t i : {9u, 10u, 15u, 16u, 17u}) {
        EXPECT_EQ(lines[i].substr(20), ": 1.000") << lines[i];
    }
    EXPECT_EQ(lines[19], "* Trademarks are property of their respective holder.");
    EXPECT_EQ(dir.read("RESULTS.TXT"), run.output);
}

TEST(Report, RefusedArgumentAfterCommandFileLeavesResultsFileEmpty) {
    // The command file is read, and so its results file opened, before the
    // refused argument ends the run with the usage text.
    ScratchDir dir;
    dir.write("CMD.TXT", quiet_command_file);
    const ProgramRun run = run_program(dir, {"-cCMD.TXT", "x"});
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output.find(table_head), std::string::npos);
    EXPECT_EQ(run.output.find("Quorvane* Native"), std::string::npos);
    ASSERT_TRUE(dir.exists("RESULTS.TXT"));
    EXPECT_EQ(dir.read("RESULTS.TXT"), "");
}

}  // namespace
