// The built program running the three floating-point tests from a command
// file: their result lines in test order, both floating-point index lines,
// and the exit status of a run whose training file is refused.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

std::string shipped_training_file() {
    std::ifstream in(TARVIK_SOURCE_DIR "/data/NNET.DAT", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Every test off but the three floating-point ones, with short runs of
// small fixed sizes (the emulated ARM runs do each training in soft float).
const char* const float_tests_only =
    "DONUMSORT=F\nDOSTRINGSORT=F\nDOBITFIELD=F\nDOEMF=F\nDOASSIGN=F\nDOIDEA=F\nDOHUFF=F\n"
    "DOFOUR=T\nDONNET=T\nDOLU=T\nMINSECONDS=0\nGLOBALMINTICKS=100\n"
    "FOURSIZE=20\nNNETLOOPS=1\nLUNUMARRAYS=1\n";

// Finds the result line of the named test and reads its rate and ratios.
// When the runner gave up on the confidence, the numbers follow its two
// warning lines, after a blank lead. Returns the line's index, or
// lines.size() when there is none or its numbers do not read.
std::size_t find_result(const std::vector<std::string>& lines, const std::string& name,
                        double* rate) {
    const std::string lead = name + "    :";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].compare(0, lead.size(), lead) != 0) {
            continue;
        }
        std::string numbers = lines[i].substr(lead.size());
        if (numbers.empty() && i + 3 < lines.size() &&
            lines[i + 1].rfind("** WARNING", 0) == 0 && lines[i + 2].rfind("** WARNING", 0) == 0 &&
            lines[i + 3].rfind(std::string(20, ' ') + ":", 0) == 0) {
            numbers = lines[i + 3].substr(21);
        }
        double old_ratio = 0.0;
        double new_ratio = 0.0;
        int used = 0;
        if (std::sscanf(numbers.c_str(), " %lf  :  %lf  :  %lf%n", rate, &old_ratio, &new_ratio,
                        &used) == 3 &&
            static_cast<std::size_t>(used) == numbers.size()) {
            return i;
        }
        return lines.size();
    }
    return lines.size();
}

}  // namespace

TEST(FloatTestsRun, ReportsTheThreeTestsAndBothFloatingPointIndexes) {
    ScratchDir dir;
    dir.write("CMD.TXT", float_tests_only);
    dir.write("NNET.DAT", shipped_training_file());
    const ProgramRun run = run_program(dir, {"-cCMD.TXT"});
    EXPECT_EQ(run.exit_status, 0) << run.output;

    const std::string& out = run.output;
    const std::vector<std::string> lines = split_lines(out);
    double fourier_rate = 0.0;
    double neural_net_rate = 0.0;
    double lu_rate = 0.0;
    const std::size_t fourier = find_result(lines, "FOURIER         ", &fourier_rate);
    const std::size_t neural_net = find_result(lines, "NEURAL NET      ", &neural_net_rate);
    const std::size_t lu = find_result(lines, "LU DECOMPOSITION", &lu_rate);
    ASSERT_LT(lu, lines.size()) << out;
    EXPECT_LT(fourier, neural_net) << out;
    EXPECT_LT(neural_net, lu) << out;
    EXPECT_GT(fourier_rate, 0.0);
    EXPECT_GT(neural_net_rate, 0.0);
    EXPECT_GT(lu_rate, 0.0);
    EXPECT_EQ(out.find("NUMERIC SORT"), std::string::npos);

    // Old and new floating-point indexes, both from real rates; the integer
    // indexes keep their empty product.
    const std::string fp_index = "FLOATING-POINT INDEX: ";
    int fp_lines = 0;
    for (const std::string& line : lines) {
        if (line.rfind(fp_index, 0) == 0) {
            ++fp_lines;
            const std::string value = line.substr(fp_index.size());
            EXPECT_GT(std::strtod(value.c_str(), nullptr), 0.0) << line;
            EXPECT_NE(value, "1.000");
        }
    }
    EXPECT_EQ(fp_lines, 2) << out;
    EXPECT_NE(out.find("\nINTEGER INDEX       : 1.000\n"), std::string::npos);
    EXPECT_NE(out.find("\nMEMORY INDEX        : 1.000\n"), std::string::npos);
}

TEST(FloatTestsRun, RefusedTrainingFilesEndTheRunWithStatusOne) {
    struct TrainingCase {
        const char* name;
        bool present;
        std::string text;
        const char* message;
    };
    std::string zero_grid;
    for (int row = 0; row < 7; ++row) {
        zero_grid += "0 0 0 0 0\n";
    }
    const TrainingCase cases[] = {
        {"missing", false, "", "\nNEURAL NET          :\n CPU:NNET--error in opening file!"},
        {"grid of 6 by 7", true, "6 7 8\n1\n",
         "\n CPU:NNET -- Should read a grid of 5 by 7 in line one; did read 6 by 7"},
        {"short target line", true, "5 7 8\n1\n" + zero_grid + "1 0 1\n",
         "\n CPU:NNET -- failure in reading targets!"},
    };
    for (const TrainingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("CMD.TXT", "CUSTOMRUN=T\nDONNET=T\nMINSECONDS=0\nGLOBALMINTICKS=1\n");
        if (c.present) {
            dir.write("NNET.DAT", c.text);
        }
        const ProgramRun run = run_program(dir, {"-cCMD.TXT"});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}
