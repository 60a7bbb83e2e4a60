// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

void print_statistics_header() {}
void print_statistics_block(TestId, double, double, uint32_t) {}
void print_test_params(TestId) {}
