// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

const std::array<double, 30> t_critical_95 = {};
int calc_confidence(const double*, int, double*, double*, double*) { return -1; }
int run_until_confident(TestId, double*, double*, uint32_t*) { return -1; }
