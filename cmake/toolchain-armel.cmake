# 32-bit ARM as the handheld console's ARM9: ARMv5TE, no floating-point unit
# (Debian armel, soft float). Used by scripts/cross.sh with -DKZ_SYSROOT=DIR.
set(CMAKE_SYSTEM_PROCESSOR armv5te)
set(KZ_CROSS_TRIPLET arm-linux-gnueabi)
set(KZ_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
