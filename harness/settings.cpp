// The global settings and their starting values.
#include "harness/harness.h"
#include "services/services.h"

uint32_t calib_min_ticks;
uint32_t default_min_seconds;
int verbose_stats;
int custom_selection;
int tee_to_file;
std::string results_file_name;
std::FILE* results_file;

void set_starting_values() {
    // The records start from the zero of static storage; clearing them here
    // too lets a caller (the unit tests) begin a run afresh.
    numeric_sort_params = {};
    string_sort_params = {};
    bitfield_params = {};
    fp_emulation_params = {};
    fourier_params = {};
    assignment_params = {};
    idea_params = {};
    huffman_params = {};
    neural_net_params = {};
    lu_params = {};

    calib_min_ticks = 60;
    tee_to_file = 0;
    default_min_seconds = 5;
    custom_selection = 0;
    svc_block_count = 0;
    svc_alignment = 8;
    verbose_stats = 0;

    test_enabled.fill(1);
    test_enabled[test_lu] = 0;
    test_enabled[test_fourier] = 0;
    test_enabled[test_neural_net] = 0;

    apply_min_seconds();

    huffman_params.element_count = 5000;
    fp_emulation_params.element_count = 3000;
    string_sort_params.element_count = 8111;
    idea_params.element_count = 4000;
    numeric_sort_params.element_count = 8111;
    bitfield_params.bitfield_length = 32768;
}
