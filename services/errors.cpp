// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

#include <cstdlib>
void svc_error_report(const char*, int) {}
void svc_error_exit() { std::exit(1); }
