#include "output/comparedrawings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "document/dochost.h"
#include "output/comparelegend.h"
#include "platform/imaging/imgkit.h"
#include "raster/craster.h"
#include "raster/rasterpaint.h"
#include "vector/entwmf.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

bool Fits(CTRaster* r, int w, int h) {
    return r && r->IsLoaded() && r->GetBitsPerPixel() == 1 && r->GetSize() == CSize(w, h);
}

// The pixels of two 1-bit pages of w x h in one pass: unchanged gets the ink
// of both, original keeps only its own ink and revision only its own; bits
// past the width stay as they were. The two may be the same page.
void SplitInk(ImgPage& unchanged, ImgPage& original, ImgPage& revision, int w, int h) {
    const size_t full = size_t(w) / 8;
    const BYTE m = BYTE(0xFF00 >> (w % 8));  // the used bits of a last, partial byte
    for (int y = 0; y < h; ++y) {
        BYTE* u = unchanged.RowPtr(y);
        BYTE* a = original.RowPtr(y);
        BYTE* b = revision.RowPtr(y);
        size_t i = 0;
        for (; i + 8 <= full; i += 8) {  // eight bytes at a time, both read before any is written
            uint64_t x, z;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&z, b + i, 8);
            const uint64_t both = x & z, own = x & ~z, theirs = z & ~x;
            std::memcpy(u + i, &both, 8);
            std::memcpy(a + i, &own, 8);
            std::memcpy(b + i, &theirs, 8);
        }
        for (; i < full; ++i) {
            const BYTE x = a[i], z = b[i];
            u[i] = BYTE(x & z);
            a[i] = BYTE(x & ~z);
            b[i] = BYTE(z & ~x);
        }
        if (m) {
            const BYTE x = a[full], z = b[full];
            u[full] = BYTE((u[full] & ~m) | (x & z & m));
            a[full] = BYTE(x & ~(z & m));
            b[full] = BYTE(z & ~(x & m));
        }
    }
}

}  // namespace

CQZVdb* NewComparisonDatabase(int w, int h, int dpi) {
    auto* vdb = new CQZVdb;
    dpi = std::max(dpi, 1);
    vdb->m_rcExtent.SetRect(0, 0, static_cast<int>(static_cast<long long>(w) * 254000 / dpi),
                            static_cast<int>(static_cast<long long>(h) * 254000 / dpi));
    vdb->m_aPages.Add(new CQZVPage(1.0, 0, 0.0, 0.0, 0.0, 0.0));
    return vdb;
}

CEntityWmf* AddComparePicture(CQZVdb* vdb, HENHMETAFILE emf, COLORREF color, DWORD flags, int x, int y) {
    vdb->MakeActive();
    auto* picture = new CEntityWmf(x, y, emf, 0);
    picture->SetColor(color);
    picture->m_nFlags |= flags;
    picture->SetPage(0);
    vdb->AddEntity(picture, nullptr);
    return picture;
}

double CompareLegendScale(int w, int h) { return 3.0 * std::max(w, h) / 11811.023622047245; }

CDocPackage* CompareDrawings(CTRaster* original, CTRaster* revision, int w, int h, int dpi, CDC* measure) {
    if (w <= 0 || h <= 0 || dpi <= 0 || !Fits(original, w, h) || !Fits(revision, w, h)) return nullptr;
    // The ink in both, only in the original (deleted) and only in the
    // revision (added): the original XOR the revision is where they differ,
    // each AND that is its own part, the original XOR its own part the rest.
    CTRaster unchanged;
    if (!unchanged.Copy(original)) return nullptr;
    SplitInk(*unchanged.GetPage(), *original->GetPage(), *revision->GetPage(), w, h);
    unchanged.NoteChange();
    original->NoteChange();
    revision->NoteChange();

    auto package = std::make_unique<CDocPackage>();
    package->pVdb = NewComparisonDatabase(w, h, dpi);
    CQZVdb* vdb = package->pVdb;
    {
        CUndoSuspender quiet;
        AddComparePicture(vdb, RasterToMetafile(&unchanged, w, h, dpi), kCompareUnchanged, kComparePictureFlags);
        AddComparePicture(vdb, RasterToMetafile(original, w, h, dpi), kCompareDeleted, kComparePictureFlags);
        AddComparePicture(vdb, RasterToMetafile(revision, w, h, dpi), kCompareAdded, kComparePictureFlags);
        // The legend stays when it cannot be drawn: its picture then shows
        // the placeholder.
        HENHMETAFILE legend = MakeCompareLegend(CompareLegendSettings(), measure);
        vdb->MakeActive();
        auto* picture = new CEntityWmf(kCompareLegendAt, kCompareLegendAt, legend, 0);
        const double f = CompareLegendScale(w, h);
        picture->Scale(0, 0, f, f);
        picture->SetPage(0);
        vdb->AddEntity(picture, nullptr);
    }
    package->pRaster = new CRaster(w, h, dpi);
    package->nKind = 1;
    package->strBaseName = kCompareResultTitle;
    return package.release();
}
