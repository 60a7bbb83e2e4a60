// Bad inputs against the built program: numbers outside their range or no
// numbers at all, odd flag values, broken command-file lines, command files
// and results files that cannot be used, and training files the neural-net
// test cannot take. Every row checks the exit status and the messages, and
// that nothing reached standard error: the program writes nothing there, so
// in the sanitizer build any text there is a memory or undefined-behaviour
// report.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

// ---- Helpers ----------------------------------------------------------------

// Control characters and bytes past 0x7e shown as escapes, so a failing row
// with binary bytes stays readable.
std::string printable(const std::string& text) {
    std::string shown;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            shown += "\\n";
        } else if (c == '\r') {
            shown += "\\r";
        } else if (c == '\\') {
            shown += "\\\\";
        } else if (u < 0x20 || u > 0x7e) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

// On a difference, shows where and a little text around it, not 100 KB.
::testing::AssertionResult same_text(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    const std::size_t shorter = std::min(actual.size(), expected.size());
    std::size_t at = 0;
    while (at < shorter && actual[at] == expected[at]) {
        ++at;
    }
    const std::size_t from = at > 40 ? at - 40 : 0;
    return ::testing::AssertionFailure()
           << "texts differ at byte " << at << " (" << actual.size() << " bytes, expected "
           << expected.size() << ")\n  got:      \"" << printable(actual.substr(from, 100))
           << "\"\n  expected: \"" << printable(expected.substr(from, 100)) << "\"";
}

bool has_text(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// No hang, and nothing on standard error.
void expect_clean(const ProgramRun& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.errors, "");
}

ProgramRun run_command_file(const ScratchDir& dir, const std::string& command_file) {
    dir.write("CMD.TXT", command_file);
    return run_program(dir, {"-cCMD.TXT"});
}

// The report of a custom run with every test off: the banner and the table
// head. The reader's messages come before it; a fatal line prints none of it.
const std::string& custom_run_report() {
    static const std::string report = [] {
        ScratchDir dir;
        return run_command_file(dir, "CUSTOMRUN=T\n").output;
    }();
    return report;
}

std::string shipped_training_file() {
    std::ifstream in(TARVIK_SOURCE_DIR "/data/NNET.DAT", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The usage text names the program as it was started.
bool is_usage(const std::string& text) {
    const std::vector<std::string> lines = split_lines(text);
    const std::string program_line_end = "tarvik [-v] [-c<FILE>]";
    return !text.empty() && text.back() == '\n' && lines.size() == 3 &&
           lines[0].rfind("Usage: ", 0) == 0 && lines[0].size() >= program_line_end.size() &&
           lines[0].compare(lines[0].size() - program_line_end.size(), program_line_end.size(),
                            program_line_end) == 0 &&
           lines[1] == " -v = verbose" &&
           lines[2] == " -c = input parameters thru command file <FILE>";
}

std::string line_error(const std::string& text) {
    return "**COMMAND FILE ERROR at LINE:\n " + text + "\n";
}

std::string unknown_param(const std::string& keyword) {
    return "**COMMAND FILE ERROR -- UNKNOWN PARAM: " + keyword;
}

// ---- Number keywords --------------------------------------------------------

// The numbers each keyword takes, as the README lists them.
struct NumberRange {
    const char* keyword;
    int64_t lowest;
    int64_t highest;
    int64_t multiple_of;
};

constexpr int64_t int32_top = 2147483647;

constexpr NumberRange number_ranges[] = {
    {"GLOBALMINTICKS", 0, int32_top, 1},
    {"MINSECONDS", 0, 4294, 1},
    {"ALIGN", 0, int32_top, 1},
    {"NUMMINSECONDS", 0, 4294, 1},
    {"STRMINSECONDS", 0, 4294, 1},
    {"BITMINSECONDS", 0, 4294, 1},
    {"EMFMINSECONDS", 0, 4294, 1},
    {"FOURMINSECONDS", 0, 4294, 1},
    {"ASSIGNMINSECONDS", 0, 4294, 1},
    {"IDEAMINSECONDS", 0, 4294, 1},
    {"HUFFMINSECONDS", 0, 4294, 1},
    {"NNETMINSECONDS", 0, 4294, 1},
    {"LUMINSECONDS", 0, 4294, 1},
    {"NUMNUMARRAYS", 1, 65535, 1},
    {"NUMARRAYSIZE", 1, 1073741823, 1},
    {"NUMSTRARRAYS", 1, 65535, 1},
    {"STRARRAYSIZE", 1, int32_top, 1},
    {"NUMBITOPS", 0, 536870911, 1},
    {"BITFIELDSIZE", 8192, 1073741823, 1},
    {"EMFARRAYSIZE", 1, 357913941, 1},
    {"EMFLOOPS", 0, int32_top, 1},
    {"FOURSIZE", 1, 536870911, 1},
    {"ASSIGNARRAYS", 1, 105258, 1},
    {"IDEARRAYSIZE", 8, 2147483640, 8},
    {"IDEALOOPS", 0, int32_top, 1},
    {"HUFARRAYSIZE", 2, int32_top, 1},
    {"HUFFLOOPS", 0, int32_top, 1},
    {"NNETLOOPS", 0, int32_top, 1},
    {"LUNUMARRAYS", 1, 52629, 1},
};

bool takes(const NumberRange& range, int64_t number) {
    return number >= range.lowest && number <= range.highest && number % range.multiple_of == 0;
}

std::string refusal(const NumberRange& range, const std::string& value) {
    std::string text = "**COMMAND FILE ERROR -- VALUE NOT ACCEPTED: " + std::string(range.keyword) +
                       "=" + value + " (accepted: " + std::to_string(range.lowest) + " to " +
                       std::to_string(range.highest);
    if (range.multiple_of != 1) {
        text += ", a multiple of " + std::to_string(range.multiple_of);
    }
    return text + ")\n";
}

struct NumberValue {
    std::string text;
    int64_t number;  // what the text reads as; no digits read as 0
};

// The same five values for every keyword, then both sides of each end of
// its range (and one step off its multiple).
std::vector<NumberValue> values_for(const NumberRange& range) {
    std::vector<NumberValue> values = {
        {"0", 0}, {"-1", -1}, {"2147483647", int32_top}, {"4294967296", 4294967296}, {"abc", 0},
    };
    std::vector<int64_t> edges = {range.lowest - 1, range.lowest, range.highest, range.highest + 1};
    if (range.multiple_of != 1) {
        edges.push_back(range.lowest + 1);
    }
    for (const int64_t edge : edges) {
        const bool listed = std::any_of(values.begin(), values.end(),
                                        [edge](const NumberValue& v) { return v.number == edge; });
        if (!listed) {
            values.push_back({std::to_string(edge), edge});
        }
    }
    return values;
}

// A line "KEYWORD=value" after CUSTOMRUN=T: a value taken changes nothing
// that shows, as no test runs; a value refused ends the run at once.
void expect_number_line(const NumberRange& range, const std::string& value, bool taken) {
    SCOPED_TRACE(std::string(range.keyword) + "=" + printable(value));
    ScratchDir dir;
    const ProgramRun run =
        run_command_file(dir, "CUSTOMRUN=T\n" + std::string(range.keyword) + "=" + value + "\n");
    expect_clean(run);
    if (taken) {
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_TRUE(same_text(run.output, custom_run_report()));
    } else {
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_TRUE(same_text(run.output, refusal(range, value)));
    }
}

const NumberRange& range_of(const char* keyword) {
    for (const NumberRange& range : number_ranges) {
        if (std::string(range.keyword) == keyword) {
            return range;
        }
    }
    throw std::logic_error(std::string("no range for ") + keyword);
}

}  // namespace

TEST(BadInputReference, CustomRunWithEveryTestOffPrintsTheBannerAndTableHead) {
    const std::string& report = custom_run_report();
    EXPECT_EQ(report.rfind("\nQuorvane* Native Mode Benchmark ver. 2 (10/95)\n", 0), 0u) << report;
    const std::string rule = "--------------------:------------------:-------------:------------\n";
    ASSERT_GE(report.size(), rule.size());
    EXPECT_EQ(report.substr(report.size() - rule.size()), rule);
}

// The range table above is the README's, keyword for keyword.
TEST(BadNumber, RangeTableMatchesTheReadme) {
    std::ifstream readme(TARVIK_SOURCE_DIR "/README.md");
    std::vector<std::string> listed;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("| ", 0) != 0) {
            continue;
        }
        const std::size_t last_bar = line.rfind(" |");
        const std::size_t accepted_bar = line.rfind("| ", last_bar - 1);
        if (last_bar == std::string::npos || accepted_bar == std::string::npos) {
            continue;
        }
        std::string accepted = line.substr(accepted_bar + 2, last_bar - accepted_bar - 2);
        long long multiple_of = 1;
        int used = 0;
        if (std::sscanf(accepted.c_str(), "a multiple of %lld, %n", &multiple_of, &used) == 1) {
            accepted = accepted.substr(static_cast<std::size_t>(used));
        }
        long long lowest = 0;
        long long highest = 0;
        used = 0;
        if (std::sscanf(accepted.c_str(), "%lld to %lld%n", &lowest, &highest, &used) != 2 ||
            static_cast<std::size_t>(used) != accepted.size()) {
            continue;
        }
        std::istringstream keywords(line.substr(2, line.find(" |") - 2));
        for (std::string keyword; std::getline(keywords >> std::ws, keyword, ',');) {
            SCOPED_TRACE(keyword);
            listed.push_back(keyword);
            const NumberRange& range = range_of(keyword.c_str());
            EXPECT_EQ(range.lowest, lowest);
            EXPECT_EQ(range.highest, highest);
            EXPECT_EQ(range.multiple_of, multiple_of);
        }
    }
    for (const NumberRange& range : number_ranges) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), range.keyword), listed.end())
            << range.keyword << " is not a number keyword of the README";
    }
}

TEST(BadNumber, EveryNumberKeywordTakesItsRangeAndRefusesTheRestWithStatusOne) {
    for (const NumberRange& range : number_ranges) {
        for (const NumberValue& value : values_for(range)) {
            expect_number_line(range, value.text, takes(range, value.number));
        }
    }
}

// Numbers read as strtol reads them (leading white space, a sign, digits up
// to the first other character), but over the whole 64-bit range, so that a
// value past the signed 32-bit range is refused alike on every build.
TEST(BadNumber, OddlyWrittenNumbersReadAsTheirLeadingDigits) {
    struct FormCase {
        const char* keyword;
        std::string value;
        bool taken;
    };
    const FormCase cases[] = {
        {"GLOBALMINTICKS", " 7", true},
        {"GLOBALMINTICKS", "\t\v\f7", true},
        {"GLOBALMINTICKS", "+7", true},
        {"GLOBALMINTICKS", "7abc", true},
        {"GLOBALMINTICKS", "7 ", true},
        {"GLOBALMINTICKS", "0x10", true},  // the 0 before the x
        {"GLOBALMINTICKS", "", true},
        {"GLOBALMINTICKS", "-0", true},
        {"GLOBALMINTICKS", "- 7", true},  // no digit after the sign: 0
        {"GLOBALMINTICKS", "2147483648", false},
        {"GLOBALMINTICKS", "-2147483648", false},
        {"GLOBALMINTICKS", "4294967295", false},
        {"GLOBALMINTICKS", "4294967303", false},  // 7 in the low 32 bits
        {"GLOBALMINTICKS", "9223372036854775807", false},
        {"GLOBALMINTICKS", "9223372036854775808", false},
        {"GLOBALMINTICKS", "18446744073709551623", false},  // 7 in the low 64 bits
        {"GLOBALMINTICKS", "-9223372036854775809", false},
        {"GLOBALMINTICKS", "00000000000000000000000000000000000000000000000007", true},
        {"NUMARRAYSIZE", "", false},
        {"NUMARRAYSIZE", "0x10", false},
        {"NUMARRAYSIZE", " 7", true},
        {"NUMNUMARRAYS", "65536", false},  // its low 16 bits would be 0
        {"NUMNUMARRAYS", "65537", false},  // its low 16 bits would be 1
        {"IDEARRAYSIZE", "4000.5", true},
        {"IDEARRAYSIZE", "4004", false},
    };
    for (const FormCase& c : cases) {
        expect_number_line(range_of(c.keyword), c.value, c.taken);
    }
}

// ---- Flags ------------------------------------------------------------------

namespace {

// A flag is true only when its first character is T or t.
struct FlagValue {
    const char* text;
    bool is_true;
};

constexpr FlagValue odd_flag_values[] = {
    {" T", false}, {"1", false}, {"yes", false}, {"", false}, {"TRUE", true}, {"t", true},
};

// Each flag's line between lines that keep its test tiny, and the text that
// shows in the output exactly when the flag's test or setting is on.
struct FlagEffect {
    const char* keyword;
    std::string before;
    std::string after;
    const char* shown;
    bool shown_when_true;
};

const std::string tiny_run = "CUSTOMRUN=T\nMINSECONDS=0\n";
const char* const every_test_off =
    "DONUMSORT=F\nDOSTRINGSORT=F\nDOBITFIELD=F\nDOEMF=F\nDOFOUR=F\n"
    "DOASSIGN=F\nDOIDEA=F\nDOHUFF=F\nDONNET=F\nDOLU=F\n";

const FlagEffect flag_effects[] = {
    // False switches all ten tests on (the lines after switch them off
    // again) and keeps the index report.
    {"CUSTOMRUN", "", every_test_off, "\nMEMORY INDEX        : 1.000\n", false},
    {"ALLSTATS", "CUSTOMRUN=T\n", "", " ALL STATISTICS ", true},
    {"DONUMSORT", tiny_run + "NUMNUMARRAYS=1\nNUMARRAYSIZE=100\n", "",
     "\nNUMERIC SORT        :", true},
    {"DOSTRINGSORT", tiny_run + "NUMSTRARRAYS=1\nSTRARRAYSIZE=100\n", "",
     "\nSTRING SORT         :", true},
    {"DOBITFIELD", tiny_run + "NUMBITOPS=1\nBITFIELDSIZE=8192\n", "",
     "\nBITFIELD            :", true},
    {"DOEMF", tiny_run + "EMFARRAYSIZE=10\nEMFLOOPS=1\n", "", "\nFP EMULATION        :", true},
    {"DOFOUR", tiny_run + "FOURSIZE=2\n", "", "\nFOURIER             :", true},
    {"DOASSIGN", tiny_run + "ASSIGNARRAYS=1\n", "", "\nASSIGNMENT          :", true},
    {"DOIDEA", tiny_run + "IDEARRAYSIZE=8\nIDEALOOPS=1\n", "", "\nIDEA                :", true},
    {"DOHUFF", tiny_run + "HUFARRAYSIZE=2\nHUFFLOOPS=1\n", "", "\nHUFFMAN             :", true},
    // No trainings at all: the file is still read on every run.
    {"DONNET", tiny_run + "NNETLOOPS=0\n", "", "\nNEURAL NET          :", true},
    {"DOLU", tiny_run + "LUNUMARRAYS=1\n", "", "\nLU DECOMPOSITION    :", true},
};

}  // namespace

TEST(BadFlag, OnlyAFirstTOrTSwitchesAFlagOn) {
    const std::string training_file = shipped_training_file();
    for (const FlagEffect& effect : flag_effects) {
        for (const FlagValue& value : odd_flag_values) {
            SCOPED_TRACE(std::string(effect.keyword) + "=\"" + value.text + "\"");
            ScratchDir dir;
            dir.write("NNET.DAT", training_file);
            const ProgramRun run = run_command_file(
                dir, effect.before + effect.keyword + "=" + value.text + "\n" + effect.after);
            expect_clean(run);
            EXPECT_EQ(run.exit_status, 0) << run.output;
            EXPECT_EQ(has_text(run.output, effect.shown), value.is_true == effect.shown_when_true)
                << run.output;
            EXPECT_FALSE(has_text(run.output, "**COMMAND FILE ERROR")) << run.output;
        }
    }
}

// ---- Command-file lines -----------------------------------------------------

namespace {

std::string bytes(const char* text, std::size_t size) { return std::string(text, size); }

const std::string long_x(100000, 'x');

// Lines the reader reports and skips, or takes quietly; none is refused, so
// the run goes on to its report.
struct LineCase {
    const char* name;
    std::string lines;     // after CUSTOMRUN=T
    std::string messages;  // printed before the report
};

const LineCase line_cases[] = {
    {"line without =", "HELLO\n", line_error("HELLO")},
    {"empty line", "\n", line_error("")},
    {"empty line ending in CR-LF", "\r\n", line_error("")},
    {"blank line", " \n", line_error(" ")},
    {"CR-LF line ends", "ALLSTATS=F\r\nNUMARRAYSIZE=7\r\nHELLO\r\n", line_error("HELLO")},
    {"only one CR of the line end goes", "HELLO\r\r\n", line_error("HELLO\r")},
    {"CR inside a line", "HEL\rLO\n", line_error("HEL\rLO")},
    {"last line without newline keeps its last character", "HELLO", line_error("HELLO")},
    // Without its last digit the size would be 1, not a multiple of 8.
    {"last line without newline keeps its last digit", "IDEARRAYSIZE=16", ""},
    {"line starting with =", "=5\n", unknown_param("")},
    {"blank before =", "DOLU =T\n", unknown_param("DOLU ")},
    {"tab before the keyword", "\tDOLU=T\n", unknown_param("\tDOLU")},
    {"two unknown keywords in a row", "foo=1\nBar=2\n",
     unknown_param("FOO") + unknown_param("BAR")},
    {"keywords in lower case", "allstats=f\nnumarraysize=7\n", ""},
    {"100 KB line without =", long_x + "\n", line_error(long_x)},
    {"100 KB unknown keyword", long_x + "=1\n", unknown_param(std::string(long_x.size(), 'X'))},
    {"100 KB of zeros before a number", "NUMARRAYSIZE=" + std::string(100000, '0') + "7\n", ""},
    {"100 KB of blanks after a number", "NUMARRAYSIZE=7" + std::string(100000, ' ') + "\n", ""},
    {"100 KB line after a short one", "HI\n" + long_x + "\nHO\n",
     line_error("HI") + line_error(long_x) + line_error("HO")},
    {"NUL bytes only", bytes("\0\0\0\n", 4), line_error("")},
    {"NUL inside a keyword", bytes("DO\0LU=T\n", 8), unknown_param("DO")},
    {"NUL after a number", bytes("NUMARRAYSIZE=7\0junk\n", 20), ""},
    {"NUL and an = after it", bytes("AB\0=1\n", 6), unknown_param("AB")},
    {"bytes 0xFF and 0xFE as keyword", "\xff\xfe=1\n", unknown_param("\xff\xfe")},
    {"byte 0xFF in a line without =", "\xffHELLO\xff\n", line_error("\xffHELLO\xff")},
    {"control characters", "\x01\x1b[2J\x7f\b\n", line_error("\x01\x1b[2J\x7f\b")},
    {"control character inside a keyword", "do\x01lu=t\n", unknown_param("DO\x01LU")},
    // Cut at its 38th character the value would read as 0 and be refused.
    {"line of 38 characters", "NUMARRAYSIZE=" + std::string(24, '0') + "7\n", ""},
};

// Lines that end the run before its report, with status 1.
struct RefusedCase {
    const char* name;
    std::string lines;   // after CUSTOMRUN=T
    std::string output;  // everything printed
};

const RefusedCase refused_cases[] = {
    {"number with a CR-LF line end", "NUMARRAYSIZE=0\r\n", refusal(range_of("NUMARRAYSIZE"), "0")},
    {"NUL before the digits", std::string("NUMARRAYSIZE=") + '\0' + "7\n",
     refusal(range_of("NUMARRAYSIZE"), "")},
    {"100 KB of nines", "GLOBALMINTICKS=" + std::string(100000, '9') + "\n",
     refusal(range_of("GLOBALMINTICKS"), std::string(100000, '9'))},
    // Without its last digit the value would be taken.
    {"last line without newline keeps its last digit", "MINSECONDS=4300",
     refusal(range_of("MINSECONDS"), "4300")},
    {"messages before a refusal", "HELLO\nFOO=1\nMINSECONDS=4295\n",
     line_error("HELLO") + unknown_param("FOO") + refusal(range_of("MINSECONDS"), "4295")},
    {"results file in a folder that does not exist", "OUTFILE=no such folder/results.txt\n",
     "**Error opening output file: no such folder/results.txt\n"},
    {"empty results file name", "OUTFILE=\n", "**Error opening output file: \n"},
    {"results file name that is a folder", "OUTFILE=.\n", "**Error opening output file: .\n"},
    {"100 KB results file name", "OUTFILE=" + long_x + "\n",
     "**Error opening output file: " + long_x + "\n"},
};

}  // namespace

// A fixed count of no loops reaches the floating-point emulation test, which
// cannot time passes of none and ends on its limit path.
TEST(BadLine, NoEmulationLoopsEndOnTheTestsLimitPath) {
    ScratchDir dir;
    const ProgramRun run = run_command_file(
        dir, "CUSTOMRUN=T\nDOEMF=T\nMINSECONDS=0\nEMFARRAYSIZE=10\nEMFLOOPS=0\n");
    expect_clean(run);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(same_text(run.output, custom_run_report() + "FP EMULATION        :" +
                                          "CPU:EMFPU -- CMPUEMFLOATLOOPMAX limit hit\n"));
}

namespace {

// Results-file names the reader keeps whole: the report goes to that file.
struct ResultsFileCase {
    const char* name;
    std::string lines;  // after CUSTOMRUN=T
    std::string file;
};

const ResultsFileCase results_file_cases[] = {
    {"CR-LF line end", "OUTFILE=results.txt\r\n", "results.txt"},
    {"last line without newline", "OUTFILE=results.txt", "results.txt"},
    {"name holding =", "OUTFILE=a=b.txt\n", "a=b.txt"},
    {"name of 200 characters", "OUTFILE=" + std::string(200, 'r') + "\n", std::string(200, 'r')},
    {"blank before and after", "OUTFILE= results.txt \n", " results.txt "},
};

}  // namespace

TEST(BadLine, ReportedOrQuietLinesLetTheRunGoOnWithStatusZero) {
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const ProgramRun run = run_command_file(dir, "CUSTOMRUN=T\n" + c.lines);
        expect_clean(run);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_TRUE(same_text(run.output, c.messages + custom_run_report()));
    }
}

TEST(BadLine, RefusedValueOrResultsFileEndsTheRunWithStatusOne) {
    for (const RefusedCase& c : refused_cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const ProgramRun run = run_command_file(dir, "CUSTOMRUN=T\n" + c.lines);
        expect_clean(run);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_TRUE(same_text(run.output, c.output));
    }
}

TEST(BadLine, ResultsFileNameIsTheWholeValueWithoutItsLineEnd) {
    for (const ResultsFileCase& c : results_file_cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const ProgramRun run = run_command_file(dir, "CUSTOMRUN=T\n" + c.lines);
        expect_clean(run);
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_TRUE(same_text(run.output, custom_run_report()));
        ASSERT_TRUE(dir.exists(c.file));
        EXPECT_TRUE(same_text(dir.read(c.file), run.output));
    }
}

// A results file that opens but takes nothing: the run must not end as if
// the report had been saved.
TEST(BadLine, ResultsFileThatCannotBeWrittenEndsTheRunWithStatusOne) {
    if (!std::filesystem::is_character_file("/dev/full")) {
        GTEST_SKIP() << "no /dev/full to write to";
    }
    ScratchDir dir;
    const ProgramRun run = run_command_file(dir, "CUSTOMRUN=T\nOUTFILE=/dev/full\n");
    expect_clean(run);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(
        same_text(run.output, custom_run_report() + "**Error writing output file: /dev/full\n"));
}

// ---- Command files ----------------------------------------------------------

namespace {

enum class Setup { empty_file, folder, missing, below_a_file };

// "-c" with a name, then a second "-c" whose file switches every test off.
struct CommandFileCase {
    const char* name;
    Setup setup;
    const char* argument;  // after "-c"; the program upper-cases it
    const char* opened;    // the name it tries to open
    bool opens;
};

// A folder opens for reading but gives a read error at once: like the end
// of a file, that ends the reading without a message.
const CommandFileCase command_file_cases[] = {
    {"empty file", Setup::empty_file, "EMPTY.CMD", "EMPTY.CMD", true},
    {"folder", Setup::folder, "FOLDER", "FOLDER", true},
    {"missing file, name upper-cased", Setup::missing, "nope.cmd", "NOPE.CMD", false},
    {"path through a file", Setup::below_a_file, "OFF.CMD/X", "OFF.CMD/X", false},
};

void expect_not_opened(const ProgramRun& run, const std::string& opened) {
    expect_clean(run);
    EXPECT_EQ(run.exit_status, 0);
    const std::string error = "**Error opening file: " + opened + "\n";
    ASSERT_EQ(run.output.compare(0, error.size(), error), 0) << run.output;
    EXPECT_TRUE(is_usage(run.output.substr(error.size()))) << run.output;
}

}  // namespace

TEST(BadCommandFile, UnusableFileIsReadAsEmptyOrRefusedWithTheUsage) {
    for (const CommandFileCase& c : command_file_cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        dir.write("OFF.CMD", "CUSTOMRUN=T\n");
        switch (c.setup) {
        case Setup::empty_file:
            dir.write(c.opened, "");
            break;
        case Setup::folder:
            std::filesystem::create_directory(dir.file(c.opened));
            break;
        case Setup::missing:
        case Setup::below_a_file:
            break;
        }
        const ProgramRun run = run_program(dir, {std::string("-c") + c.argument, "-cOFF.CMD"});
        if (c.opens) {
            expect_clean(run);
            EXPECT_EQ(run.exit_status, 0);
            EXPECT_TRUE(same_text(run.output, custom_run_report()));
        } else {
            expect_not_opened(run, c.opened);
        }
    }
}

TEST(BadCommandFile, UnreadableFileIsRefusedLikeAMissingOne) {
    if (geteuid() == 0) {
        GTEST_SKIP() << "file permissions do not stop the superuser from reading";
    }
    ScratchDir dir;
    dir.write("CMD.TXT", "CUSTOMRUN=T\n");
    ASSERT_EQ(chmod(dir.file("CMD.TXT").c_str(), 0), 0);
    expect_not_opened(run_program(dir, {"-cCMD.TXT"}), "CMD.TXT");
}

// ---- Training files ---------------------------------------------------------

namespace {

const char* const neural_net_run = "CUSTOMRUN=T\nDONNET=T\nMINSECONDS=0\n";
const char* const neural_net_lead = "NEURAL NET          :";

std::string grid_of(const char* row) {
    std::string grid;
    for (int r = 0; r < 7; ++r) {
        grid += std::string(row) + "\n";
    }
    return grid;
}

// The shipped file with its pattern count replaced.
std::string with_count(const std::string& count) {
    std::string file = shipped_training_file();
    const std::size_t line_two = file.find('\n') + 1;
    return file.substr(0, line_two) + count + file.substr(file.find('\n', line_two));
}

// The shipped file cut after its first n lines.
std::string first_lines(std::size_t n) {
    const std::string file = shipped_training_file();
    std::size_t end = 0;
    for (std::size_t i = 0; i < n; ++i) {
        end = file.find('\n', end) + 1;
    }
    return file.substr(0, end);
}

enum class TrainingSetup { missing, file, folder };

struct TrainingCase {
    const char* name;
    TrainingSetup setup;
    std::string text;
    const char* message;  // after the test's name; none when the run goes on
    // Trainings per pass. The ten shipped patterns take half a minute a
    // training under the emulator, so their rows only read the file.
    int loops = 1;
};

std::vector<TrainingCase> refused_training_files() {
    return {
        {"missing", TrainingSetup::missing, "", "\n CPU:NNET--error in opening file!"},
        {"a folder", TrainingSetup::folder, "",
         "\n CPU:NNET -- Should read 3 items in line one; did read -1"},
        {"empty", TrainingSetup::file, "",
         "\n CPU:NNET -- Should read 3 items in line one; did read -1"},
        {"only white space", TrainingSetup::file, " \n\t\r\n",
         "\n CPU:NNET -- Should read 3 items in line one; did read -1"},
        {"letters in line one", TrainingSetup::file, "abc\n",
         "\n CPU:NNET -- Should read 3 items in line one; did read 0"},
        {"line one cut short", TrainingSetup::file, "5 7",
         "\n CPU:NNET -- Should read 3 items in line one; did read 2"},
        {"letter in line one", TrainingSetup::file, "5 x 8\n1\n",
         "\n CPU:NNET -- Should read 3 items in line one; did read 1"},
        {"binary bytes", TrainingSetup::file, bytes("\0\xff\x01\n", 4),
         "\n CPU:NNET -- Should read 3 items in line one; did read 0"},
        {"grid of 6 by 7", TrainingSetup::file, "6 7 8\n1\n",
         "\n CPU:NNET -- Should read a grid of 5 by 7 in line one; did read 6 by 7"},
        {"grid of 5 by 6", TrainingSetup::file, "5 6 8\n1\n",
         "\n CPU:NNET -- Should read a grid of 5 by 7 in line one; did read 5 by 6"},
        {"grid of -5 by -7", TrainingSetup::file, "-5 -7 8\n1\n",
         "\n CPU:NNET -- Should read a grid of 5 by 7 in line one; did read -5 by -7"},
        {"no line two", TrainingSetup::file, "5 7 8\n",
         "\n CPU:NNET -- Should read 1 item in line 2; did read -1"},
        {"letters in line two", TrainingSetup::file, "5 7 8\nten\n",
         "\n CPU:NNET -- Should read 1 item in line 2; did read 0"},
        {"cut inside the input rows", TrainingSetup::file, first_lines(5),
         "\n CPU:NNET -- failure in reading input!"},
        {"cut after the first pattern", TrainingSetup::file, first_lines(10),
         "\n CPU:NNET -- failure in reading input!"},
        // A number past the signed 32-bit range counts as the nearest end
        // of that range on every build: here 10 patterns, none given.
        {"pattern count past 32 bits", TrainingSetup::file, "5 7 8\n4294967296\n",
         "\n CPU:NNET -- failure in reading input!"},
        {"grid width past 32 bits", TrainingSetup::file, "4294967301 7 8\n1\n",
         "\n CPU:NNET -- Should read a grid of 5 by 7 in line one; did read 2147483647 by 7"},
        {"letter in an input row", TrainingSetup::file, "5 7 8\n1\n0 1 x 1 0\n",
         "\n CPU:NNET -- failure in reading input!"},
        {"cut inside the targets", TrainingSetup::file,
         "5 7 8\n1\n" + grid_of("0 1 0 1 0") + "1 0 1",
         "\n CPU:NNET -- failure in reading targets!"},
        {"letter in the targets", TrainingSetup::file,
         "5 7 8\n1\n" + grid_of("0 1 0 1 0") + "1 0 1 0 x 0 1 0\n",
         "\n CPU:NNET -- failure in reading targets!"},
        // The reader counts values, not lines: 28 inputs in rows of 4, then 7 of
        // the targets fill the grid and one target is left.
        {"rows of 4 values", TrainingSetup::file,
         "5 7 8\n1\n" + grid_of("0 1 0 1") + "1 0 1 0 1 0 1 0\n",
         "\n CPU:NNET -- failure in reading targets!"},
    };
}

std::vector<TrainingCase> taken_training_files() {
    return {
        {"12 patterns declared, 10 given, the rest never read", TrainingSetup::file,
         with_count("12") + "not read\n", nullptr, 0},
        {"largest pattern count", TrainingSetup::file, with_count("2147483647") + "x\n", nullptr,
         0},
        {"pattern count past 64 bits", TrainingSetup::file,
         with_count("99999999999999999999") + "x\n", nullptr, 0},
        {"no patterns", TrainingSetup::file, "5 7 8\n0\nx\n", nullptr},
        {"negative pattern count", TrainingSetup::file, "5 7 8\n-3\nx\n", nullptr},
        // 42 values in rows of 6: 35 inputs, then 7 of them and the first
        // target as the targets; the last 7 targets are never read.
        {"rows of 6 values", TrainingSetup::file,
         "5 7 8\n1\n" + grid_of("0 1 0 1 0 1") + "1 0 1 0 1 0 1 0\n", nullptr},
        // An output lies between 0 and 1: the first pass diverges.
        {"target of 17", TrainingSetup::file,
         "5 7 8\n1\n" + grid_of("0 1 0 1 0") + "17 0 0 0 0 0 0 0\n", nullptr},
        {"inputs past 0 and 1", TrainingSetup::file,
         "5 7 8\n1\n" + grid_of("-3 7 0 100 1") + "1 0 1 0 1 0 1 0\n", nullptr},
    };
}

ProgramRun run_neural_net(const TrainingCase& c) {
    ScratchDir dir;
    switch (c.setup) {
    case TrainingSetup::missing:
        break;
    case TrainingSetup::file:
        dir.write("NNET.DAT", c.text);
        break;
    case TrainingSetup::folder:
        std::filesystem::create_directory(dir.file("NNET.DAT"));
        break;
    }
    return run_command_file(
        dir, std::string(neural_net_run) + "NNETLOOPS=" + std::to_string(c.loops) + "\n");
}

}  // namespace

TEST(BadTrainingFile, RefusedFileEndsTheRunAfterItsMessageWithStatusOne) {
    for (const TrainingCase& c : refused_training_files()) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = run_neural_net(c);
        expect_clean(run);
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_TRUE(same_text(run.output, custom_run_report() + neural_net_lead + c.message));
    }
}

TEST(BadTrainingFile, OddButReadableFileGivesAResultLine) {
    for (const TrainingCase& c : taken_training_files()) {
        SCOPED_TRACE(c.name);
        const ProgramRun run = run_neural_net(c);
        expect_clean(run);
        EXPECT_EQ(run.exit_status, 0) << run.output;
        const std::string lead = custom_run_report() + neural_net_lead;
        EXPECT_EQ(run.output.compare(0, lead.size(), lead), 0) << run.output;
        EXPECT_FALSE(has_text(run.output, "CPU:NNET")) << run.output;
        EXPECT_EQ(run.output.back(), '\n') << run.output;
    }
}

// The outputs cannot reach a target of 5, and every error stays below the
// divergence bound: the one training goes on until the pass limit ends the
// run. A million passes take seconds natively and minutes emulated.
TEST(BadTrainingFile, UnlearnablePatternEndsTheRunAtThePassLimitWithStatusOne) {
    if (run_program_emulated()) {
        GTEST_SKIP() << "a million training passes take minutes under the emulator";
    }
    const TrainingCase c = {"target of 5", TrainingSetup::file,
                            "5 7 8\n1\n" + grid_of("0 1 0 1 0") + "5 5 5 5 5 5 5 5\n", nullptr};
    const ProgramRun run = run_neural_net(c);
    expect_clean(run);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(same_text(run.output, custom_run_report() + neural_net_lead +
                                          "\n CPU:NNET -- training did not end within 1000000 "
                                          "passes"));
}
