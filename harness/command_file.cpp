// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

void load_command_file(std::FILE*) {}
int parse_flag(const char*) { return 0; }
void upcase_in_place(char*) {}
void apply_min_seconds() {
    numeric_sort_params.min_run_seconds = default_min_seconds;
    string_sort_params.min_run_seconds = default_min_seconds;
    bitfield_params.min_run_seconds = default_min_seconds;
    fp_emulation_params.min_run_seconds = default_min_seconds;
    fourier_params.min_run_seconds = default_min_seconds;
    assignment_params.min_run_seconds = default_min_seconds;
    idea_params.min_run_seconds = default_min_seconds;
    huffman_params.min_run_seconds = default_min_seconds;
    neural_net_params.min_run_seconds = default_min_seconds;
    lu_params.min_run_seconds = default_min_seconds;
}
