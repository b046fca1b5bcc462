# Cross-build for AArch64 Linux with Debian's cross compiler (g++-aarch64-linux-gnu); the
# tests run under qemu-user (qemu-aarch64), which ctest puts in front of each test program.
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Debian's cross libraries live under /usr/aarch64-linux-gnu; nothing of the host is used.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads only the target's .pc files (Debian's multiarch folder): a library it finds
# for the host (libisal-dev, libbrotli-dev) is not one the cross build can link.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

find_program(ZAN_QEMU_AARCH64 qemu-aarch64 REQUIRED)
# The loader comes from the -L prefix, but it resolves libraries through the host's
# /etc/ld.so.cache, which lists the arm64 multiarch libc (libc6:arm64, pulled in by
# zlib1g-dev:arm64) when that is a different build from the cross one. A loader and a libc from
# two builds do not work together: the first pthread_create spins for ever walking the loader's
# thread-stack list. LD_LIBRARY_PATH is searched before the cache and keeps the pair matched.
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZAN_QEMU_AARCH64} -L /usr/aarch64-linux-gnu
    -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib)

# pkg-config answers for the target's libraries only: the host's .pc files (ISA-L, brotli)
# name x86-64 libraries. What the target does not have is left out, as on a machine without it.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
