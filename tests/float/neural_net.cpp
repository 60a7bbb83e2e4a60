// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

void neural_net_test() {}
