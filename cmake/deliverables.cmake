# The ARM deliverables: the same sources, compiled once per target with its
# own code-generation flags, linked statically against newlib and the
# project's Linux EABI layer, then stripped. Included by the newlib
# configuration only (cmake/arm-linux-newlib.cmake).
include(CheckCXXCompilerFlag)
# The process entry is written in assembly, as a C library's start file is.
enable_language(ASM)

set(TARVIK_LAYER_DIR ${CMAKE_CURRENT_SOURCE_DIR}/platform/linux-eabi)
set(TARVIK_LAYER_SOURCES
  ${TARVIK_LAYER_DIR}/start.S
  ${TARVIK_LAYER_DIR}/start.cpp
  ${TARVIK_LAYER_DIR}/syscalls.cpp
  ${TARVIK_LAYER_DIR}/memory.cpp
  ${TARVIK_LAYER_DIR}/local_time.cpp
)
# The copy loops must stay loops, not calls of the functions they define.
set_source_files_properties(${TARVIK_LAYER_DIR}/memory.cpp PROPERTIES
  COMPILE_OPTIONS "-fno-builtin;-fno-tree-loop-distribute-patterns")

set(TARVIK_DELIVERABLES "")
set(TARVIK_UNSTRIPPED_DIR ${CMAKE_BINARY_DIR}/unstripped)

# target_linux_eabi(<target> <code-generation flags>...): a static ARM Linux
# program on newlib and the layer.
function(target_linux_eabi target)
  target_compile_options(${target} PRIVATE -marm -mfloat-abi=soft ${ARGN})
  # The same flags at the link pick the libraries and, for ARMv4, let the
  # linker turn the libraries' bx into mov pc. The bare-metal objects carry
  # no stack note, so the link marks the stack not executable itself: without
  # the header a kernel that can refuse execution makes every readable
  # mapping executable.
  target_link_options(${target} PRIVATE -marm -mfloat-abi=soft ${ARGN}
    -specs=${TARVIK_LAYER_DIR}/linux-eabi.specs -Wl,-z,noexecstack)
  target_link_libraries(${target} PRIVATE tarvik_warnings m)
endfunction()

# add_deliverable(<name> <architecture> <code-generation flags>...)
# The linked program stays in unstripped/, where the instruction scan reads
# its mapping symbols; the deliverable beside it is stripped.
function(add_deliverable name arch)
  add_executable(${name} harness/main.cpp ${TARVIK_SOURCES} ${TARVIK_LAYER_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${TARVIK_BUILD_INFO_DIR})
  target_linux_eabi(${name} ${ARGN})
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

# The layer on its own, asked on each architecture what the kernel answers:
# error numbers, seeks and sizes past 2 GiB, signals, clocks.
add_executable(layer_check-v4 unit/platform/layer_check.cpp ${TARVIK_LAYER_SOURCES})
target_linux_eabi(layer_check-v4 -march=armv4)
add_executable(layer_check-v4t unit/platform/layer_check.cpp ${TARVIK_LAYER_SOURCES})
target_linux_eabi(layer_check-v4t -march=armv4t -mthumb-interwork)
target_include_directories(layer_check-v4 PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_include_directories(layer_check-v4t PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

# Each deliverable runs on an emulated core of its own architecture (qemu's
# default core has every newer instruction and would hide a fault) and is
# compared with the native build; the unstripped program is scanned.
# TARVIK_NATIVE_PROGRAM is the native release build's executable.
# qemu has no ARMv3 core; ARMv4's runs every ARMv3 program, and the scan
# keeps the ARMv3 one to its own instructions.
set(TARVIK_QEMU_CPU_v3 sa1110)
set(TARVIK_QEMU_CPU_v4 sa1110)   # StrongARM SA-1110
set(TARVIK_QEMU_CPU_v4t ti925t)  # TI925T
option(TARVIK_DELIVERABLE_CHECKS
  "Run each deliverable on its own emulated core against the native build" ON)
set(TARVIK_NATIVE_PROGRAM "" CACHE FILEPATH "The native build's program, to compare with")
if(TARVIK_DELIVERABLE_CHECKS)
  find_program(TARVIK_QEMU_ARM qemu-arm)
  if(NOT EXISTS "${TARVIK_QEMU_ARM}")
    message(FATAL_ERROR "qemu-arm not found: install qemu-user "
      "(apt-get install qemu-user), or configure with -DTARVIK_DELIVERABLE_CHECKS=OFF "
      "to build the deliverables without their checks")
  endif()
  if(NOT TARVIK_NATIVE_PROGRAM OR NOT EXISTS "${TARVIK_NATIVE_PROGRAM}")
    message(FATAL_ERROR "the deliverables are checked against the native build: pass "
      "-DTARVIK_NATIVE_PROGRAM=<path of the native build's tarvik> (now "
      "'${TARVIK_NATIVE_PROGRAM}'), or configure with -DTARVIK_DELIVERABLE_CHECKS=OFF "
      "to build the deliverables without their checks")
  endif()
endif()
enable_testing()
# The scan itself, on planted objects that the compiler driver assembles,
# and on the stripped deliverables, which it must refuse to read.
set(stripped_deliverables "")
foreach(name IN LISTS TARVIK_DELIVERABLES)
  list(APPEND stripped_deliverables ${TARVIK_ARCH_${name}}=${CMAKE_BINARY_DIR}/${name})
endforeach()
add_test(NAME scan.planted
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-scan-instructions
          ${CMAKE_OBJDUMP} ${CMAKE_CXX_COMPILER} ${CMAKE_STRIP} ${stripped_deliverables})
foreach(name IN LISTS TARVIK_DELIVERABLES)
  set(arch ${TARVIK_ARCH_${name}})
  add_test(NAME scan.${name}
    COMMAND perl ${CMAKE_CURRENT_SOURCE_DIR}/scripts/scan-instructions
            ${CMAKE_OBJDUMP} $<TARGET_FILE:${name}> ${arch})
  if(TARVIK_DELIVERABLE_CHECKS)
    add_test(NAME deliverable.${name}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-deliverable
              ${CMAKE_BINARY_DIR}/${name} ${TARVIK_QEMU_CPU_${arch}}
              ${TARVIK_NATIVE_PROGRAM} ${CMAKE_CURRENT_SOURCE_DIR}/data/NNET.DAT)
    set_tests_properties(deliverable.${name} PROPERTIES TIMEOUT 900)
  endif()
endforeach()
add_test(NAME checks.themselves
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/test-checks ${CMAKE_COMMAND}
          ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/checks-configure)
if(TARVIK_DELIVERABLE_CHECKS)
  foreach(arch v4 v4t)
    add_test(NAME layer.${arch}
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check-layer
              $<TARGET_FILE:layer_check-${arch}> ${TARVIK_QEMU_CPU_${arch}})
  endforeach()
endif()
