# Bare-metal ARM926EJ-S (ARMv5TE, ARM state, soft float) with Debian's gcc-arm-none-eabi and
# newlib-nano: the build that produces the deployable plug-in file.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_LINKER arm-none-eabi-ld CACHE FILEPATH "")
set(CMAKE_OBJCOPY arm-none-eabi-objcopy CACHE FILEPATH "")
set(CMAKE_READELF arm-none-eabi-readelf CACHE FILEPATH "")
# There is no start-up code to link a test program against; compile checks build a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(VELL_ARM_FLAGS "-mcpu=arm926ej-s -marm -Os -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${VELL_ARM_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${VELL_ARM_FLAGS} -fno-exceptions -fno-rtti")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
