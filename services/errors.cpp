// The error report and the error exit of a test's fatal failure.
#include "services/services.h"

#include <cstdlib>

void svc_error_report(const char* context, int code) {
    // No line end after the code: svc_error_exit flushes the report as it is.
    std::printf("ERROR CONDITION\nContext: %s\n", context);
    std::printf("Code: %d", code);
}

void svc_error_exit() { std::exit(1); }
