/* memchr for the WebAssembly module, in place of the C library's.
 *
 * The conversions look for each backslash, line feed and equals sign with
 * memchr, mostly over a few bytes.  WASI's C library looks at 4 bytes a
 * step, and a short search pays for lining them up; this one compares 16
 * bytes at once with WebAssembly's SIMD instructions, so that most searches
 * take one step.  It may read up to 15 bytes past `size`: in WebAssembly
 * every byte of the memory can be read, and only the end of the memory
 * itself must not be passed. */
#include <stddef.h>
#include <stdint.h>
#include <wasm_simd128.h>

enum { BLOCK = 16, WASM_PAGE_SIZE = 65536 };

void* memchr(const void* source, int byte, size_t size)
{
    const unsigned char* at = source;
    const v128_t wanted = wasm_i8x16_splat((int8_t)byte);
    const uintptr_t memory_end = __builtin_wasm_memory_size(0) * (uintptr_t)WASM_PAGE_SIZE;
    while (size > 0 && (uintptr_t)at + BLOCK <= memory_end) {
        uint32_t found = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(at), wanted));
        if (size < BLOCK) {
            found &= (1u << size) - 1;
        }
        if (found != 0) {
            return (void*)(at + __builtin_ctz(found));
        }
        if (size <= BLOCK) {
            return NULL;
        }
        at += BLOCK;
        size -= BLOCK;
    }
    for (; size > 0; ++at, --size) {
        if (*at == (unsigned char)byte) {
            return (void*)at;
        }
    }
    return NULL;
}
