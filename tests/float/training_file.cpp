// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"


