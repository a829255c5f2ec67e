// The raster wrapper's edits done by the main program: the copy goes to the
// main program as a TIFF in the plug-in's private exchange folder, the
// request names the file, and the file the main program wrote comes back
// into the copy. Also the save of the raster to a file, its own included.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "acadplugin/acraster.h"
#include "acadplugin/arxapp.h"
#include "acadplugin/pendingrename.h"
#include "acadplugin/reactors.h"
#include "acadplugin/request/requestclient.h"
#include "cadexchange/pentable.h"
#include "platform/acadhost/aced.h"
#include "platform/acadhost/atil.h"

namespace {

// A folder of its own for a temporary file of an exchange, made (private to
// this user) inside the plug-in's private folder; the file takes it along
// when it goes. Empty when none can be made, and the exchange then fails.
CString ExchangeFolder() {
    if (!g_pArxApp || g_pArxApp->m_strTempFolder.IsEmpty()) return CString();
    std::string templ = std::string(g_pArxApp->m_strTempFolder.GetString()) + "/XXXXXX";
    if (!::mkdtemp(templ.data())) return CString();
    return CString(templ.c_str());
}

// A region as the request carries it (the RGNDATA bytes); none for null.
std::vector<BYTE> RegionBytes(const CRgn* region) {
    std::vector<BYTE> bytes;
    if (!region || !region->m_hObject) return bytes;
    const int size = region->GetRegionData(nullptr, 0);
    if (size <= 0) return bytes;
    bytes.resize(size_t(size));
    if (region->GetRegionData(reinterpret_cast<RGNDATA*>(bytes.data()), size) <= 0) bytes.clear();
    return bytes;
}

// A new, empty file beside path, made exclusively (no other file is ever
// replaced by it): "<name>.MV" and six characters; empty when none can be made.
CString NewFileBeside(const CString& path) {
    std::string name = path.GetString();
    name += ".MVXXXXXX";
    std::vector<char> templ(name.begin(), name.end());
    templ.push_back('\0');
    const int fd = ::mkostemp(templ.data(), O_CLOEXEC);
    if (fd < 0) return CString();
    // It takes the original's place later, with the original's permissions.
    struct stat st{};
    if (::stat(path.GetString(), &st) == 0) ::fchmod(fd, st.st_mode & 07777);
    ::close(fd);
    return CString(templ.data());
}

}  // namespace

bool CAcraster::Reload(const CString& path) {
    // A definition of its own reads the file; the drawing's stays as it is
    // until ReplaceImage.
    auto def = std::make_unique<AcDbRasterImageDef>();
    if (def->setSourceFileName(path.GetString()) != Acad::eOk || def->load() != Acad::eOk) return false;
    Atil::Image* image = def->openImage();
    if (!image) return false;
    if (m_pImage && m_bOwnsImage) {
        *m_pImage = *image;
    } else {
        m_pImage = new Atil::Image(*image);
        m_bOwnsImage = true;
    }
    def->closeImage();
    m_bModified = FALSE;
    return true;
}

BOOL CAcraster::SendEdit(CRasterRequest& request, bool reload) {
    if (!m_pImage) return FALSE;
    CTempFile tiff(ExchangeFolder(), "", "MV");
    if (tiff.IsEmpty()) return FALSE;
    // A failed export leaves no file; the main program's request then fails.
    ExportTiff(tiff);
    request.m_strRaster = tiff;
    if (request.m_nCode == CRasterRequest::SaveRegion) request.m_strTarget = tiff;
    if (!SendRasterRequest(request)) return FALSE;
    if (request.m_nCode == CRasterRequest::Rasterize && request.m_nStatus == -1) return TRUE;
    if (reload && !Reload(tiff)) return FALSE;
    return TRUE;
}

CString CAcraster::GetSaveFilter(int* filterIndex, int* formatCode) {
    CRasterRequest request(CRasterRequest::GetSaveFilter);
    request.m_strRaster = GetFilePath();
    request.m_nFilterIndex = filterIndex ? *filterIndex : CRasterRequest::kNotGiven;
    request.m_nFormatCode = formatCode ? *formatCode : CRasterRequest::kNotGiven;
    if (!SendRasterRequest(request)) return CString();
    if (filterIndex && !formatCode) *filterIndex = request.m_nFilterIndex;
    if (formatCode) *formatCode = request.m_nFormatCode;
    return request.m_strFilter;
}

BOOL CAcraster::SaveToFile(const CString& path, int formatCode, CRgn* region) {
    if (!m_pImage || path.IsEmpty()) return FALSE;
    CTempFile tiff(ExchangeFolder(), "", "MV");
    if (tiff.IsEmpty()) return FALSE;
    ExportTiff(tiff);
    // Over the raster's own file the main program writes a new file beside
    // it; the original, the definition and the copy stay as they are until
    // that file is whole.
    const bool own = m_pDef && path == GetFilePath();
    CString target = path;
    if (own) {
        target = NewFileBeside(path);
        if (target.IsEmpty()) return FALSE;
    }
    CRasterRequest request(CRasterRequest::SaveRegion);
    request.m_strRaster = tiff;
    request.m_strTarget = target;
    request.m_nFormat = formatCode;
    request.m_region = RegionBytes(region);
    const BOOL saved = SendRasterRequest(request);
    if (!own) return saved;
    if (!saved) {
        std::remove(target.GetString());
        return FALSE;
    }

    // The definition lets go of the original (its edits are in the new
    // file), the new file takes the original's name in one step, and the
    // definition shows it. While another drawing still holds the original
    // the new file waits under its own name (CPendingRename) and the
    // definition shows the original meanwhile.
    LockDocument();
    m_pDef->setImageModified(false);
    m_pDef->unload(true);
    auto pending = std::make_unique<CPendingRename>(target, path, m_defId);
    const bool renamed = pending->Apply() != FALSE;
    m_pDef->load();
    if (renamed) {
        if (m_nOpen != -1) {
            Atil::Image* copy = m_pDef->imageCopy(true);
            if (copy) {
                if (m_bOwnsImage) delete m_pImage;
                m_pImage = copy;
                m_bOwnsImage = true;
            }
        }
    } else if (g_pArxApp) {
        delete g_pArxApp->m_pPendingRename;
        g_pArxApp->m_pPendingRename = pending.release();
    }
    m_bModified = FALSE;
    UnlockDocument();
    return TRUE;
}

BOOL CAcraster::Crop(CRgn* region) {
    if (!region || !region->m_hObject) return FALSE;
    CRect box;
    region->GetRgnBox(&box);
    CRasterRequest request(CRasterRequest::SaveRegion);
    request.m_nFormat = 0;
    request.m_region = RegionBytes(region);
    if (!SendEdit(request, true)) return FALSE;
    // The cut keeps its place in the drawing: the origin moves to the box's
    // lower-left corner, the vectors as they are (the definition still has
    // the old image; ReplaceImage follows).
    AcGePoint3d origin;
    AcGeVector3d u, v;
    if (m_pEntity && m_pEntity->getOrientation(origin, u, v)) {
        m_pEntity->setOrientation(PixelToWorld(box.left, box.bottom), u, v);
        ReadEntity();
    }
    SelectAll();
    m_bModified = FALSE;
    return TRUE;
}

BOOL CAcraster::CopyRegion() {
    CRasterRequest request(CRasterRequest::CopyRegion);
    request.m_region = RegionBytes(m_pRegion);
    return SendEdit(request, false);
}

BOOL CAcraster::PasteRaster(int x, int y, BOOL transparent) {
    CRasterRequest request(CRasterRequest::PasteRaster);
    request.m_nX = x;
    request.m_nY = y;
    request.m_bTransparent = transparent != FALSE;
    return SendEdit(request, true);
}

BOOL CAcraster::Invert() {
    CRasterRequest request(CRasterRequest::Invert);
    return SendEdit(request, true);
}

BOOL CAcraster::Rotate(BOOL useRegion, BOOL transparent, double angle, int x, int y) {
    CRasterRequest request(CRasterRequest::Rotate);
    request.m_dAngle = angle;
    request.m_nX = x;
    request.m_nY = y;
    request.m_bTransparent = transparent != FALSE;
    if (useRegion) request.m_region = RegionBytes(m_pRegion);
    if (!SendEdit(request, true)) return FALSE;
    SelectAll();
    return TRUE;
}

BOOL CAcraster::DespeckleOrFill(int mode, int size, BOOL useRegion) {
    CRasterRequest request(CRasterRequest::DespeckleFill);
    request.m_nMode = mode;
    request.m_nSize = size;
    request.m_nUseRegion = useRegion ? 1 : 0;
    if (useRegion) request.m_region = RegionBytes(m_pRegion);
    return SendEdit(request, true);
}

BOOL CAcraster::Rasterize(const RasterizeDialog& dialog) {
    if (!Open(TRUE)) return FALSE;
    struct Closer {
        CAcraster* raster;
        ~Closer() { raster->Close(); }
    } closer{this};

    // The entities to draw: only a selection goes on; Escape, an empty
    // answer or an error end it.
    Suspend(TRUE);
    ads_name ss{0, 0};
    const int rc = acedSSGet(nullptr, nullptr, nullptr, nullptr, ss);
    Suspend(FALSE);
    if (rc != RTNORM) return FALSE;
    AcDbObjectIdArray ids;
    acedGetCurrentSelectionSet(ids);
    acedSSFree(ss);
    std::erase(ids, m_id);
    if (ids.empty()) return FALSE;

    std::unique_ptr<CPenTable> pens;
    if (!dialog || !dialog(HasSelection(), pens) || !pens) return FALSE;

    // The entities as a drawing of their own, saved without the deferred
    // raster saves that a completed save would otherwise offer.
    CWaitCursor wait;
    CTempFile drawing(ExchangeFolder(), "", "MV");
    if (drawing.IsEmpty()) return FALSE;
    Suspend(TRUE);
    CCheckDef* reactor = g_pArxApp ? g_pArxApp->m_pCheckDef : nullptr;
    if (reactor) ++reactor->m_nNoFlush;
    bool saved = false;
    AcDbDatabase* db = acdbHostApplicationServices()->workingDatabase();
    AcDbDatabase* out = nullptr;
    if (db && db->wblock(out, ids, AcGePoint3d(0, 0, 0)) == Acad::eOk && out)
        saved = out->saveAs(drawing.GetString(), 23, nullptr) == Acad::eOk;
    delete out;
    Suspend(FALSE);
    if (reactor) --reactor->m_nNoFlush;
    if (!saved) return FALSE;

    CTempFile penFile(ExchangeFolder(), "", "MV");
    if (penFile.IsEmpty() || !pens->SaveFile(penFile)) return FALSE;

    CRasterRequest request(CRasterRequest::Rasterize);
    request.m_strDrawing = drawing;
    request.m_strPenTable = penFile;
    request.m_strFontFolder = GetModuleFolderFile(nullptr, "Fonts");
    const CSize size = GetImageSize();
    AcGePoint3d a = PixelToWorld(0, size.cy), b = PixelToWorld(size.cx, 0);
    request.m_rcExtents = C3DRect{{a.x, a.y, 0}, {b.x, b.y, 0}};
    request.m_nStatus = 0;
    // The region always: the main program draws inside its box, the whole
    // image when nothing is selected.
    request.m_region = RegionBytes(m_pRegion);
    if (!SendEdit(request, true)) return FALSE;
    if (request.m_nStatus == -1) {
        AfxMessageBox("No raster under the entities", MB_OK);
        return FALSE;
    }
    return TRUE;
}
