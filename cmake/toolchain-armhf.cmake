# 32-bit ARM with a floating-point unit (ARMv7, Debian armhf, hard float), as
# the 32-bit firmwares of today's ARM handhelds. Used by scripts/cross.sh with
# -DKZ_SYSROOT=DIR.
set(CMAKE_SYSTEM_PROCESSOR armv7-a)
set(KZ_CROSS_TRIPLET arm-linux-gnueabihf)
set(KZ_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
