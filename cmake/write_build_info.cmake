# Run at build time with -DOUTPUT=<header> -DCOMPILER=<text>.
# Writes the header only when its content changes, so an unchanged build
# (same SOURCE_DATE_EPOCH) does not recompile.

execute_process(COMMAND uname -a
  OUTPUT_VARIABLE system OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(system STREQUAL "")
  set(system "unknown system")
endif()

# The form of the date command's default output, in UTC so that the same
# epoch always gives the same text.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND date -u -d "@$ENV{SOURCE_DATE_EPOCH}" "+%a %b %e %H:%M:%S %Z %Y"
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
else()
  execute_process(COMMAND date -u "+%a %b %e %H:%M:%S %Z %Y"
    OUTPUT_VARIABLE date OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
if(date STREQUAL "")
  set(date "unknown date")
endif()

# Escape for a C string literal.
foreach(var system COMPILER date)
  string(REPLACE "\\" "\\\\" ${var} "${${var}}")
  string(REPLACE "\"" "\\\"" ${var} "${${var}}")
endforeach()

set(content "// Generated at build time; do not edit.
#define TARVIK_BUILD_SYSTEM \"${system}\"
#define TARVIK_BUILD_COMPILER \"${COMPILER}\"
#define TARVIK_BUILD_DATE \"${date}\"
")

set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
  file(WRITE "${OUTPUT}" "${content}")
endif()
