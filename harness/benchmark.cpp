// The program's run: starting values, arguments, banner, the enabled tests
// with their result lines, and the index report. report_text is the one
// writer of report text; an exit handler turns standard output that could
// not be written into status 1.
#include "harness/benchmark.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "harness/harness.h"
#include "services/services.h"

char line_buffer[line_buffer_size];

namespace {

// The reason of the report line that could not be written, 0 while every
// one was. The C library keeps only the stream's error flag.
int report_write_errno = 0;

// The exit handler of the run, registered as it starts: it runs at every end
// of the process, the normal end, the usage text and each error exit, and
// output that could not be written ends there with one line on standard
// error and status 1. The library drops the bytes of a failed write, so a
// line whose write failed leaves nothing for this flush to fail on; only the
// error flag shows it, and its reason is what report_text kept or, for the
// messages printed directly just before their exit, the errno that write
// left.
void check_standard_output() {
    const int last_errno = errno;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && std::ferror(stdout) == 0) {
        return;
    }
    int error_number = flushed ? last_errno : errno;
    if (report_write_errno != 0) {
        error_number = report_write_errno;
    }
    std::fprintf(stderr, "**Error writing standard output: %s\n", std::strerror(error_number));
    // _Exit skips the exit's flush of the other streams: the results file
    // gets it here.
    std::fflush(nullptr);
    std::_Exit(1);
}

}  // namespace

void report_text(const char* text) {
    const bool written = std::fputs(text, stdout) != EOF;
    if (!written) {
        report_write_errno = errno;
    }
    if (tee_to_file != 0) {
        std::fputs(text, results_file);
    }
    // The run ends at the first line that could not be written, once its
    // copy is in the results file: the library has dropped that line, and a
    // file the program opened next could take over a closed descriptor 1 and
    // receive the rest of the report.
    if (!written) {
        svc_error_exit();
    }
}

namespace {

// Each index is its product raised to a fixed power close to one over the
// size of its group. The decimal literals are part of the results; 1/7 or
// 1/3 would shift the last digits.
constexpr double old_integer_exponent = 0.142857;
constexpr double old_fp_exponent = 0.33333;
constexpr double memory_exponent = 0.3333333333;
constexpr double integer_exponent = 0.25;
constexpr double fp_exponent = 0.3333333333;
static_assert(std::bit_cast<uint64_t>(old_integer_exponent) == 0x3FC249235F809918);
static_assert(std::bit_cast<uint64_t>(old_fp_exponent) == 0x3FD555475A31A4BE);
static_assert(std::bit_cast<uint64_t>(memory_exponent) == 0x3FD55555554C2BB5);

struct IndexProducts {
    double old_integer_index = 1.0;
    double old_fp_index = 1.0;
    double integer_index = 1.0;
    double memory_index = 1.0;
    double fp_index = 1.0;
};

// Hands line_buffer, as snprintf left it, to report_text. A line too long
// for the buffer arrives cut short; it keeps its closing newline so that the
// lines after it still start on their own.
void report_line(int formatted_length) {
    if (formatted_length >= static_cast<int>(line_buffer_size)) {
        line_buffer[line_buffer_size - 2] = '\n';
    }
    report_text(line_buffer);
}

void report_index_line(const char* label_format, double product, double exponent) {
    report_line(std::snprintf(line_buffer, line_buffer_size, label_format,
                              std::pow(product, exponent)));
}

void report_banner() {
    report_text("\nQuorvane* Native Mode Benchmark ver. 2 (10/95)\n");
    report_text("Times ten small integer, memory and floating-point workloads on this CPU,\n");
    report_text("repeating each until its mean rate is 95% certain to within 5%.\n");
}

void report_table_head() {
    report_text("\nTEST                : Iterations/sec.  : Old Index   : New Index\n");
    report_text("                    :                  : Pentium 90* : AMD K6/233*\n");
    report_text("--------------------:------------------:-------------:------------\n");
}

void multiply_into_indexes(IndexProducts& products, TestId test_id, double old_ratio,
                           double new_ratio) {
    switch (test_id) {
    case test_fourier:
    case test_neural_net:
    case test_lu:
        products.fp_index *= new_ratio;
        products.old_fp_index *= old_ratio;
        return;
    default:
        break;
    }
    products.old_integer_index *= old_ratio;
    switch (test_id) {
    case test_numeric_sort:
    case test_fp_emulation:
    case test_idea:
    case test_huffman:
        products.integer_index *= new_ratio;
        break;
    case test_string_sort:
    case test_bitfield:
    case test_assignment:
        products.memory_index *= new_ratio;
        break;
    default:
        break;
    }
}

void run_one_test(TestId test_id, TestRunnerFn runner, IndexProducts& products) {
    // The lead goes out before the test runs: whatever the test prints
    // itself while running lands after it, on the same line.
    std::snprintf(line_buffer, line_buffer_size, "%s    :", test_name_table[test_id]);
    report_text(line_buffer);

    double mean = 0.0;
    double std_dev = 0.0;
    uint32_t run_count = 0;
    if (runner(test_id, &mean, &std_dev, &run_count) != 0) {
        report_text("\n** WARNING: The current test result is NOT 95 % statistically certain.\n");
        report_text("** WARNING: The variation among the individual results is too large.\n");
        report_text("                    :");
    }

    const double old_ratio = mean / old_baseline[test_id];
    const double new_ratio = mean / new_baseline[test_id];
    report_line(std::snprintf(line_buffer, line_buffer_size, " %15.5g  :  %9.2f  :  %9.2f\n",
                              mean, old_ratio, new_ratio));
    multiply_into_indexes(products, test_id, old_ratio, new_ratio);

    if (verbose_stats != 0) {
        print_statistics_block(test_id, mean, std_dev, run_count);
    }
}

void report_indexes(const IndexProducts& products) {
    report_text("==========================ORIGINAL QUORVANE RESULTS==========================\n");
    report_index_line("INTEGER INDEX       : %.3f\n", products.old_integer_index,
                      old_integer_exponent);
    report_index_line("FLOATING-POINT INDEX: %.3f\n", products.old_fp_index, old_fp_exponent);
    report_text("Baseline (MSDOS*)   : Pentium* 90, 256 KB L2-cache, Watcom* compiler 10.0\n");
    report_text("==============================LINUX DATA BELOW===============================\n");
    report_line(std::snprintf(line_buffer, line_buffer_size, "C compiler          : %s\n",
                              build_compiler_description));
    report_line(std::snprintf(line_buffer, line_buffer_size, "libc                : %s\n",
                              build_libc_description));
    report_index_line("MEMORY INDEX        : %.3f\n", products.memory_index, memory_exponent);
    report_index_line("INTEGER INDEX       : %.3f\n", products.integer_index, integer_exponent);
    report_index_line("FLOATING-POINT INDEX: %.3f\n", products.fp_index, fp_exponent);
    report_text("Baseline (LINUX)    : AMD K6/233*, 512 KB L2-cache, gcc 2.7.2.3, libc-5.4.38\n");
    report_text("* Trademarks are property of their respective holder.\n");
}

}  // namespace

int run_benchmark_with(const std::array<TestEntry, test_count>& entries, TestRunnerFn runner) {
    report_banner();
    if (verbose_stats != 0) {
        print_statistics_header();
    }
    report_table_head();

    IndexProducts products;
    for (TestId test_id = 0; test_id < test_count; ++test_id) {
        // A test that is not built yet is passed over like a disabled one,
        // so that it can never report a rate.
        if (test_enabled[test_id] == 0 || entries[test_id] == nullptr) {
            continue;
        }
        run_one_test(test_id, runner, products);
    }

    if (custom_selection != 0) {
        return 0;
    }
    report_indexes(products);
    return 0;
}

int run_benchmark() {
    return run_benchmark_with(test_entry_table, run_until_confident);
}

int benchmark_main(int argc, char** argv) {
    std::atexit(check_standard_output);
    set_starting_values();
    for (int i = 1; i < argc; ++i) {
        if (handle_option(argv[i]) == -1) {
            print_usage(argv[0]);
            return 0;
        }
    }
    const int status = run_benchmark();
    // Flushed here, not only at exit, so that a copy of the report that could
    // not be written ends the run with status 1 instead of passing as saved.
    if (tee_to_file != 0 && (std::fflush(results_file) != 0 || std::ferror(results_file) != 0)) {
        std::printf("**Error writing output file: %s\n", results_file_name.c_str());
        svc_error_exit();
    }
    return status;
}
