#include "common/tguid.h"

#include <pthread.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Raised in the child of every fork: each thread's generator seeds again when
// it sees a new value.
std::atomic<unsigned> g_forkGeneration{0};

void SeedAfterFork() { g_forkGeneration.fetch_add(1, std::memory_order_relaxed); }

// xoshiro256**: a 256-bit state, 64 bits a step.
struct Xoshiro256 {
    uint64_t s[4] = {0, 0, 0, 0};
    unsigned generation = ~0u;

    static uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

    uint64_t Next() {
        const uint64_t result = Rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = Rotl(s[3], 45);
        return result;
    }

    void Seed() {
        static const bool registered = [] { return pthread_atfork(nullptr, nullptr, SeedAfterFork) == 0; }();
        (void)registered;
        unsigned char* p = reinterpret_cast<unsigned char*>(s);
        size_t n = sizeof s;
        while (n > 0) {
            const ssize_t got = getrandom(p, n, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            p += got;
            n -= size_t(got);
        }
        if (n > 0) {
            // Without the kernel's source: the time, the thread and the address
            // of the state, spread by splitmix64.
            uint64_t x = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                         uint64_t(std::hash<std::thread::id>()(std::this_thread::get_id())) ^
                         uint64_t(reinterpret_cast<uintptr_t>(this));
            for (uint64_t& w : s) {
                x += 0x9E3779B97F4A7C15ull;
                uint64_t z = x;
                z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
                z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
                w ^= z ^ (z >> 31);
            }
        }
        if (!(s[0] | s[1] | s[2] | s[3])) s[0] = 1;  // the one state that never leaves itself
        generation = g_forkGeneration.load(std::memory_order_relaxed);
    }
};

thread_local Xoshiro256 t_generator;

char HexDigit(unsigned v) { return "0123456789ABCDEF"[v & 15]; }

// The value of each hexadecimal digit, -1 for every other byte.
struct HexTable {
    signed char v[256];
    constexpr HexTable() : v() {
        for (int c = 0; c < 256; ++c)
            v[c] = static_cast<signed char>(c >= '0' && c <= '9'   ? c - '0'
                                            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                                   : -1);
    }
};
constexpr HexTable kHex;

int HexValue(char c) { return kHex.v[static_cast<unsigned char>(c)]; }

}  // namespace

CTGuid CTGuid::Generate() {
    Xoshiro256& g = t_generator;
    if (g.generation != g_forkGeneration.load(std::memory_order_relaxed)) g.Seed();
    const uint64_t a = g.Next(), b = g.Next();
    unsigned char v[16];
    for (int i = 0; i < 8; ++i) {
        v[i] = static_cast<unsigned char>(a >> (56 - 8 * i));
        v[8 + i] = static_cast<unsigned char>(b >> (56 - 8 * i));
    }
    v[6] = static_cast<unsigned char>((v[6] & 0x0F) | 0x40);  // version 4
    v[8] = static_cast<unsigned char>((v[8] & 0x3F) | 0x80);  // variant 10xx
    CTGuid id;
    id.Data1 = (uint32_t(v[0]) << 24) | (uint32_t(v[1]) << 16) | (uint32_t(v[2]) << 8) | v[3];
    id.Data2 = static_cast<uint16_t>((v[4] << 8) | v[5]);
    id.Data3 = static_cast<uint16_t>((v[6] << 8) | v[7]);
    for (int i = 0; i < 8; ++i) id.Data4[i] = v[8 + i];
    return id;
}

CString CTGuid::ToString() const {
    char t[39];
    t[0] = '{';
    for (int i = 0; i < 8; ++i) t[1 + i] = HexDigit(unsigned(Data1 >> (28 - 4 * i)));
    t[9] = '-';
    for (int i = 0; i < 4; ++i) t[10 + i] = HexDigit(unsigned(Data2 >> (12 - 4 * i)));
    t[14] = '-';
    for (int i = 0; i < 4; ++i) t[15 + i] = HexDigit(unsigned(Data3 >> (12 - 4 * i)));
    t[19] = '-';
    for (int i = 0; i < 8; ++i) {
        const int at = i < 2 ? 20 + 2 * i : 21 + 2 * i;
        t[at] = HexDigit(Data4[i] >> 4);
        t[at + 1] = HexDigit(Data4[i]);
    }
    t[24] = '-';
    t[37] = '}';
    t[38] = '\0';
    return CString(t, 38);
}

void CTGuid::FromString(CString& text) {
    if (text.IsEmpty() || text[0] != '{') text = "{" + text + "}";
    FromString(static_cast<LPCTSTR>(text));
}

void CTGuid::FromString(LPCTSTR text) {
    if (!text) return;
    // The form ToString writes (either case) is read directly; it reads as
    // the scan below reads it.
    if (text[0] == '{' && strnlen(text, 38) == 38) {
        // The digit pairs of the 16 bytes; the text is at least as long as the
        // written form, so every position read lies within it.
        static const unsigned char kAt[16] = {1, 3, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 29, 31, 33, 35};
        unsigned char v[16];
        int bad = 0;
        for (int k = 0; k < 16 && !bad; ++k) {
            const int hi = HexValue(text[kAt[k]]);
            const int lo = hi < 0 ? -1 : HexValue(text[kAt[k] + 1]);
            bad = (hi | lo) < 0;
            v[k] = static_cast<unsigned char>((hi << 4) | lo);
        }
        if (!bad && text[9] == '-' && text[14] == '-' && text[19] == '-' && text[24] == '-' && text[37] == '}') {
            Data1 = (uint32_t(v[0]) << 24) | (uint32_t(v[1]) << 16) | (uint32_t(v[2]) << 8) | v[3];
            Data2 = static_cast<uint16_t>((v[4] << 8) | v[5]);
            Data3 = static_cast<uint16_t>((v[6] << 8) | v[7]);
            for (int i = 0; i < 8; ++i) Data4[i] = v[8 + i];
            return;
        }
    }
    CString braced;
    if (text[0] != '{') {
        braced = CString("{") + text + "}";
        text = braced;
    }
    unsigned long d1 = Data1;
    unsigned short d2 = Data2, d3 = Data3;
    unsigned short d4[8];
    for (int i = 0; i < 8; ++i) d4[i] = Data4[i];
    int got = sscanf(text, "{%8lX-%4hX-%4hX-%2hX%2hX-%2hX%2hX%2hX%2hX%2hX%2hX}", &d1, &d2, &d3, &d4[0], &d4[1],
                     &d4[2], &d4[3], &d4[4], &d4[5], &d4[6], &d4[7]);
    // The scan fills its fields in order; the ones it did not reach stay.
    if (got >= 1) Data1 = static_cast<uint32_t>(d1);
    if (got >= 2) Data2 = d2;
    if (got >= 3) Data3 = d3;
    for (int i = 0; i < 8; ++i)
        if (got >= 4 + i) Data4[i] = static_cast<uint8_t>(d4[i] & 0xFF);
}
