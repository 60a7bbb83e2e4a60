# The five ARM deliverables: the same sources, compiled once per target with
# its own code-generation flags. Built only by the ARM cross build.
if(NOT (CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR STREQUAL "arm"))
  return()
endif()

include(CheckCXXCompilerFlag)

set(TARVIK_DELIVERABLES "")

# add_deliverable(<name> <compile flags>...)
function(add_deliverable name)
  add_executable(${name} harness/main.cpp ${TARVIK_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${TARVIK_BUILD_INFO_DIR})
  target_compile_options(${name} PRIVATE ${ARGN})
  target_link_options(${name} PRIVATE -static ${ARGN})
  target_link_libraries(${name} PRIVATE tarvik_warnings m)
  add_dependencies(${name} tarvik_build_info)
  set(TARVIK_DELIVERABLES ${TARVIK_DELIVERABLES} ${name} PARENT_SCOPE)
endfunction()

# Architecture level 3 has no halfword loads and stores and no long
# multiplies; only a compiler that still accepts -march=armv3 can build it.
check_cxx_compiler_flag(-march=armv3 TARVIK_HAVE_ARMV3)
if(TARVIK_HAVE_ARMV3)
  add_deliverable(tarvik-armv3 -march=armv3)
else()
  message(STATUS "tarvik-armv3 not built: ${CMAKE_CXX_COMPILER} does not accept -march=armv3")
endif()

add_deliverable(tarvik-armv4t-a -march=armv4t -mthumb-interwork)
add_deliverable(tarvik-armv4-a -march=armv4 -mtune=strongarm)
add_deliverable(tarvik-armv4-b -march=armv4 -mtune=fa526)
add_deliverable(tarvik-armv4t-b -march=armv4t -mtune=fa526 -mthumb-interwork)

add_custom_target(deliverables ALL DEPENDS ${TARVIK_DELIVERABLES})

# Each deliverable runs a short benchmark under the emulator and its report
# is checked line by line.
if(CMAKE_CROSSCOMPILING_EMULATOR AND TARVIK_UNIT_TESTS)
  foreach(name IN LISTS TARVIK_DELIVERABLES)
    add_test(NAME deliverable.${name}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-short-run
              $<TARGET_FILE:${name}> ${CMAKE_CURRENT_SOURCE_DIR}/data/NNET.DAT 4
              ${CMAKE_CROSSCOMPILING_EMULATOR})
    set_tests_properties(deliverable.${name} PROPERTIES TIMEOUT 900)
  endforeach()
endif()
