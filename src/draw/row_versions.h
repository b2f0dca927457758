// KZ_ROW_VERSIONS before a function that converts or copies a row of
// pixels: its loop is written so that the compiler can vectorise it, and on
// x86-64 a second version for AVX2 is made as well and chosen at run time
// when the processor has it (the same arithmetic, many pixels at a time).
#pragma once

#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define KZ_ROW_VERSIONS __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef KZ_ROW_VERSIONS
#define KZ_ROW_VERSIONS
#endif

// True when the compiler has a vector unit to vectorise such loops with
// (x86-64, 64-bit ARM, WebAssembly with SIMD); the handheld's ARMv5 has none.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__wasm_simd128__)
constexpr bool kVectorUnit = true;
#else
constexpr bool kVectorUnit = false;
#endif
