# Cross-building the Linux program for arm64 on an x86-64 Debian machine
# with Debian's cross compiler (g++-aarch64-linux-gnu), whose C and C++
# libraries, static ones included, live under /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CROSS_PREFIX aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_PREFIX}-g++)

# Libraries and packages come from the cross tree only, never from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The arm64 programs and their tests run on this machine under QEMU's user
# mode emulation (Debian: qemu-user-static), when it is installed.  The
# dynamically linked ones find the arm64 loader and libraries in the cross
# tree.
find_program(QEMU_AARCH64_PROGRAM qemu-aarch64-static)
if(QEMU_AARCH64_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64_PROGRAM} -L /usr/${CROSS_PREFIX})
endif()
