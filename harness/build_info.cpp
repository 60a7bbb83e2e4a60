// The build-time texts of the report. This is the only file that sees the
// generated header and the only place that asks which C library this is.
#include "harness/harness.h"

#include "build_info_texts.h"

#define TARVIK_STRINGIFY2(x) #x
#define TARVIK_STRINGIFY(x) TARVIK_STRINGIFY2(x)

#if defined(__GLIBC__)
#define TARVIK_LIBC "GNU C Library " TARVIK_STRINGIFY(__GLIBC__) "." TARVIK_STRINGIFY(__GLIBC_MINOR__)
#elif defined(_NEWLIB_VERSION)
#define TARVIK_LIBC "newlib " _NEWLIB_VERSION
#else
#define TARVIK_LIBC "unknown version"
#endif

const char* const build_system_description = TARVIK_BUILD_SYSTEM;
const char* const build_compiler_description = TARVIK_BUILD_COMPILER;
const char* const build_libc_description = TARVIK_LIBC;
const char* const build_date = TARVIK_BUILD_DATE;
