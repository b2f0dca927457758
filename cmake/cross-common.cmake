# Shared by the ARM toolchain files: a Debian cross compiler (named by
# KZ_CROSS_TRIPLET) and a Debian sysroot of the target (KZ_SYSROOT, made by
# scripts/cross.sh), whose pkg-config files name the libraries to link.
if(NOT KZ_SYSROOT AND DEFINED ENV{KZ_SYSROOT})
  set(KZ_SYSROOT "$ENV{KZ_SYSROOT}")
endif()
if(NOT KZ_SYSROOT OR NOT EXISTS "${KZ_SYSROOT}/usr/lib/${KZ_CROSS_TRIPLET}")
  message(FATAL_ERROR "KZ_SYSROOT must name a ${KZ_CROSS_TRIPLET} sysroot (scripts/cross.sh makes one)")
endif()
set(KZ_SYSROOT "${KZ_SYSROOT}" CACHE PATH "The target's sysroot")
# try_compile projects read this file again and need the sysroot too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KZ_SYSROOT)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${KZ_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KZ_CROSS_TRIPLET}-g++)
set(CMAKE_SYSROOT "${KZ_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_SYSROOT_DIR} "${KZ_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${KZ_SYSROOT}/usr/lib/${KZ_CROSS_TRIPLET}/pkgconfig:${KZ_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Programs of the build run under qemu with the sysroot's libraries.
set(CMAKE_CROSSCOMPILING_EMULATOR ${KZ_CROSS_QEMU} -L "${KZ_SYSROOT}")
