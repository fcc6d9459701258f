# Building the conversion core as a WebAssembly module, with Debian's clang
# for the wasm32-wasi target and the C and C++ libraries of the Debian
# packages wasi-libc, libc++-14-dev-wasm32, libc++abi-14-dev-wasm32 and
# libclang-rt-14-dev-wasm32, which live under /usr.  CMake knows no WASI
# system, so the build is for a generic one and the processor names it.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)

set(CMAKE_C_COMPILER clang)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# Bulk memory makes each memcpy one instruction, and SIMD compares 16 bytes
# at once; every current browser has both (Chrome and Edge 91, Firefox 89,
# Safari 16.4).  The C++ library for this target is built without
# exceptions.
set(CMAKE_C_FLAGS_INIT "-mbulk-memory -msimd128")
set(CMAKE_CXX_FLAGS_INIT "-mbulk-memory -msimd128 -fno-exceptions")

set(CMAKE_FIND_ROOT_PATH /usr/lib/wasm32-wasi /usr/include/wasm32-wasi)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
