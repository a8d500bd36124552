# The whole test suite built for ARMv5TE Linux (ARM state, soft float) with Debian's
# g++-arm-linux-gnueabi, run on an emulated ARM926 by qemu-user: the target's instruction set,
# 32-bit pointers, the descriptor and API-table layout of the scanner, and an unsigned plain char.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(VELL_SYSROOT /usr/arm-linux-gnueabi)
set(CMAKE_C_COMPILER arm-linux-gnueabi-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabi-g++)

set(VELL_ARM_FLAGS "-march=armv5te -marm -mfloat-abi=soft")
set(CMAKE_C_FLAGS_INIT "${VELL_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VELL_ARM_FLAGS}")

# ctest, and gtest_discover_tests at build time, run every test program through the emulator.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-cpu;arm926;-L;${VELL_SYSROOT})

# Libraries and packages come from the cross sysroot only: the build machine's GoogleTest is for
# the build machine, so the tests build GoogleTest from source instead (tests/CMakeLists.txt).
set(CMAKE_FIND_ROOT_PATH ${VELL_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
