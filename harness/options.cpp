// Placeholder until this part lands.
#include "harness/harness.h"
#include "services/services.h"

#include <cstdlib>
int handle_option(char*) { return -1; }
void print_usage(const char*) { std::exit(0); }
