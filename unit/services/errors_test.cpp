/*
 * Pins down the fatal error path: svc_error_report prints three lines and returns, so its output
 * is captured in this process, while svc_error_exit ends the process and is run in a forked child.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "services/run_in_child.h"
#include "services/services.h"
#include "support/run_program.h"

struct ReportCase {
    const char* context;
    int code;
    const char* expected;
};
// The row with "100% %s" shows that the context is printed as data; used as a format, its %s would
// ask for an argument that is not there.
constexpr ReportCase report_cases[] = {
    {"CPU:Numeric Sort", 1, "ERROR CONDITION\nContext: CPU:Numeric Sort\nCode: 1"},
    {"FPU:LU", 2, "ERROR CONDITION\nContext: FPU:LU\nCode: 2"},
    {"", 0, "ERROR CONDITION\nContext: \nCode: 0"},
    {"x", -3, "ERROR CONDITION\nContext: x\nCode: -3"},
    {"100% %s", 14, "ERROR CONDITION\nContext: 100% %s\nCode: 14"},
};

TEST(ErrorReport, ThreeLinesOnStandardOutputLastUnterminated) {
    for (const ReportCase& c : report_cases) {
        SCOPED_TRACE(c.context);
        testing::internal::CaptureStdout();
        svc_error_report(c.context, c.code);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected);
    }
}

TEST(ErrorExit, ReportThenExitIsTheLastOutputWithStatusOne) {
    ChildRun run = run_in_child([] {
        svc_error_report("CPU:Numeric Sort", 1);
        svc_error_exit();
    });
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "ERROR CONDITION\nContext: CPU:Numeric Sort\nCode: 1");
}

TEST(ErrorExit, PrintsNothingItself) {
    ChildRun run = run_in_child([] { svc_error_exit(); });
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "");
}

TEST(ErrorExit, FlushesOpenFiles) {
    ScratchDir dir;
    const std::string name = dir.file("results.txt");
    ChildRun run = run_in_child([&name] {
        std::FILE* results = std::fopen(name.c_str(), "w");
        if (results == nullptr) {
            // Status 98 differs from the expected 1 and from the 99 of a body that returns.
            _exit(98);
        }
        // The stream is left open, so this text reaches the file only if the exit flushes it.
        std::fputs("report text so far\n", results);
        svc_error_exit();
    });
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(dir.read("results.txt"), "report text so far\n");
}
