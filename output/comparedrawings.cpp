#include "output/comparedrawings.h"

#include <algorithm>
#include <memory>

#include "document/dochost.h"
#include "output/comparelegend.h"
#include "raster/craster.h"
#include "raster/rasterpaint.h"
#include "vector/entwmf.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

namespace {

bool Fits(CTRaster* r, int w, int h) {
    return r && r->IsLoaded() && r->GetBitsPerPixel() == 1 && r->GetSize() == CSize(w, h);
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
    CTRaster unchanged, differ;
    if (!unchanged.Copy(original) || !differ.Copy(original)) return nullptr;
    differ.Combine(0, 0, w, h, revision, 0, 0, ImgCombineOp::Xor);          // where the two differ
    original->Combine(0, 0, w, h, &differ, 0, 0, ImgCombineOp::And);       // only in the original
    revision->Combine(0, 0, w, h, &differ, 0, 0, ImgCombineOp::And);       // only in the revision
    unchanged.Combine(0, 0, w, h, original, 0, 0, ImgCombineOp::Xor);      // in both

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
