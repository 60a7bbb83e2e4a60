# The build-time texts of the report: the build host's system description,
# the compiler, the C library and the build date. The header is written at
# build time (not at configure time) so the date is that of the build; it
# comes from SOURCE_DATE_EPOCH when that is set, so builds can be reproduced.

set(TARVIK_BUILD_INFO_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated)

execute_process(COMMAND ${CMAKE_CXX_COMPILER} --version
  OUTPUT_VARIABLE _tarvik_compiler_version OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET)
string(REGEX REPLACE "\n.*" "" _tarvik_compiler_version "${_tarvik_compiler_version}")
if(_tarvik_compiler_version STREQUAL "")
  set(_tarvik_compiler_version "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
endif()

add_custom_target(tarvik_build_info
  COMMAND ${CMAKE_COMMAND}
          -DOUTPUT=${TARVIK_BUILD_INFO_DIR}/build_info_texts.h
          "-DCOMPILER=${_tarvik_compiler_version}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/write_build_info.cmake
  BYPRODUCTS ${TARVIK_BUILD_INFO_DIR}/build_info_texts.h
  COMMENT "Recording build-time texts"
  VERBATIM)
