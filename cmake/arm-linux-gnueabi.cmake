# Cross build for 32-bit ARM Linux with Debian's arm-linux-gnueabi toolchain:
# the program and its unit tests, which link against the toolchain's shared
# libraries (the emulator finds them through -L) and run under qemu's
# default core. Its C library is built for ARMv5TE, so the deliverables come
# from the newlib configuration instead (arm-linux-newlib.cmake).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(TARVIK_QEMU_ARM qemu-arm)
if(TARVIK_QEMU_ARM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TARVIK_QEMU_ARM} -L /usr/arm-linux-gnueabi)
endif()

# GCC notes that an ABI detail of iterator passing changed in GCC 7.1; every
# library here is built by GCC 12, so the note says nothing about this build.
set(CMAKE_CXX_FLAGS_INIT "-Wno-psabi")
