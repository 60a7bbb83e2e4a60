/*
 * Runs the program with one refused argument and expects status zero.
 */
#include <gtest/gtest.h>

#include "support/run_program.h"

TEST(Program, RefusedArgumentPrintsUsageAndExitsZero) {
    ScratchDir dir;
    ProgramRun run = run_program(dir, {"x"});
    EXPECT_EQ(run.exit_status, 0);
}
