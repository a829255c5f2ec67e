// The centre-line trace and the vector stages on a small bitmap and set values
// from the input. Twelve bytes choose the size (up to 96 x 96), the set
// (dpi, lwidth, minpath, minlink, compdist, angdiff, details, nois, layer
// separation) and the raster's position; the rest are the rows, packed bits,
// most significant bit first (missing bytes are white). The trace must
// succeed; every record must fit the file, keep to unit steps, stay near the
// raster, carry no area bit unless it is an outline, and return to its start
// when closed; the vector stages must take the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/tmemfile.h"
#include "raster/rasterclean.h"
#include "raster/traster.h"
#include "vector/entline.h"
#include "vector/vdb.h"
#include "vectorize/centreline.h"
#include "vectorize/tracesettings.h"
#include "vectorize/vectorizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    static const int kDpi[8] = {50, 72, 150, 254, 300, 400, 600, 1200};
    const int w = 1 + data[0] % 96, h = 1 + data[1] % 96;
    CVSettings set;
    set.dpi = kDpi[data[2] & 7];
    set.lwidth = 1 + data[3] % 40;
    set.minpath = int8_t(data[4]);
    set.minlink = data[5];
    set.compdist = int8_t(data[6]);
    set.angdiff = data[7] % 181 - 45;
    set.details = data[8] % 100;
    set.nois = data[9] & 7;
    set.laysep = (data[9] >> 3) & 1;
    set.lines = 20;
    set.maxradie = 100;
    set.SetLayer("thin", 30, 10, 255);
    set.SetLayer("wide", 200, 50, 65280);
    const int xOffset = int8_t(data[10]), yOffset = int8_t(data[11]);

    CTRaster raster(set.dpi, 0, w, h);
    const size_t stride = size_t(w + 7) / 8;
    for (int y = 0; y < h; ++y) {
        BYTE* row = raster.GetPage()->RowPtr(y);
        for (size_t b = 0; b < stride; ++b) {
            const size_t at = 12 + size_t(y) * stride + b;
            row[b] = at < size ? data[at] : 0;
        }
    }
    TRACEROWCONTEXT rows;
    if (!InitTraceRowContext(rows, raster, nullptr)) std::abort();
    CTMemFile traced;
    if (TraceRaster(&traced, &set, 0, 0, w, h, &rows, h, xOffset, yOffset) != 0) std::abort();

    const int u = 254000 / set.dpi;
    const BYTE* f = traced.GetBuffer();
    const size_t n = size_t(traced.GetLength());
    static const int dx[4] = {1, 0, -1, 0}, dy[4] = {0, 1, 0, -1};
    for (size_t pos = 0; pos < n;) {
        if (n - pos < 16) std::abort();
        int32_t head[4];
        std::memcpy(head, f + pos, 16);
        const int type = head[0];
        // A centre-line's second byte is its fine width; an outline's is 0.
        if (type & ~0xFFFF || (type & 0xFF) == 0 || head[3] < 0 || size_t(head[3]) > n - pos - 16) std::abort();
        const bool outline = ((type & 0xFF) >> 3) == 0;
        if (outline && (type & 0xFF00)) std::abort();
        if (!outline && (type & 2)) std::abort();
        if (outline && type != 1 && type != 3) std::abort();
        if (head[1] % u || head[2] % u) std::abort();
        int x = head[2] / u, y = head[1] / u;
        const int x0 = x, y0 = y;
        for (int32_t k = 0; k < head[3]; ++k) {
            const BYTE c = f[pos + 16 + size_t(k)];
            if (c > 3) std::abort();
            x += dx[c];
            y += dy[c];
            if (x < xOffset - 1 || x > xOffset + w + 1 || y < yOffset - 1 || y > yOffset + h + 1) std::abort();
        }
        if ((type & 1) && (x != x0 || y != y0)) std::abort();
        pos += 16 + size_t(head[3]);
    }

    RegisterRasterTracer();
    RegisterVdbVectorizer();
    RegisterCurveKinds();
    CQZVdb vdb;
    if (vdb.Vectorize(&traced, &set, h, w) < -1) std::abort();
    return 0;
}
