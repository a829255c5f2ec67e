// Bit counts of 1-bit pixel data. The x86-64 baseline has no population-count
// instruction, so std::popcount becomes a library call there: a single byte's
// count comes from a table instead, and a run of bytes goes through a function
// chosen once, on first use, by the processor's features (the popcnt
// instruction where the processor has it, a word-wide bit sum otherwise).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wintypes.h"

struct ImgBitCountTable {
    BYTE count[256];
    constexpr ImgBitCountTable() : count{} {
        for (int i = 1; i < 256; ++i) count[i] = BYTE((i & 1) + count[i >> 1]);
    }
};
inline constexpr ImgBitCountTable kImgBitCounts;

// Set bits of one byte.
inline unsigned ImgBitCount(BYTE b) { return kImgBitCounts.count[b]; }

namespace imgbits_impl {

inline uint64_t Word(const BYTE* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline uint64_t CountBytesPortable(const BYTE* p, size_t n) {
    uint64_t total = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t v = Word(p + i);
        v = v - ((v >> 1) & 0x5555555555555555u);
        v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
        v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
        total += (v * 0x0101010101010101u) >> 56;
    }
    for (; i < n; ++i) total += ImgBitCount(p[i]);
    return total;
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("popcnt"))) inline uint64_t CountBytesPopcnt(const BYTE* p, size_t n) {
    uint64_t total = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) total += uint64_t(__builtin_popcountll(Word(p + i)));
    for (; i < n; ++i) total += ImgBitCount(p[i]);
    return total;
}

inline auto ChooseCountBytes() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("popcnt") ? &CountBytesPopcnt : &CountBytesPortable;
}
#else
inline auto ChooseCountBytes() { return &CountBytesPortable; }
#endif

}  // namespace imgbits_impl

// Set bits of the n bytes at p.
inline uint64_t ImgBitCountBytes(const BYTE* p, size_t n) {
    static const auto count = imgbits_impl::ChooseCountBytes();
    return count(p, n);
}
