# 64-bit ARM (Debian arm64). Used by scripts/cross.sh with -DKZ_SYSROOT=DIR.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KZ_CROSS_TRIPLET aarch64-linux-gnu)
set(KZ_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
