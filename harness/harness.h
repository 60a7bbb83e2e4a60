// The data the harness and the ten tests share: test ids, the test table,
// the per-test parameter records, the global settings, and the harness's
// own functions (report writer, confidence runner, options, command file,
// statistics output).
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

// Position of a test in the fixed test order; indexes every per-test table.
using TestId = int;
constexpr int test_count = 10;

enum : TestId {
    test_numeric_sort = 0,
    test_string_sort = 1,
    test_bitfield = 2,
    test_fp_emulation = 3,
    test_fourier = 4,
    test_assignment = 5,
    test_idea = 6,
    test_huffman = 7,
    test_neural_net = 8,
    test_lu = 9,
};

// ---- Per-test parameter records ------------------------------------------
// Every record starts with size_fixed (0: calibrate on the next run) and
// min_run_seconds; rate is work units per second of processor time.

struct NumericSortParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    double rate;
    uint16_t array_count;
    uint32_t element_count;
};

struct StringSortParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    double rate;
    uint16_t array_count;
    uint32_t element_count;
};

struct BitfieldParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    double rate;
    int32_t op_array_length;
    uint32_t bitfield_length;
};

struct FpEmulationParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    uint32_t element_count;
    uint32_t loop_count;
    double rate;
};

struct FourierParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    uint32_t element_count;
    double rate;
};

struct AssignmentParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    uint32_t array_count;
    double rate;
};

struct IdeaParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    uint32_t element_count;
    uint32_t loop_count;
    double rate;
};

struct HuffmanParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    uint32_t element_count;
    uint32_t loop_count;
    double rate;
};

struct NeuralNetParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    uint32_t loop_count;
    double rate;
};

struct LuParams {
    int32_t size_fixed;
    uint32_t min_run_seconds;
    uint32_t array_count;
    double rate;
};

extern NumericSortParams numeric_sort_params;
extern StringSortParams string_sort_params;
extern BitfieldParams bitfield_params;
extern FpEmulationParams fp_emulation_params;
extern FourierParams fourier_params;
extern AssignmentParams assignment_params;
extern IdeaParams idea_params;
extern HuffmanParams huffman_params;
extern NeuralNetParams neural_net_params;
extern LuParams lu_params;

// ---- Test entries ---------------------------------------------------------
// Each calibrates on its first run, measures, and writes its record's rate.

void numeric_sort_test();
void string_sort_test();
void bitfield_test();
void fp_emulation_test();
void fourier_test();
void assignment_test();
void idea_test();
void huffman_test();
void neural_net_test();
void lu_test();

// ---- Test table -------------------------------------------------------------

using TestEntry = void (*)();

extern const std::array<const char*, test_count> test_name_table;
extern const std::array<TestEntry, test_count> test_entry_table;
extern const std::array<double, test_count> old_baseline;
extern const std::array<double, test_count> new_baseline;
extern std::array<int, test_count> test_enabled;

// The rate of the test's latest run; 0.0 for an id outside 0 to 9.
double test_score(TestId test_id);

// ---- Global settings ----------------------------------------------------------

extern uint32_t calib_min_ticks;
extern uint32_t default_min_seconds;
extern int verbose_stats;
extern int custom_selection;
extern int tee_to_file;
extern std::string results_file_name;  // kept whole, whatever its length
extern std::FILE* results_file;

// Gives every setting, flag and record its starting value, as a run begins.
void set_starting_values();

// ---- Report ------------------------------------------------------------------

constexpr std::size_t line_buffer_size = 128;
extern char line_buffer[line_buffer_size];

// Writes report text to standard output and, when a results file is open,
// appends it there too. Text that standard output does not take ends the
// run with status 1.
void report_text(const char* text);

// Build-time descriptions, fixed when the program is built.
extern const char* const build_system_description;
extern const char* const build_compiler_description;
extern const char* const build_libc_description;
extern const char* const build_date;

// ---- Confidence runner -----------------------------------------------------

extern const std::array<double, 30> t_critical_95;

int calc_confidence(const double* scores, int count, double* half_width,
                    double* mean, double* std_dev);
int run_until_confident(TestId test_id, double* mean, double* std_dev,
                        uint32_t* run_count);

// ---- Command line and command file --------------------------------------------

int handle_option(char* argument);
[[noreturn]] void print_usage(const char* program_name);
void load_command_file(std::FILE* stream);
int parse_flag(const char* value);
void upcase_in_place(char* text);
void apply_min_seconds();

// ---- Statistics output --------------------------------------------------------

void print_statistics_header();
void print_statistics_block(TestId test_id, double mean, double std_dev,
                            uint32_t run_count);
void print_test_params(TestId test_id);

// The whole program after the arguments: banner, header, tests, indexes.
// Returns the exit status.
int run_benchmark();
// main's body: starting values, arguments, then run_benchmark.
int benchmark_main(int argc, char** argv);
