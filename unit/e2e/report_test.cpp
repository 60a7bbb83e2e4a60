#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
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

// Opens the FIFO for writing as soon as the program has opened it for
// reading; -1 when the program ended first or never got there.
int open_fifo_once_read(const std::string& fifo, pid_t program) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(run_program_timeout_seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Without a reader a non-blocking open for writing fails with ENXIO.
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            return fd;
        }
        // Ask whether the program has ended, leaving it for finish_program.
        siginfo_t ended{};
        if (errno != ENXIO ||
            waitid(P_PID, static_cast<id_t>(program), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0) {
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// What the program has written to its standard output so far.
std::string read_pending(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<size_t>(got));
    }
    fcntl(fd, F_SETFL, flags);
    return text;
}

TEST(Report, EachLineReachesAPipeWhenItIsWritten) {
    // The neural-net test opens its training file, here a FIFO, right after
    // its lead: while it waits there, every complete line before the lead
    // must already be in the pipe, as it would be on a terminal.
    const std::string training_message =
        "\n CPU:NNET -- Should read 3 items in line one; did read -1";
    ScratchDir dir;
    dir.write("CMD.TXT", "CUSTOMRUN=T\nDONNET=T\nOUTFILE=RESULTS.TXT\n");
    ASSERT_EQ(mkfifo(dir.file("NNET.DAT").c_str(), 0600), 0);
    const ProgramProcess process = start_program(dir, {"-cCMD.TXT"});
    const int fifo = open_fifo_once_read(dir.file("NNET.DAT"), process.pid);
    const std::string early = fifo >= 0 ? read_pending(process.out_fd) : "";
    if (fifo >= 0) {
        close(fifo);  // an empty training file ends the run
    }
    const ProgramRun rest = finish_program(process);
    const std::string output = early + rest.output;
    ASSERT_GE(fifo, 0) << output;

    EXPECT_EQ(early, output.substr(0, output.find("NEURAL NET          :")));
    EXPECT_NE(early.find(table_head), std::string::npos);
    EXPECT_EQ(rest.exit_status, 1);
    // Nothing else changes: the report as the results file has it, then the
    // training file's message.
    EXPECT_EQ(output, dir.read("RESULTS.TXT") + training_message);
}

}  // namespace
