// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

void fp_emulation_test() {}
