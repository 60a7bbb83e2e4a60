// Standard output that cannot be written: a full device or a closed
// descriptor ends every kind of run with status 1 and one line on standard
// error with the system's reason, while a pipe whose reader has gone still
// ends the program by SIGPIPE without a word.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using Kind = ProgramOutput::Kind;

const ProgramOutput full_device = {Kind::file, "/dev/full"};
const ProgramOutput closed_output = {Kind::closed, ""};

std::string write_error(int error_number) {
    return "**Error writing standard output: " + std::string(std::strerror(error_number)) + "\n";
}

// One way of ending the run, and the output it goes to.
struct FailedOutputCase {
    const char* name;
    const char* command_file;  // written as CMD.TXT; nullptr for none
    std::vector<std::string> args;
    ProgramOutput output;
    int error_number;  // of the failing write
};

const FailedOutputCase failed_output_cases[] = {
    // The normal end: the report from its first line.
    {"report to a full device", "CUSTOMRUN=T\n", {"-cCMD.TXT"}, full_device, ENOSPC},
    // The command file takes the free descriptor 1 while it is read and
    // leaves it before the report starts.
    {"report to a closed descriptor", "CUSTOMRUN=T\n", {"-cCMD.TXT"}, closed_output, EBADF},
    // The usage text, which ends the run with status 0 when it is written.
    {"usage text to a full device", nullptr, {"x"}, full_device, ENOSPC},
    {"usage text to a closed descriptor", nullptr, {"x"}, closed_output, EBADF},
    // A refused value, which ends the run with status 1 by its own message;
    // the command file is still open on descriptor 1, for reading.
    {"refusal to a full device", "MINSECONDS=4295\n", {"-cCMD.TXT"}, full_device, ENOSPC},
    {"refusal to a closed descriptor", "MINSECONDS=4295\n", {"-cCMD.TXT"}, closed_output,
     EBADF},
};

ProgramRun run_case(const ScratchDir& dir, const char* command_file,
                    const std::vector<std::string>& args, const ProgramOutput& output) {
    if (command_file != nullptr) {
        dir.write("CMD.TXT", command_file);
    }
    return run_program(dir, args, output);
}

}  // namespace

TEST(StandardOutput, WriteFailureEndsEveryKindOfRunWithStatusOneAndTheReason) {
    if (!std::filesystem::is_character_file("/dev/full")) {
        GTEST_SKIP() << "no /dev/full to write to";
    }
    for (const FailedOutputCase& c : failed_output_cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const ProgramRun run = run_case(dir, c.command_file, c.args, c.output);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.errors, write_error(c.error_number));
    }
}

// The run ends at the first line that could not be written; the results file
// keeps that line and is still flushed at the end.
TEST(StandardOutput, ResultsFileKeepsWhatWasWrittenUpToTheFailure) {
    if (!std::filesystem::is_character_file("/dev/full")) {
        GTEST_SKIP() << "no /dev/full to write to";
    }
    ScratchDir dir;
    const ProgramRun run =
        run_case(dir, "CUSTOMRUN=T\nOUTFILE=RESULTS.TXT\n", {"-cCMD.TXT"}, full_device);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.errors, write_error(ENOSPC));
    EXPECT_EQ(dir.read("RESULTS.TXT"), "\nQuorvane* Native Mode Benchmark ver. 2 (10/95)\n");
}

// The same run as above, with a file that takes the report: status 0, not a
// word on standard error, and the report whole.
TEST(StandardOutput, ReportToAFileThatTakesItEndsWithStatusZero) {
    ScratchDir dir;
    const ProgramRun piped = run_case(dir, "CUSTOMRUN=T\n", {"-cCMD.TXT"}, {});
    const ProgramRun saved =
        run_case(dir, "CUSTOMRUN=T\n", {"-cCMD.TXT"}, {Kind::file, dir.file("RUN.TXT")});
    EXPECT_EQ(piped.exit_status, 0);
    EXPECT_EQ(piped.errors, "");
    EXPECT_EQ(saved.exit_status, 0);
    EXPECT_EQ(saved.errors, "");
    EXPECT_NE(piped.output, "");
    EXPECT_EQ(dir.read("RUN.TXT"), piped.output);
}

// As in `tarvik | head -1` once head has ended: SIGPIPE ends the program at
// its first write, as the signal's default action.
TEST(StandardOutput, PipeWithoutAReaderEndsTheRunBySigpipeQuietly) {
    ScratchDir dir;
    const ProgramRun run = run_case(dir, "CUSTOMRUN=T\n", {"-cCMD.TXT"}, {Kind::reader_gone, ""});
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.exit_status, -1);
    EXPECT_EQ(run.end_signal, SIGPIPE);
    EXPECT_EQ(run.errors, "");
}
