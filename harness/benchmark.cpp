// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

char line_buffer[line_buffer_size];
void report_text(const char* text) { std::fputs(text, stdout); if (tee_to_file) std::fputs(text, results_file); }
int run_benchmark() { return 0; }
int benchmark_main(int, char**) { set_starting_values(); return run_benchmark(); }
