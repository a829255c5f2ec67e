// Metafile holder: any bytes handed over as a page are either refused or
// written to the holder's own temporary file, loaded back as the current page
// with its header checks, and drawn rotated through a graphics context; the
// holder removes its file when it goes.
#include <cstddef>
#include <cstdint>

#include "platform/gdi/dc.h"
#include "vector/tgraph.h"
#include "raster/traster.h"
#include "vector/wmf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CWmf wmf;
    if (!wmf.AddPageData(data, size)) return 0;
    wmf.AddPageData(data, size);
    wmf.SetPageCount(wmf.GetPageFileCount());
    if (!wmf.SetPage(1)) return 0;
    const CSize dev = wmf.GetDeviceSize(FALSE);
    const int dpi = wmf.GetDpi();
    if (dpi <= 0 || wmf.GetUnitsPerPixel() <= 0) __builtin_trap();
    wmf.SetRotation(size % 4 * 1.5707963267948966);

    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateBitmap(64, 48, 1, 32, nullptr);
    CBitmap* old = dc.SelectObject(&bmp);
    CTRaster raster(dev.cx > 0 && dev.cx < 100000 ? dev.cx : 1, dev.cy > 0 && dev.cy < 100000 ? dev.cy : 1, dpi);
    CTGraph g(&raster);
    g.SetDC(&dc);
    g.FitWorldRect(0, 0, 64, 48, 0, 0, 1000000, 750000, 1.0);
    wmf.Draw(&g, 0, 0, 1000000, 750000);
    wmf.DrawGdiPlus(&dc, 0, 0, 64, 48);
    dc.SelectObject(old);
    return 0;
}
