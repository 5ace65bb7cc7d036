# Toolchain for the freestanding SH-4 guest programs: Debian's cross gcc,
# no C library, no start files.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR sh4)
set(CMAKE_C_COMPILER sh4-linux-gnu-gcc)
set(CMAKE_ASM_COMPILER sh4-linux-gnu-gcc)
set(CMAKE_OBJCOPY sh4-linux-gnu-objcopy CACHE FILEPATH "")
set(CMAKE_NM sh4-linux-gnu-nm CACHE FILEPATH "")
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
