# Cross build for 32-bit ARM Linux with Debian's arm-linux-gnueabi toolchain.
# The deliverables link statically (they run on any ARM Linux); the unit
# tests link against the toolchain's shared libraries, which the emulator
# finds through -L.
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
