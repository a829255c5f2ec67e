// Small helpers shared by the imaging kit's tests.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>

#include "platform/imaging/imgkit.h"

inline const RGBQUAD kWhiteBlack[2] = {{255, 255, 255, 0}, {0, 0, 0, 0}};

// A page of the depth with a palette (grey ramp for palette depths, white/black for 1 bit).
inline void MakePage(ImgPage& pg, int w, int h, int bpp) {
    ASSERT_EQ(pg.Create(w, h, bpp), IMG_SUCCESS);
    if (bpp == 1) {
        ASSERT_EQ(pg.SetPalette(kWhiteBlack, 2), IMG_SUCCESS);
    } else if (bpp <= 8) {
        RGBQUAD g[256];
        int n = ImgGreyPalette(bpp, g);
        ASSERT_EQ(pg.SetPalette(g, n), IMG_SUCCESS);
    }
}

// Fills every stored byte with pseudo-random data.
inline void Scramble(ImgPage& pg, unsigned seed) {
    std::mt19937 rng(seed);
    for (int y = 0; y < pg.Height(); ++y) {
        BYTE* r = pg.RowPtr(y);
        for (int i = 0; i < pg.BytesPerLine(); ++i) r[i] = BYTE(rng());
    }
}

// Pixel values compared pixel by pixel (padding ignored).
inline bool SamePixels(const ImgPage& a, const ImgPage& b) {
    if (a.Width() != b.Width() || a.Height() != b.Height() || a.BitsPerPixel() != b.BitsPerPixel()) return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixelColor(x, y) != b.GetPixelColor(x, y)) return false;
    return true;
}

inline bool IsInk(const ImgPage& pg, int x, int y) { return pg.GetPixelColor(x, y) == (IMG_PALETTE_INDEX | 1); }

// Runs body in a child process that is ended after 10 s: its exit code, or 128
// + the signal that ended it (a load that waits or crashes fails only its test).
template <class F>
int InChild(F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(10);
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
