/*
 * Fills a zeroed LOGPALETTE from the first page of the image and calls CreatePalette in every
 * case. A resource that cannot be read therefore also gives black entries, and IsLoaded tells it
 * from an image without a colour table.
 */
#include "common/dialogs/ddbpalette.h"

#include <algorithm>
#include <vector>

#include "platform/imaging/imgkit.h"

CDDBPalette::CDDBPalette(UINT nIDResource, HINSTANCE) {
    // LOGPALETTE already contains one entry, so 255 more make 256.
    std::vector<BYTE> block(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY), 0);
    auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
    lp->palVersion = 0x300;
    lp->palNumEntries = 256;
    CString path;
    if (AfxGetResources().GetImagePath(nIDResource, &path)) {
        ImgPageList pages;
        if (ImgLoadFile(path.GetString(), pages) == IMG_SUCCESS && pages.Count() > 0) {
            m_bLoaded = TRUE;
            const ImgPage& page = *pages.Get(0);
            // The limit keeps the copy inside the block; a table of 16 colours leaves entries 16
            // to 255 zero.
            const int n = page.Palette() ? std::min(page.PaletteCount(), 256) : 0;
            for (int i = 0; i < n; ++i) {
                const RGBQUAD& q = page.Palette()[i];
                lp->palPalEntry[i] = PALETTEENTRY{q.rgbRed, q.rgbGreen, q.rgbBlue, 0};
            }
        }
    }
    CreatePalette(lp);
}
