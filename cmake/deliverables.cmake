# The ARM deliverables: the same sources, compiled once per target with its
# own code-generation flags, linked statically against newlib and the
# project's Linux EABI layer, then stripped. Included by the newlib
# configuration only (cmake/arm-linux-newlib.cmake).
include(CheckCXXCompilerFlag)

set(TARVIK_LAYER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform/linux-eabi)
set(TARVIK_LAYER_SOURCES
  ${TARVIK_LAYER_DIR}/start.cpp
  ${TARVIK_LAYER_DIR}/syscalls.cpp
  ${TARVIK_LAYER_DIR}/memory.cpp
)
# The copy loops must stay loops, not calls of the functions they define.
set_source_files_properties(${TARVIK_LAYER_DIR}/memory.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns")

set(TARVIK_DELIVERABLES "")
set(TARVIK_UNSTRIPPED_DIR ${CMAKE_BINARY_DIR}/unstripped)

# add_deliverable(<name> <architecture> <code-generation flags>...)
# The linked program stays in unstripped/, where the instruction scan reads
# its mapping symbols; the deliverable beside it is stripped.
function(add_deliverable name arch)
  add_executable(${name} harness/main.cpp ${TARVIK_SOURCES} ${TARVIK_LAYER_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${TARVIK_BUILD_INFO_DIR})
  target_compile_options(${name} PRIVATE -marm -mfloat-abi=soft ${ARGN})
  # The same flags at the link pick the libraries and, for ARMv4, let the
  # linker turn the libraries' bx into mov pc.
  target_link_options(${name} PRIVATE -marm -mfloat-abi=soft ${ARGN}
    -specs=${TARVIK_LAYER_DIR}/linux-eabi.specs)
  target_link_libraries(${name} PRIVATE tarvik_warnings m)
  add_dependencies(${name} tarvik_build_info)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TARVIK_UNSTRIPPED_DIR})
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_STRIP} -o ${CMAKE_BINARY_DIR}/${name} $<TARGET_FILE:${name}>
    VERBATIM)
  set(TARVIK_DELIVERABLES ${TARVIK_DELIVERABLES} ${name} PARENT_SCOPE)
  set(TARVIK_ARCH_${name} ${arch} PARENT_SCOPE)
endfunction()

# Architecture level 3 has no halfword loads and stores and no long
# multiplies; only a compiler that still accepts -march=armv3 can build it.
check_cxx_compiler_flag(-march=armv3 TARVIK_HAVE_ARMV3)
if(TARVIK_HAVE_ARMV3)
  add_deliverable(tarvik-armv3 v3 -march=armv3)
else()
  message(STATUS "tarvik-armv3 not built: ${CMAKE_CXX_COMPILER} does not accept -march=armv3")
endif()

add_deliverable(tarvik-armv4t-a v4t -march=armv4t -mthumb-interwork)
add_deliverable(tarvik-armv4-a v4 -march=armv4 -mtune=strongarm)
add_deliverable(tarvik-armv4-b v4 -march=armv4 -mtune=fa526)
add_deliverable(tarvik-armv4t-b v4t -march=armv4t -mtune=fa526 -mthumb-interwork)

add_custom_target(deliverables ALL DEPENDS ${TARVIK_DELIVERABLES})

# Each deliverable runs on an emulated core of its own architecture (qemu's
# default core has every newer instruction and would hide a fault) and is
# compared with the native build; the unstripped program is scanned.
# TARVIK_NATIVE_PROGRAM is the native release build's executable.
set(TARVIK_QEMU_CPU_v4 sa1110)   # StrongARM SA-1110
set(TARVIK_QEMU_CPU_v4t ti925t)  # TI925T
find_program(TARVIK_QEMU_ARM qemu-arm)
set(TARVIK_NATIVE_PROGRAM "" CACHE FILEPATH "The native build's program, to compare with")
enable_testing()
foreach(name IN LISTS TARVIK_DELIVERABLES)
  set(arch ${TARVIK_ARCH_${name}})
  add_test(NAME scan.${name}
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/scan-instructions
            ${CMAKE_OBJDUMP} $<TARGET_FILE:${name}> ${arch})
  if(TARVIK_QEMU_ARM AND TARVIK_NATIVE_PROGRAM AND DEFINED TARVIK_QEMU_CPU_${arch})
    add_test(NAME deliverable.${name}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-deliverable
              ${CMAKE_BINARY_DIR}/${name} ${TARVIK_QEMU_CPU_${arch}}
              ${TARVIK_NATIVE_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/data/NNET.DAT)
    set_tests_properties(deliverable.${name} PROPERTIES TIMEOUT 900)
  endif()
endforeach()
