# The ARM deliverables: Debian's arm-none-eabi compiler with newlib, whose
# default libraries are ARM-mode, soft-float ARMv4T code, and the project's
# own Linux EABI system-call layer (platform/linux-eabi) in place of the
# bare-metal start-up and stubs. This configuration builds the deliverables
# and their checks only; the unit tests need a full Linux C library and run
# in the arm-linux-gnueabi build.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
# A bare-metal compiler cannot link a test program without the layer.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The layer's headers come before newlib's (its machine/time.h sets the
# clock's ticks per second). Set here rather than as -isystem in the flags,
# which a caller's -DCMAKE_CXX_FLAGS would drop.
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${CMAKE_CURRENT_LIST_DIR}/../platform/linux-eabi/include)

set(TARVIK_LINUX_EABI ON)
