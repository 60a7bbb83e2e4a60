// The statistics output of "-v" and "ALLSTATS": a header describing the run
// and the build once, and after each result line a block with the spread of
// the test's rates, its number of runs and its final workload sizes.
#include "harness/statistics.h"

#include "harness/harness.h"

#include <cstring>

#include "services/services.h"

// Turns the build descriptions, the run's figures and the per-test parameter records into report
// lines. Each line is formatted into a fixed-size buffer and passed to report_text before the next
// one overwrites it. The header and the block share the global line_buffer, so whatever a caller
// kept there is lost, while print_test_params formats in a buffer of its own. The block reads the
// parameter records as they stand when it is called, so it has to follow the test's run and come
// before anything resets them.
void report_labelled_line(const char* label, const char* text) {
    // Room left for the text: the label, the newline and the terminator
    // take the rest of line_buffer.
    const std::size_t label_length = std::strlen(label);
    // The comparison comes before the subtraction because size_t is unsigned: a label of 126
    // characters or more would otherwise wrap to a huge room. For "**libc: ", 8 characters long,
    // the room is 128 - 8 - 2 = 118.
    const std::size_t room =
        label_length + 2 < line_buffer_size ? line_buffer_size - label_length - 2 : 0;
    // The precision passed for %.*s must be an int, hence the cast; room is at most 126, so it
    // loses nothing.
    std::snprintf(line_buffer, line_buffer_size, "%s%.*s\n", label, static_cast<int>(room),
                  text);
    report_text(line_buffer);
}

void print_statistics_header() {
    report_text("\n");
    report_text("============================== ALL STATISTICS ===============================\n");
    // The format has no newline of its own, so the line break has to come from the date text.
    std::snprintf(line_buffer, line_buffer_size, "**Date and time of benchmark run: %s",
                  svc_run_date_text());
    report_text(line_buffer);
    // sizeof yields size_t, which can be wider than the unsigned int that %u reads, so each value
    // is cast to match.
    std::snprintf(line_buffer, line_buffer_size,
                  "**Sizeof: char:%u short:%u int:%u long:%u u8:%u u16:%u u32:%u int32:%u\n",
                  static_cast<unsigned>(sizeof(char)), static_cast<unsigned>(sizeof(short)),
                  static_cast<unsigned>(sizeof(int)), static_cast<unsigned>(sizeof(long)),
                  static_cast<unsigned>(sizeof(uint8_t)), static_cast<unsigned>(sizeof(uint16_t)),
                  static_cast<unsigned>(sizeof(uint32_t)), static_cast<unsigned>(sizeof(int32_t)));
    report_text(line_buffer);
    report_labelled_line("**System used for compilation:", "");
    // The length of the build texts is not known here, so they go through the helper that cuts
    // them to fit and keeps the newline.
    report_labelled_line("**", build_system_description);
    report_labelled_line("**C compiler: ", build_compiler_description);
    report_labelled_line("**libc: ", build_libc_description);
    report_labelled_line("**Date of compilation: ", build_date);
    report_text("=============================================================================\n");
}

void print_statistics_block(TestId test_id, double mean, double std_dev, uint32_t run_count) {
    std::snprintf(line_buffer, line_buffer_size, "  Absolute standard deviation: %g\n", std_dev);
    report_text(line_buffer);
    // The relative spread means nothing for a mean at or near zero.
    if (mean > 1e-100) {
        // A deviation of 2 on a mean of 50 prints 2 * 100 / 50 = 4 %.
        std::snprintf(line_buffer, line_buffer_size, "  Relative standard deviation: %g %%\n",
                      (std_dev * 100.0) / mean);
        report_text(line_buffer);
    }
    // The cast makes the argument match %lu whichever type uint32_t is on the platform.
    std::snprintf(line_buffer, line_buffer_size, "  Number of runs: %lu\n",
                  static_cast<unsigned long>(run_count));
    report_text(line_buffer);
    print_test_params(test_id);
    // Guards the table index, since a negative id would become a huge size_t. For an unknown id
    // print_test_params prints nothing and the closing line carries no name.
    const bool known = test_id >= 0 && test_id < test_count;
    std::snprintf(line_buffer, line_buffer_size, "Done with %s\n\n",
                  known ? test_name_table[static_cast<std::size_t>(test_id)] : "");
    report_text(line_buffer);
}

namespace {

// The workload lines print 32-bit fields through %ld and %lu. Going through
// the 32-bit type first makes a 64-bit long print what a 32-bit one does.
long as_signed(uint32_t value) { return static_cast<long>(static_cast<int32_t>(value)); }
// Keeps the full unsigned range: 4294967295 prints as itself here, where as_signed gives -1.
unsigned long as_unsigned(uint32_t value) { return static_cast<unsigned long>(value); }

}  // namespace

void print_test_params(TestId test_id) {
    char line[80];
    // Captures the buffer by reference, so each call sends whatever was formatted last; it must
    // follow every snprintf before the next one.
    auto report = [&line] { report_text(line); };
    switch (test_id) {
    case test_numeric_sort:
        std::snprintf(line, sizeof line, "  Number of arrays: %d\n",
                      static_cast<int>(numeric_sort_params.array_count));
        report();
        std::snprintf(line, sizeof line, "  Array size: %ld\n",
                      as_signed(numeric_sort_params.element_count));
        report();
        break;
    case test_string_sort:
        std::snprintf(line, sizeof line, "  Number of arrays: %d\n",
                      static_cast<int>(string_sort_params.array_count));
        report();
        std::snprintf(line, sizeof line, "  Array size: %ld\n",
                      as_signed(string_sort_params.element_count));
        report();
        break;
    case test_bitfield:
        // This field is already a signed 32-bit value, so it widens to long directly, without
        // as_signed.
        std::snprintf(line, sizeof line, "  Operations array size: %ld\n",
                      static_cast<long>(bitfield_params.op_array_length));
        report();
        std::snprintf(line, sizeof line, "  Bitfield array size: %ld\n",
                      as_signed(bitfield_params.bitfield_length));
        report();
        break;
    case test_fp_emulation:
        std::snprintf(line, sizeof line, "  Number of loops: %lu\n",
                      as_unsigned(fp_emulation_params.loop_count));
        report();
        std::snprintf(line, sizeof line, "  Array size: %lu\n",
                      as_unsigned(fp_emulation_params.element_count));
        report();
        break;
    case test_fourier:
        std::snprintf(line, sizeof line, "  Number of coefficients: %lu\n",
                      as_unsigned(fourier_params.element_count));
        report();
        break;
    case test_assignment:
        std::snprintf(line, sizeof line, "  Number of arrays: %lu\n",
                      as_unsigned(assignment_params.array_count));
        report();
        break;
    case test_idea:
        std::snprintf(line, sizeof line, "  Array size: %lu\n",
                      as_unsigned(idea_params.element_count));
        report();
        // One leading blank here, two everywhere else.
        std::snprintf(line, sizeof line, " Number of loops: %lu\n",
                      as_unsigned(idea_params.loop_count));
        report();
        break;
    // The array size starts at 5000 in set_starting_values, while the loop count starts at zero.
    case test_huffman:
        std::snprintf(line, sizeof line, "  Array size: %lu\n",
                      as_unsigned(huffman_params.element_count));
        report();
        std::snprintf(line, sizeof line, "  Number of loops: %lu\n",
                      as_unsigned(huffman_params.loop_count));
        report();
        break;
    case test_neural_net:
        std::snprintf(line, sizeof line, "  Number of loops: %lu\n",
                      as_unsigned(neural_net_params.loop_count));
        report();
        break;
    case test_lu:
        // The record has no element count, so the number of arrays is the only workload size to
        // print.
        std::snprintf(line, sizeof line, "  Number of arrays: %lu\n",
                      as_unsigned(lu_params.array_count));
        report();
        break;
    default:
        break;
    }
}
