/*
 * Checks how load_command_file turns KEYWORD=value lines into global settings, what it prints
 * about lines it cannot use, and which values make it end the process. The keyword table and the
 * small helpers are tested directly; the other tests put text into a temporary stream, run the
 * reader over it, and compare both its output and the globals it left behind. Those globals
 * outlive a read, so the fixture resets them around each test and the table-driven loops that read
 * in this process reset them before each row. Refusals end the process, so they run as death
 * tests, judged by exit status and by what reached stderr.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "harness/command_file.h"
#include "support/exit_output.h"
#include "harness/harness.h"
#include "services/services.h"
#include "support/run_program.h"

namespace {

// Puts content in an anonymous temporary file and hands it back positioned at the start. The
// caller owns the stream and must close it, which also deletes the file. tmpfile opens in binary
// mode, so a "\r\n" in a test row reaches the reader as those two bytes on every platform.
std::FILE* stream_of(const std::string& content) {
    std::FILE* stream = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), stream);
    // Writing leaves the position at the end of the file; without the rewind the reader would meet
    // end of file at once.
    std::rewind(stream);
    return stream;
}

// Reads content as a command file and returns what the reader printed.
std::string load_text(const std::string& content) {
    std::FILE* stream = stream_of(content);
    // Capture starts only now and ends right after the read, so the returned text holds nothing
    // but the reader's own output. Google Test allows one stdout capture at a time, so calls to
    // this function must not be nested.
    testing::internal::CaptureStdout();
    load_command_file(stream);
    std::string output = testing::internal::GetCapturedStdout();
    // The stream is closed here and not by the reader; a reader that closed it too would make this
    // a double close.
    std::fclose(stream);
    return output;
}

// For death statements: reads content with its messages where the death test
// sees them and, should the reader return, exits with a status no refusal uses.
void load_text_then_exit(const std::string& content) {
    std::FILE* stream = stream_of(content);
    // EXPECT_EXIT matches its pattern against stderr only, while the reader's messages go to
    // stdout. The redirection has to come before the read, or a refusal's text would be missing
    // from the comparison.
    stdout_to_stderr();
    load_command_file(stream);
    std::exit(7);
}

// Fixture for tests that read command files or change settings. Starting values are set before and
// after each test, so no test depends on the one that ran before it, and tests outside the fixture
// don't inherit changed settings.
class CommandFile : public testing::Test {
protected:
    void SetUp() override { set_starting_values(); }
    void TearDown() override {
        // Null unless the test read an OUTFILE line that succeeded. The reader leaves the results
        // file open for the harness to write to, so closing it falls to the test.
        if (results_file != nullptr) {
            std::fclose(results_file);
        }
        // The pointer must not outlive the closed stream: the next TearDown would take it for an
        // open file and close it a second time.
        results_file = nullptr;
        results_file_name.clear();
        tee_to_file = 0;
        set_starting_values();
    }
};

// True when the entry for id is exactly 1 and each other entry is exactly 0. A different non-zero
// value counts as a mismatch, so this also pins down how "on" is stored.
bool only_enabled(TestId id) {
    for (TestId i = 0; i < test_count; ++i) {
        if (test_enabled[static_cast<std::size_t>(i)] != (i == id ? 1 : 0)) {
            return false;
        }
    }
    return true;
}

// Compares every entry with flag itself, not with its truth value: all_enabled(1) fails if an
// entry holds -1.
bool all_enabled(int flag) {
    for (int enabled : test_enabled) {
        if (enabled != flag) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- The table --------------------------------------------------------------

constexpr const char* keywords_in_order[keyword_count] = {
    "GLOBALMINTICKS", "MINSECONDS",     "ALLSTATS",         "OUTFILE",        "CUSTOMRUN",
    "DONUMSORT",      "NUMNUMARRAYS",   "NUMARRAYSIZE",     "NUMMINSECONDS",  "DOSTRINGSORT",
    "STRARRAYSIZE",   "NUMSTRARRAYS",   "STRMINSECONDS",    "DOBITFIELD",     "NUMBITOPS",
    "BITFIELDSIZE",   "BITMINSECONDS",  "DOEMF",            "EMFARRAYSIZE",   "EMFLOOPS",
    "EMFMINSECONDS",  "DOFOUR",         "FOURSIZE",         "FOURMINSECONDS", "DOASSIGN",
    "ASSIGNARRAYS",   "ASSIGNMINSECONDS", "DOIDEA",         "IDEARRAYSIZE",   "IDEALOOPS",
    "IDEAMINSECONDS", "DOHUFF",         "HUFARRAYSIZE",     "HUFFLOOPS",      "HUFFMINSECONDS",
    "DONNET",         "NNETLOOPS",      "NNETMINSECONDS",   "DOLU",           "LUNUMARRAYS",
    "LUMINSECONDS",   "ALIGN",
};

// The keywords that set a calibrated quantity, and so also size_fixed.
const std::set<std::string> size_fixing_keywords = {
    "NUMNUMARRAYS", "NUMSTRARRAYS", "NUMBITOPS", "EMFLOOPS",    "FOURSIZE",
    "ASSIGNARRAYS", "IDEALOOPS",    "HUFFLOOPS", "NNETLOOPS",   "LUNUMARRAYS",
};

TEST(KeywordTable, FortyTwoDistinctUpperCaseKeywordsInOrder) {
    // A fatal assertion, because the loop below uses the table's index on keywords_in_order as
    // well; a table of another length must not get that far.
    ASSERT_EQ(keyword_table.size(), 42u);
    std::set<std::string> seen;
    for (std::size_t i = 0; i < keyword_table.size(); ++i) {
        const KeywordRow& row = keyword_table[i];
        SCOPED_TRACE(row.keyword);
        // The row's keyword is read-only and upcase_in_place overwrites its argument, so a copy is
        // converted. If the copy comes out different, the row held a lower-case letter.
        std::string upper = row.keyword;
        upcase_in_place(upper.data());
        EXPECT_EQ(upper, row.keyword);
        EXPECT_STREQ(row.keyword, keywords_in_order[i]);
        // insert reports false in second when the keyword is already in the set, which exposes a
        // duplicate row.
        EXPECT_TRUE(seen.insert(row.keyword).second);
    }
}

// Guards the shape of each row: one destination pointer, of the type its kind calls for, and
// bounds that can be met. A new keyword row has to satisfy all of this, and has to be listed in
// size_fixing_keywords if it sets a calibrated quantity.
TEST(KeywordTable, EveryRowHasOneTargetAndASensibleRange) {
    for (const KeywordRow& row : keyword_table) {
        SCOPED_TRACE(row.keyword);
        const Target& t = row.target;
        // Each comparison adds 1 for a pointer that is set, so the sum is the number of
        // destinations: 0 means the keyword would write nowhere, 2 that the row is ambiguous.
        const int targets = (t.u32 != nullptr) + (t.i32 != nullptr) + (t.u16 != nullptr) +
                            (t.flag != nullptr) + (t.action != nullptr);
        EXPECT_EQ(targets, 1);
        switch (row.kind) {
        case ValueKind::number:
            // This kind covers signed and unsigned 32-bit settings alike; the other kinds have one
            // pointer type each.
            EXPECT_TRUE(t.u32 != nullptr || t.i32 != nullptr);
            break;
        case ValueKind::number16:
            EXPECT_NE(t.u16, nullptr);
            break;
        case ValueKind::flag:
            EXPECT_NE(t.flag, nullptr);
            break;
        case ValueKind::action:
            EXPECT_NE(t.action, nullptr);
            break;
        }
        // Equal bounds would pass, reversed ones would accept no value at all. Together with the
        // next two checks this keeps an accepted number within 32 signed bits, so it can be stored
        // in an int32_t without change.
        EXPECT_LE(row.accepted.lowest, row.accepted.highest);
        EXPECT_GE(row.accepted.lowest, INT32_MIN);
        EXPECT_LE(row.accepted.highest, INT32_MAX);
        // 1 is the neutral value, since every whole number is a multiple of it; IDEARRAYSIZE is
        // the keyword whose refusal message names a larger one, 8.
        EXPECT_GE(row.accepted.multiple_of, 1);
        // Works in both directions: a listed keyword without a size_fixed pointer fails, and so
        // does an unlisted keyword that has one.
        EXPECT_EQ(row.fixes_size != nullptr, size_fixing_keywords.count(row.keyword) == 1);
    }
}

// ---- Small helpers ----------------------------------------------------------

struct FlagCase {
    const char* value;
    int expected;
};
// Only a leading T or t means true, so "Tx" gives 1 while "1", "yes" and the empty value give 0. "
// T" gives 0 because blanks are not skipped. The byte 0xd4 is 'T' (0x54) with its top bit set, and
// catches a comparison that drops that bit.
constexpr FlagCase flag_cases[] = {
    {"T", 1}, {"t", 1}, {"TRUE", 1}, {"true", 1}, {"Tx", 1}, {"F", 0},
    {"1", 0}, {"yes", 0}, {"", 0},   {" T", 0},   {"\xd4", 0},
};

TEST(ParseFlag, OnlyFirstCharacterCounts) {
    for (const FlagCase& c : flag_cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(parse_flag(c.value), c.expected);
    }
}

struct UpcaseCase {
    const char* text;
    const char* expected;
};
// The fourth row holds the characters next to the letter ranges: '`' and '{' sit just before a and
// just after z, '@' and '[' just before A and just after Z. A range check that is off by one at
// either end would change one of the first two.
constexpr UpcaseCase upcase_cases[] = {
    {"", ""},
    {"params.dat", "PARAMS.DAT"},
    {"MiXeD 09_-=", "MIXED 09_-="},
    {"az{`@[", "AZ{`@["},
    {"caf\xe9", "CAF\xe9"},  // only a to z change in the default locale
};

TEST(UpcaseInPlace, OnlyLettersAToZChange) {
    for (const UpcaseCase& c : upcase_cases) {
        SCOPED_TRACE(c.text);
        std::string text = c.text;
        upcase_in_place(text.data());
        EXPECT_EQ(text, c.expected);
    }
}

// Each benchmark keeps its own copy of the minimum run time, and apply_min_seconds overwrites all
// ten. A record added later needs its field in this list too.
TEST_F(CommandFile, ApplyMinSecondsCopiesTheDefaultIntoAllTenRecords) {
    default_min_seconds = 9;
    apply_min_seconds();
    for (uint32_t seconds :
         {numeric_sort_params.min_run_seconds, string_sort_params.min_run_seconds,
          bitfield_params.min_run_seconds, fp_emulation_params.min_run_seconds,
          fourier_params.min_run_seconds, assignment_params.min_run_seconds,
          idea_params.min_run_seconds, huffman_params.min_run_seconds,
          neural_net_params.min_run_seconds, lu_params.min_run_seconds}) {
        EXPECT_EQ(seconds, 9u);
    }
}

// ---- Each keyword writes its own setting ---------------------------------------

struct TargetCase {
    // The command line without its newline; the test adds that.
    const char* line;
    // Reads the setting when called, after the load, so a row can name a global whose value isn't
    // settled yet. Widening to int64_t lets signed, unsigned and 16-bit fields be compared with
    // one type, and the braces refuse a conversion that could lose a value.
    int64_t (*field)();
    int64_t expected;
    const int32_t* size_fixed;  // the record's, or null when the line has none
    // Looked at only when size_fixed is set; rows with a null pointer carry a 0 that means
    // nothing.
    int32_t expected_fixed;
};

// Each benchmark record appears with both outcomes: the keyword for its calibrated quantity sets
// size_fixed to 1, the others leave it 0. NUMNUMARRAYS=300 thus expects 1 and NUMARRAYSIZE=301
// expects 0 on the same record. MINSECONDS has two rows because it changes the default and also
// the copies in the records.
const TargetCase target_cases[] = {
    {"GLOBALMINTICKS=315", [] { return int64_t{calib_min_ticks}; }, 315, nullptr, 0},
    {"ALLSTATS=T", [] { return int64_t{verbose_stats}; }, 1, nullptr, 0},
    {"NUMNUMARRAYS=300", [] { return int64_t{numeric_sort_params.array_count}; }, 300,
     &numeric_sort_params.size_fixed, 1},
    {"NUMARRAYSIZE=301", [] { return int64_t{numeric_sort_params.element_count}; }, 301,
     &numeric_sort_params.size_fixed, 0},
    {"NUMMINSECONDS=3", [] { return int64_t{numeric_sort_params.min_run_seconds}; }, 3,
     &numeric_sort_params.size_fixed, 0},
    {"STRARRAYSIZE=302", [] { return int64_t{string_sort_params.element_count}; }, 302,
     &string_sort_params.size_fixed, 0},
    {"NUMSTRARRAYS=303", [] { return int64_t{string_sort_params.array_count}; }, 303,
     &string_sort_params.size_fixed, 1},
    {"STRMINSECONDS=4", [] { return int64_t{string_sort_params.min_run_seconds}; }, 4,
     &string_sort_params.size_fixed, 0},
    {"NUMBITOPS=304", [] { return int64_t{bitfield_params.op_array_length}; }, 304,
     &bitfield_params.size_fixed, 1},
    {"BITFIELDSIZE=9000", [] { return int64_t{bitfield_params.bitfield_length}; }, 9000,
     &bitfield_params.size_fixed, 0},
    {"BITMINSECONDS=5", [] { return int64_t{bitfield_params.min_run_seconds}; }, 5,
     &bitfield_params.size_fixed, 0},
    {"EMFARRAYSIZE=305", [] { return int64_t{fp_emulation_params.element_count}; }, 305,
     &fp_emulation_params.size_fixed, 0},
    {"EMFLOOPS=306", [] { return int64_t{fp_emulation_params.loop_count}; }, 306,
     &fp_emulation_params.size_fixed, 1},
    {"EMFMINSECONDS=6", [] { return int64_t{fp_emulation_params.min_run_seconds}; }, 6,
     &fp_emulation_params.size_fixed, 0},
    {"FOURSIZE=307", [] { return int64_t{fourier_params.element_count}; }, 307,
     &fourier_params.size_fixed, 1},
    {"FOURMINSECONDS=7", [] { return int64_t{fourier_params.min_run_seconds}; }, 7,
     &fourier_params.size_fixed, 0},
    {"ASSIGNARRAYS=308", [] { return int64_t{assignment_params.array_count}; }, 308,
     &assignment_params.size_fixed, 1},
    {"ASSIGNMINSECONDS=8", [] { return int64_t{assignment_params.min_run_seconds}; }, 8,
     &assignment_params.size_fixed, 0},
    {"IDEARRAYSIZE=312", [] { return int64_t{idea_params.element_count}; }, 312,
     &idea_params.size_fixed, 0},
    {"IDEALOOPS=309", [] { return int64_t{idea_params.loop_count}; }, 309,
     &idea_params.size_fixed, 1},
    {"IDEAMINSECONDS=9", [] { return int64_t{idea_params.min_run_seconds}; }, 9,
     &idea_params.size_fixed, 0},
    {"HUFARRAYSIZE=310", [] { return int64_t{huffman_params.element_count}; }, 310,
     &huffman_params.size_fixed, 0},
    {"HUFFLOOPS=311", [] { return int64_t{huffman_params.loop_count}; }, 311,
     &huffman_params.size_fixed, 1},
    {"HUFFMINSECONDS=10", [] { return int64_t{huffman_params.min_run_seconds}; }, 10,
     &huffman_params.size_fixed, 0},
    {"NNETLOOPS=313", [] { return int64_t{neural_net_params.loop_count}; }, 313,
     &neural_net_params.size_fixed, 1},
    {"NNETMINSECONDS=11", [] { return int64_t{neural_net_params.min_run_seconds}; }, 11,
     &neural_net_params.size_fixed, 0},
    {"LUNUMARRAYS=314", [] { return int64_t{lu_params.array_count}; }, 314,
     &lu_params.size_fixed, 1},
    {"LUMINSECONDS=12", [] { return int64_t{lu_params.min_run_seconds}; }, 12,
     &lu_params.size_fixed, 0},
    {"ALIGN=16", [] { return int64_t{svc_alignment}; }, 16, nullptr, 0},
    {"MINSECONDS=13", [] { return int64_t{default_min_seconds}; }, 13, nullptr, 0},
    {"MINSECONDS=14", [] { return int64_t{huffman_params.min_run_seconds}; }, 14, nullptr, 0},
};

TEST_F(CommandFile, EachKeywordWritesItsOwnField) {
    for (const TargetCase& c : target_cases) {
        SCOPED_TRACE(c.line);
        // Needed per row, not just per test: NUMNUMARRAYS=300 sets the sort record's size_fixed to
        // 1, and the next row, NUMARRAYSIZE=301, expects to find 0 there.
        set_starting_values();
        // An empty result is part of the check: a line that is accepted prints nothing.
        EXPECT_EQ(load_text(std::string(c.line) + "\n"), "");
        EXPECT_EQ(c.field(), c.expected);
        if (c.size_fixed != nullptr) {
            EXPECT_EQ(*c.size_fixed, c.expected_fixed);
        }
    }
}

struct EnableCase {
    const char* keyword;
    TestId id;
};
// Pairs each keyword with the index of the one entry in test_enabled that it may change.
constexpr EnableCase enable_cases[] = {
    {"DONUMSORT", test_numeric_sort}, {"DOSTRINGSORT", test_string_sort},
    {"DOBITFIELD", test_bitfield},    {"DOEMF", test_fp_emulation},
    {"DOFOUR", test_fourier},         {"DOASSIGN", test_assignment},
    {"DOIDEA", test_idea},            {"DOHUFF", test_huffman},
    {"DONNET", test_neural_net},      {"DOLU", test_lu},
};

TEST_F(CommandFile, EachEnablingKeywordSwitchesItsOwnTest) {
    for (const EnableCase& c : enable_cases) {
        SCOPED_TRACE(c.keyword);
        set_starting_values();
        // The order of the two lines matters. CUSTOMRUN=T switches all tests off, so it must come
        // first; placed second, it would undo the keyword under test.
        EXPECT_EQ(load_text(std::string("CUSTOMRUN=T\n") + c.keyword + "=T\n"), "");
        EXPECT_TRUE(only_enabled(c.id));
        EXPECT_EQ(custom_selection, 1);
    }
}

// ---- How lines are read --------------------------------------------------------

struct LineCase {
    // Shown through SCOPED_TRACE when the row fails, since content alone may be hard to read
    // there.
    const char* what;
    // A std::string rather than a literal because one row builds its text at run time, with 100
    // zeros; this is also why the table is const and not constexpr.
    std::string content;
    const char* output;
    // Checks the settings after the read. Rows where only the printed text matters return true.
    bool (*holds)();
};

// The expected outputs are exact, down to the newlines: the message for a line without '=' ends in
// one, the message for an unknown keyword doesn't, so two of those run together. Only the line end
// is stripped, so "DOLU =T" looks up "DOLU " and fails. Numbers tolerate surrounding blanks, but a
// flag is judged by its first character, so "DONUMSORT= T" is false. Text that isn't a number
// reads as 0, which is taken where 0 is in range.
const LineCase line_cases[] = {
    {"final line without newline keeps its last character", "DOLU=T", "",
     [] { return test_enabled[test_lu] == 1; }},
    {"final number keeps its last digit", "NUMARRAYSIZE=12345", "",
     [] { return numeric_sort_params.element_count == 12345; }},
    {"carriage return is part of the line end", "DOLU=T\r\nNUMARRAYSIZE=77\r\n", "",
     [] { return test_enabled[test_lu] == 1 && numeric_sort_params.element_count == 77; }},
    {"keywords in any case", "dolu=t\nNumArraySize=5\n", "",
     [] { return test_enabled[test_lu] == 1 && numeric_sort_params.element_count == 5; }},
    {"blank line", "\n", "**COMMAND FILE ERROR at LINE:\n \n", [] { return true; }},
    {"blank line from another system", "\r\n", "**COMMAND FILE ERROR at LINE:\n \n",
     [] { return true; }},
    {"line without '='", "DOLU\n", "**COMMAND FILE ERROR at LINE:\n DOLU\n",
     [] { return test_enabled[test_lu] == 0; }},
    {"empty keyword", "=T\n", "**COMMAND FILE ERROR -- UNKNOWN PARAM: ", [] { return true; }},
    {"blank before '='", "DOLU =T\n", "**COMMAND FILE ERROR -- UNKNOWN PARAM: DOLU ",
     [] { return test_enabled[test_lu] == 0; }},
    {"two unknown keywords share a line", "foo=1\nBar=2\nDOLU=T\n",
     "**COMMAND FILE ERROR -- UNKNOWN PARAM: FOO**COMMAND FILE ERROR -- UNKNOWN PARAM: BAR",
     [] { return test_enabled[test_lu] == 1; }},
    {"blanks around a number", "NUMARRAYSIZE=  100  \n", "",
     [] { return numeric_sort_params.element_count == 100; }},
    {"signed number", "NUMARRAYSIZE=+15\n", "",
     [] { return numeric_sort_params.element_count == 15; }},
    {"blank before a flag makes it false", "DONUMSORT= T\nDOLU=T  \n", "",
     [] { return test_enabled[test_numeric_sort] == 0 && test_enabled[test_lu] == 1; }},
    {"a long line is read whole", "GLOBALMINTICKS=" + std::string(100, '0') + "7\n", "",
     [] { return calib_min_ticks == 7; }},
    {"a line of 38 characters is not cut", "NUMARRAYSIZE=0000000000000000000000042\n", "",
     [] { return numeric_sort_params.element_count == 42; }},
    {"a later line overrides an earlier one", "DOLU=T\nDOLU=F\n", "",
     [] { return test_enabled[test_lu] == 0; }},
    {"CUSTOMRUN then a test", "CUSTOMRUN=T\nDOLU=T\n", "",
     [] { return only_enabled(test_lu) && custom_selection == 1; }},
    {"a test then CUSTOMRUN", "DOLU=T\nCUSTOMRUN=T\n", "", [] { return all_enabled(0); }},
    {"CUSTOMRUN false switches all ten on", "CUSTOMRUN=F\n", "",
     [] { return all_enabled(1) && custom_selection == 0; }},
    {"MINSECONDS then one test's seconds", "MINSECONDS=2\nNUMMINSECONDS=7\n", "",
     [] {
         // MINSECONDS=2 fills every record and the later line replaces only the numeric sort's,
         // leaving 7 there and 2 elsewhere. The next row swaps the lines, and the 2 then
         // overwrites the 7.
         return numeric_sort_params.min_run_seconds == 7 &&
                string_sort_params.min_run_seconds == 2 && default_min_seconds == 2;
     }},
    {"one test's seconds then MINSECONDS", "NUMMINSECONDS=7\nMINSECONDS=2\n", "",
     [] { return numeric_sort_params.min_run_seconds == 2; }},
    {"not a number gives 0", "GLOBALMINTICKS=abc\n", "", [] { return calib_min_ticks == 0; }},
    {"zero loops are allowed", "HUFFLOOPS=0\nNUMBITOPS=0\n", "",
     [] {
         // A zero given in the file still counts as given: size_fixed becomes 1 although the count
         // stays 0.
         return huffman_params.loop_count == 0 && huffman_params.size_fixed == 1 &&
                bitfield_params.op_array_length == 0 && bitfield_params.size_fixed == 1;
     }},
};

TEST_F(CommandFile, LinesAreReadWholeAndActInOrder) {
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.what);
        set_starting_values();
        // Compared before the settings are examined, and without stopping on a mismatch, so a
        // failing row reports both its text and its effect.
        EXPECT_EQ(load_text(c.content), c.output);
        EXPECT_TRUE(c.holds());
    }
}

// ---- Values at the edge of what a test takes -------------------------------------

const TargetCase edge_cases[] = {
    {"NUMARRAYSIZE=1", [] { return int64_t{numeric_sort_params.element_count}; }, 1, nullptr, 0},
    {"NUMARRAYSIZE=1073741823", [] { return int64_t{numeric_sort_params.element_count}; },
     1073741823, nullptr, 0},
    {"NUMNUMARRAYS=65535", [] { return int64_t{numeric_sort_params.array_count}; }, 65535,
     nullptr, 0},
    {"NUMSTRARRAYS=1", [] { return int64_t{string_sort_params.array_count}; }, 1, nullptr, 0},
    {"STRARRAYSIZE=2147483647", [] { return int64_t{string_sort_params.element_count}; },
     2147483647, nullptr, 0},
    {"BITFIELDSIZE=8192", [] { return int64_t{bitfield_params.bitfield_length}; }, 8192,
     nullptr, 0},
    {"NUMBITOPS=536870911", [] { return int64_t{bitfield_params.op_array_length}; }, 536870911,
     nullptr, 0},
    {"EMFARRAYSIZE=357913941", [] { return int64_t{fp_emulation_params.element_count}; },
     357913941, nullptr, 0},
    {"FOURSIZE=536870911", [] { return int64_t{fourier_params.element_count}; }, 536870911,
     nullptr, 0},
    {"ASSIGNARRAYS=105258", [] { return int64_t{assignment_params.array_count}; }, 105258,
     nullptr, 0},
    {"IDEARRAYSIZE=8", [] { return int64_t{idea_params.element_count}; }, 8, nullptr, 0},
    {"IDEARRAYSIZE=2147483640", [] { return int64_t{idea_params.element_count}; }, 2147483640,
     nullptr, 0},
    {"HUFARRAYSIZE=2", [] { return int64_t{huffman_params.element_count}; }, 2, nullptr, 0},
    {"LUNUMARRAYS=52629", [] { return int64_t{lu_params.array_count}; }, 52629, nullptr, 0},
    {"ALIGN=0", [] { return int64_t{svc_alignment}; }, 0, nullptr, 0},
    {"GLOBALMINTICKS=2147483647", [] { return int64_t{calib_min_ticks}; }, 2147483647, nullptr,
     0},
    {"MINSECONDS=0", [] { return int64_t{idea_params.min_run_seconds}; }, 0, nullptr, 0},
};

// Takes values on the limits themselves, where an exclusive comparison would wrongly refuse them;
// refusal_cases holds the values just outside many of these limits. IDEARRAYSIZE=2147483640 is the
// largest multiple of 8 that fits in 32 signed bits, 268435455 times 8. The rows reuse TargetCase
// but leave size_fixed null, so that flag is not checked here.
TEST_F(CommandFile, ValuesAtTheEdgeOfTheAcceptedRangeAreTaken) {
    for (const TargetCase& c : edge_cases) {
        SCOPED_TRACE(c.line);
        set_starting_values();
        EXPECT_EQ(load_text(std::string(c.line) + "\n"), "");
        EXPECT_EQ(c.field(), c.expected);
    }
}

struct RefusalCase {
    // May carry a trailing "\r", as one row does, to show that the refusal message quotes the
    // value without it.
    const char* line;
    // What follows the not_accepted prefix, without the final newline: the keyword in upper case,
    // the value as it was written, and the accepted range.
    const char* message;
};
constexpr const char* not_accepted = "**COMMAND FILE ERROR -- VALUE NOT ACCEPTED: ";
// "abc" reads as 0, so NUMARRAYSIZE refuses it for being below 1. IDEARRAYSIZE=4004 lies inside
// its range but leaves 4 when divided by 8. 99999999999 shows that the range must be checked
// before the value is narrowed: cut to 32 bits it becomes 1215752191, which lies within 0 to
// 2147483647 and would be accepted.
constexpr RefusalCase refusal_cases[] = {
    {"NUMARRAYSIZE=0", "NUMARRAYSIZE=0 (accepted: 1 to 1073741823)"},
    {"NUMARRAYSIZE=1073741824", "NUMARRAYSIZE=1073741824 (accepted: 1 to 1073741823)"},
    {"numarraysize=abc", "NUMARRAYSIZE=abc (accepted: 1 to 1073741823)"},
    {"NUMARRAYSIZE=0\r", "NUMARRAYSIZE=0 (accepted: 1 to 1073741823)"},
    {"NUMNUMARRAYS=0", "NUMNUMARRAYS=0 (accepted: 1 to 65535)"},
    {"NUMNUMARRAYS=65536", "NUMNUMARRAYS=65536 (accepted: 1 to 65535)"},
    {"STRARRAYSIZE=0", "STRARRAYSIZE=0 (accepted: 1 to 2147483647)"},
    {"STRARRAYSIZE=2147483648", "STRARRAYSIZE=2147483648 (accepted: 1 to 2147483647)"},
    {"NUMSTRARRAYS=-1", "NUMSTRARRAYS=-1 (accepted: 1 to 65535)"},
    {"NUMBITOPS=-1", "NUMBITOPS=-1 (accepted: 0 to 536870911)"},
    {"BITFIELDSIZE=8191", "BITFIELDSIZE=8191 (accepted: 8192 to 1073741823)"},
    {"EMFARRAYSIZE=0", "EMFARRAYSIZE=0 (accepted: 1 to 357913941)"},
    {"EMFARRAYSIZE=357913942", "EMFARRAYSIZE=357913942 (accepted: 1 to 357913941)"},
    {"FOURSIZE=0", "FOURSIZE=0 (accepted: 1 to 536870911)"},
    {"ASSIGNARRAYS=0", "ASSIGNARRAYS=0 (accepted: 1 to 105258)"},
    {"ASSIGNARRAYS=105259", "ASSIGNARRAYS=105259 (accepted: 1 to 105258)"},
    {"IDEARRAYSIZE=0", "IDEARRAYSIZE=0 (accepted: 8 to 2147483640, a multiple of 8)"},
    {"IDEARRAYSIZE=4004", "IDEARRAYSIZE=4004 (accepted: 8 to 2147483640, a multiple of 8)"},
    {"HUFARRAYSIZE=1", "HUFARRAYSIZE=1 (accepted: 2 to 2147483647)"},
    {"LUNUMARRAYS=0", "LUNUMARRAYS=0 (accepted: 1 to 52629)"},
    {"LUNUMARRAYS=52630", "LUNUMARRAYS=52630 (accepted: 1 to 52629)"},
    {"ALIGN=-1", "ALIGN=-1 (accepted: 0 to 2147483647)"},
    {"ALIGN=99999999999", "ALIGN=99999999999 (accepted: 0 to 2147483647)"},
    // A negative count, time or tick limit would land in its unsigned field
    // as one past any run's length.
    {"GLOBALMINTICKS=-1", "GLOBALMINTICKS=-1 (accepted: 0 to 2147483647)"},
    {"GLOBALMINTICKS=99999999999", "GLOBALMINTICKS=99999999999 (accepted: 0 to 2147483647)"},
    {"MINSECONDS=-1", "MINSECONDS=-1 (accepted: 0 to 4294)"},
    // A tick sum wraps after 4294 seconds, so a longer run would never end.
    {"MINSECONDS=4295", "MINSECONDS=4295 (accepted: 0 to 4294)"},
    {"NNETMINSECONDS=2147483648", "NNETMINSECONDS=2147483648 (accepted: 0 to 4294)"},
    {"HUFFLOOPS=-1", "HUFFLOOPS=-1 (accepted: 0 to 2147483647)"},
};

TEST_F(CommandFile, ValuesATestCannotTakeAreRefusedWithExitStatusOne) {
    // No reset is needed between rows: each death statement runs in a child process, so the
    // settings it changes are gone when that child exits.
    for (const RefusalCase& c : refusal_cases) {
        SCOPED_TRACE(c.line);
        // The lines after the refused one are never read.
        const std::string content = std::string(c.line) + "\nFOO=1\n";
        // A reader that wrongly accepted the value would go on to FOO=1, print a message that
        // isn't in the expected text, and return, ending in status 7 instead of 1.
        EXPECT_EXIT(load_text_then_exit(content), testing::ExitedWithCode(1),
                    exactly(std::string(not_accepted) + c.message + "\n"));
    }
}

// A malformed line is reported and skipped, whereas a refused value ends the run. The blank line's
// message must therefore survive the exit and come out ahead of the refusal, in the order of the
// lines.
TEST_F(CommandFile, MessagesOfEarlierLinesComeBeforeARefusal) {
    EXPECT_EXIT(load_text_then_exit("\nFOURSIZE=0\n"), testing::ExitedWithCode(1),
                exactly("**COMMAND FILE ERROR at LINE:\n \n" + std::string(not_accepted) +
                        "FOURSIZE=0 (accepted: 1 to 536870911)\n"));
}

// ---- The results file ----------------------------------------------------------

TEST_F(CommandFile, ResultsFileIsOpenedForAppendingUnderItsWholeName) {
    ScratchDir dir;
    // Longer than a short line buffer, with lower case and trailing blanks.
    const std::string leaf = "Results of the run, kept under a long Mixed-Case name.txt  ";
    // The file gets content first, so that appending can be told from truncating: a truncating
    // open would leave only "more\n" at the end of the test.
    dir.write(leaf, "earlier report\n");
    EXPECT_EQ(load_text("OUTFILE=" + dir.file(leaf) + "\n"), "");
    // Keyword case is folded but the value must not be, and blanks at its end belong to the name;
    // trimming or upper-casing would point to another file.
    EXPECT_EQ(results_file_name, dir.file(leaf));
    // Fatal, because the writes below would otherwise go through a null stream.
    ASSERT_NE(results_file, nullptr);
    // The reader marks output to the file as on with -1, not 1; the fixture sets it back to 0.
    EXPECT_EQ(tee_to_file, -1);
    std::fputs("more\n", results_file);
    // The text may still sit in the stream's buffer, and dir.read looks at the file by name, so it
    // has to be flushed first.
    std::fflush(results_file);
    EXPECT_EQ(dir.read(leaf), "earlier report\nmore\n");
}

// With "\r\n" line ends, a "\r" left on the value would become part of the file name. Both the
// stored name and the file created on disk are checked.
TEST_F(CommandFile, ResultsFileNameNeverEndsInACarriageReturn) {
    ScratchDir dir;
    EXPECT_EQ(load_text("OUTFILE=" + dir.file("results.txt") + "\r\n"), "");
    EXPECT_EQ(results_file_name, dir.file("results.txt"));
    EXPECT_TRUE(dir.exists("results.txt"));
}

TEST_F(CommandFile, SecondResultsFileTakesOverAndReaderMessagesStayOutOfIt) {
    ScratchDir dir;
    // One faulty line follows each OUTFILE line, so a message is printed while each of the two
    // files is the current one. Both messages must show up on stdout and neither file may receive
    // any text.
    const std::string output = load_text("OUTFILE=" + dir.file("first.txt") + "\nFOO=1\n" +
                                         "OUTFILE=" + dir.file("second.txt") + "\n\n");
    EXPECT_EQ(output, "**COMMAND FILE ERROR -- UNKNOWN PARAM: FOO"
                      "**COMMAND FILE ERROR at LINE:\n \n");
    EXPECT_EQ(results_file_name, dir.file("second.txt"));
    // A null argument flushes every open output stream. Without it, a message wrongly written to a
    // results file could still be in a buffer, and the files would look empty when they aren't.
    std::fflush(nullptr);
    EXPECT_TRUE(dir.exists("first.txt"));
    EXPECT_EQ(dir.read("first.txt"), "");
    EXPECT_EQ(dir.read("second.txt"), "");
}

// A results file that can't be opened stops the run at that line, with the same exit status as a
// refused value but its own message, which quotes the name in full.
TEST_F(CommandFile, ResultsFileThatCannotBeOpenedEndsWithExitStatusOne) {
    EXPECT_EXIT(load_text_then_exit("OUTFILE=\nDOLU=T\n"), testing::ExitedWithCode(1),
                exactly("**Error opening output file: \n"));
    ScratchDir dir;
    // Opening for append creates a missing file but not a missing folder, so this path can't be
    // opened.
    const std::string name = dir.file("no such folder/results.txt");
    EXPECT_EXIT(load_text_then_exit("OUTFILE=" + name + "\n"), testing::ExitedWithCode(1),
                exactly("**Error opening output file: " + name + "\n"));
}
