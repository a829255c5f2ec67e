#include "app/requesthandler.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "cadexchange/ddentity.h"
#include "cadexchange/pentable.h"
#include "cadexchange/saveformats.h"
#include "cadexchange/tdwg.h"
#include "platform/gdi/crgn.h"
#include "raster/craster.h"
#include "raster/rasterclean.h"
#include "raster/rasterformats.h"
#include "raster/traster.h"
#include "vectorize/trace.h"
#include "vectorize/tracesettings.h"

namespace {

// The vectorisation parameter set the despeckle of a request uses.
constexpr const char* kRequestSettingsName = "<Morvalen>";

// An absolute path without NUL characters.
bool IsCleanAbsolutePath(const CString& path) {
    const std::string& s = path.str();
    return !s.empty() && s[0] == '/' && std::strlen(s.c_str()) == s.size();
}

// An existing regular file (links followed): no folder, device or FIFO.
bool IsExistingFile(const CString& path) {
    struct stat st {};
    return IsCleanAbsolutePath(path) && ::stat(path.GetString(), &st) == 0 && S_ISREG(st.st_mode);
}

// A path a save may replace: its folder exists, and the name is free or an
// existing regular file. Nothing creates folders.
bool IsWritableTarget(const CString& path) {
    if (!IsCleanAbsolutePath(path)) return false;
    const std::string& s = path.str();
    const size_t slash = s.find_last_of('/');
    const std::string name = s.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return false;
    const std::string folder = slash == 0 ? std::string("/") : s.substr(0, slash);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (::stat(s.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    return true;
}

// A format code SaveFile takes: 0 (the loaded file's own), -1 (the natural
// format) or a savable row of the format table.
bool IsSaveFormat(int code, const CTRaster* loaded) {
    if (code == 0) return loaded && loaded->GetSourceFormat() > 0;
    if (code == -1) return true;
    const RASTERFORMAT* f = FindRasterFormat(code);
    return f && f->bSavable;
}

// The raster of the request, loaded without progress; null when it cannot be.
std::unique_ptr<CTRaster> LoadRaster(const CString& path) {
    if (!IsExistingFile(path)) return nullptr;
    auto raster = std::make_unique<CTRaster>(path, nullptr, 0, 0, FALSE);
    if (!raster->IsLoaded()) return nullptr;
    return raster;
}

// The request's region as a region object; null without one. ok is cleared
// when the bytes do not make a region.
std::unique_ptr<CRgn> MakeRegion(const CRasterRequest& r, bool& ok) {
    ok = true;
    if (r.m_region.empty()) return nullptr;
    auto rgn = std::make_unique<CRgn>();
    if (!rgn->CreateFromData(nullptr, static_cast<int>(r.m_region.size()),
                             reinterpret_cast<const RGNDATA*>(r.m_region.data()))) {
        ok = false;
        return nullptr;
    }
    return rgn;
}

// Saves the raster over its own file in its own format.
BOOL SaveOwn(CTRaster& raster, const CString& path) {
    if (!IsWritableTarget(path)) return FALSE;
    return raster.SaveFile(path, 0, nullptr, FALSE, CString());
}

bool IsFinite(const C3DPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Drawings are written as DXF: a drawing path needs no extension or ".dxf".
bool IsDrawingTarget(const CString& path) {
    if (!IsWritableTarget(path)) return false;
    const std::string& s = path.str();
    const std::string name = s.substr(s.find_last_of('/') + 1);
    const size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return true;
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".dxf";
}

// The newest DXF row of the drawing host's save table.
const CSaveFormat* NewestDxfFormat() {
    const CSaveFormat* newest = nullptr;
    for (const CSaveFormat& f : GetSaveFormats())
        if (f.nFileType == 1 && (!newest || f.nVersion > newest->nVersion)) newest = &f;
    return newest;
}

// A new drawing holding one image of the raster file at the insertion point,
// saved to the drawing path; the far corner of the image into the record.
BOOL SaveDrawingWithImage(CRasterRequest& r) {
    const CSaveFormat* dxf = NewestDxfFormat();
    if (!dxf) return FALSE;
    try {
        CTDwg dwg(CString(), CString(), nullptr, CString(), FALSE);
        if (!dwg.IsOpen()) return FALSE;
        CDDRaster image(&dwg, r.m_strRaster, r.m_ptInsert.x, r.m_ptInsert.y, r.m_ptInsert.z, r.m_dUnitsPerMm,
                        OdDbObjectId{}, COLORREF(-1));
        const C3DPoint size = image.GetOrientation();
        if (!(size.x > 0 && size.y > 0)) return FALSE;
        if (!dwg.SaveAs(r.m_strDrawing, dxf->nFileType, dxf->nVersion, dxf->nDwfCode)) return FALSE;
        r.m_ptFar = C3DPoint(r.m_ptInsert.x + size.x, r.m_ptInsert.y + size.y, r.m_ptInsert.z);
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}

// The inputs the two drawing requests share.
bool IsDrawingRequest(const CRasterRequest& r) {
    return std::isfinite(r.m_dUnitsPerMm) && r.m_dUnitsPerMm > 0 && IsFinite(r.m_ptInsert) &&
           IsDrawingTarget(r.m_strDrawing);
}

// The bytes of a file, to put back when a later step fails.
struct FileBackup {
    explicit FileBackup(const CString& path) : path(path.str()) {
        std::ifstream in(this->path, std::ios::binary);
        existed = static_cast<bool>(in);
        if (existed) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Restore() const {
        if (!existed) {
            std::remove(path.c_str());
            return;
        }
        const std::string tmp = path + ".restore";
        {
            std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            if (!out) return;
        }
        std::rename(tmp.c_str(), path.c_str());
    }
    std::string path;
    bool existed = false;
    std::string bytes;
};

IRequestDisplay& NoRequestDisplay() {
    static IRequestDisplay none;
    return none;
}

} // namespace

CProgramRequestHandler::CProgramRequestHandler(IRequestDisplay* pDisplay)
    : m_display(pDisplay ? *pDisplay : NoRequestDisplay()) {}

BOOL CProgramRequestHandler::OnNewRaster(CRasterRequest& r) {
    if (r.m_nDpi < 1 || r.m_nDpi > 10000 || r.m_nWidth < 1 || r.m_nWidth > 65535 || r.m_nHeight < 1 ||
        r.m_nHeight > 65535)
        return FALSE;
    if (!IsDrawingRequest(r) || !IsWritableTarget(r.m_strRaster) || !IsSaveFormat(r.m_nFormat, nullptr)) return FALSE;
    const FileBackup old(r.m_strRaster);
    CTRaster blank(r.m_nDpi, 0, r.m_nWidth, r.m_nHeight, 0, 0);
    if (!blank.IsLoaded() || !blank.SaveFile(r.m_strRaster, r.m_nFormat, nullptr, FALSE, CString())) return FALSE;
    if (SaveDrawingWithImage(r)) return TRUE;
    old.Restore();
    return FALSE;
}

BOOL CProgramRequestHandler::OnInsertRaster(CRasterRequest& r) {
    if (!IsDrawingRequest(r) || !IsExistingFile(r.m_strRaster)) return FALSE;
    return SaveDrawingWithImage(r);
}

BOOL CProgramRequestHandler::OnGetSaveFilter(CRasterRequest& r) {
    const int kNone = CRasterRequest::kNotGiven;
    // The format code can only be looked up with the list position.
    if (r.m_nFormatCode != kNone && r.m_nFilterIndex == kNone) {
        r.m_nFormatCode = -1;
        return FALSE;
    }
    std::unique_ptr<CTRaster> raster = LoadRaster(r.m_strRaster);
    if (!raster) return FALSE;
    if (r.m_nFormatCode != kNone) {
        int index = r.m_nFilterIndex;
        int code = -1;
        r.m_strFilter = raster->GetSaveFilter(-1, &index, &code);
        r.m_nFormatCode = code;
        // A position past the list names no entry.
        return code != -1;
    }
    if (r.m_nFilterIndex != kNone) {
        int index = r.m_nFilterIndex;
        r.m_strFilter = raster->GetSaveFilter(-1, &index);
        // -1 (the raster's own format is not savable) is an answer too.
        r.m_nFilterIndex = index;
        return TRUE;
    }
    r.m_strFilter = raster->GetSaveFilter(-1, nullptr);
    return TRUE;
}

BOOL CProgramRequestHandler::OnSaveRegion(CRasterRequest& r) {
    bool regionOk = true;
    std::unique_ptr<CRgn> region = MakeRegion(r, regionOk);
    r.m_region.clear();
    if (!regionOk || !IsWritableTarget(r.m_strTarget)) return FALSE;
    std::unique_ptr<CTRaster> raster = LoadRaster(r.m_strRaster);
    if (!raster || !IsSaveFormat(r.m_nFormat, raster.get())) return FALSE;
    return raster->SaveFile(r.m_strTarget, r.m_nFormat, region.get(), FALSE, CString());
}

BOOL CProgramRequestHandler::OnCopyRegion(CRasterRequest& r) {
    bool regionOk = true;
    std::unique_ptr<CRgn> region = MakeRegion(r, regionOk);
    r.m_region.clear();
    if (!regionOk) return FALSE;
    std::unique_ptr<CTRaster> raster = LoadRaster(r.m_strRaster);
    // Copied here first, so that a region without pixels of the raster fails
    // before the display is touched; the process that keeps the picture
    // copies it again onto its own clipboard.
    if (!raster || raster->CopyToClipboard(region.get(), FALSE) != 0) return FALSE;
    return m_display.KeepOnClipboard([&] { return raster->CopyToClipboard(region.get(), FALSE) == 0; });
}

BOOL CProgramRequestHandler::OnPasteRaster(CRasterRequest& r) {
    std::unique_ptr<CTRaster> raster = LoadRaster(r.m_strRaster);
    if (!raster || !IsWritableTarget(r.m_strRaster) || !m_display.ReadClipboard()) return FALSE;
    CRaster picture(CRasterSource::Clipboard);
    if (!picture.IsLoaded()) return FALSE;
    if (!raster->Paste(&picture, r.m_nX, r.m_nY, r.m_bTransparent ? TRUE : FALSE)) return FALSE;
    return SaveOwn(*raster, r.m_strRaster);
}

BOOL CProgramRequestHandler::OnInvert(CRasterRequest& r) {
    std::unique_ptr<CTRaster> raster = LoadRaster(r.m_strRaster);
    if (!raster || !IsWritableTarget(r.m_strRaster)) return FALSE;
    raster->Invert();
    return SaveOwn(*raster, r.m_strRaster);
}

BOOL CProgramRequestHandler::OnRotate(CRasterRequest& r) {
    bool regionOk = true;
    std::unique_ptr<CRgn> region = MakeRegion(r, regionOk);
    r.m_region.clear();
    if (!regionOk || !std::isfinite(r.m_dAngle)) return FALSE;
    std::unique_ptr<CTRaster> raster = LoadRaster(r.m_strRaster);
    if (!raster || !IsWritableTarget(r.m_strRaster)) return FALSE;
    raster->Rotate(r.m_dAngle, region.get(), r.m_bTransparent ? TRUE : FALSE, r.m_nX, r.m_nY);
    return SaveOwn(*raster, r.m_strRaster);
}

BOOL CProgramRequestHandler::OnDespeckleFill(CRasterRequest& r) {
    bool regionOk = true;
    std::unique_ptr<CRgn> region = MakeRegion(r, regionOk);
    r.m_region.clear();
    if (!regionOk || r.m_nSize < 0) return FALSE;
    std::unique_ptr<CTRaster> raster = LoadRaster(r.m_strRaster);
    if (!raster || !IsWritableTarget(r.m_strRaster)) return FALSE;
    if (r.m_nMode != 0) {
        // A missing set leaves the defaults; the store is only read.
        CVSettings settings;
        settings.Load(kRequestSettingsName);
        if (!GetRasterTracer()) RegisterRasterTracer();
        RasterDespeckle(*raster, TRUE, r.m_nSize, region.get(), &settings);
    } else {
        RasterFillHoles(*raster, r.m_nSize, region.get());
    }
    return SaveOwn(*raster, r.m_strRaster);
}

namespace {

// The pixel rectangle of a drawing-unit rectangle in a fitted window.
struct CWindowFit {
    CRect device; // the fitted area inside the raster
    double u = 0; // drawing units per pixel
    double x0 = 0, ytop = 0;
};

// Fits the window into (0, 0, width, height) at its own aspect, centred.
CWindowFit FitWindow(const C3DRect& window, int width, int height) {
    CWindowFit fit;
    fit.device = CRect(0, 0, width, height);
    const double ww = window.p2.x - window.p1.x, wh = window.p2.y - window.p1.y;
    const double w = width, h = height;
    if (ww / wh > w / h) {
        const int d = int((h - (wh / ww) * w) * 0.5 + 0.5);
        fit.device.InflateRect(0, -d);
    } else {
        const int d = int((w - (ww / wh) * h) * 0.5 + 0.5);
        fit.device.InflateRect(-d, 0);
    }
    fit.u = fit.device.Width() > 0 ? ww / fit.device.Width() : 0;
    fit.x0 = window.p1.x;
    fit.ytop = window.p2.y;
    return fit;
}

// A double turned into an int pixel coordinate, saturating.
int ToPixel(double v) {
    if (!(v > -2e9)) return -2000000000;
    if (!(v < 2e9)) return 2000000000;
    return int(v);
}

} // namespace

BOOL CProgramRequestHandler::OnRasterize(CRasterRequest& r) {
    bool regionOk = true;
    std::unique_ptr<CRgn> region = MakeRegion(r, regionOk);
    r.m_region.clear();
    const C3DRect& window = r.m_rcExtents;
    if (!regionOk || !IsFinite(window.p1) || !IsFinite(window.p2) || !(window.p2.x > window.p1.x) ||
        !(window.p2.y > window.p1.y))
        return FALSE;
    if (!IsExistingFile(r.m_strDrawing) || (!r.m_strPenTable.IsEmpty() && !IsExistingFile(r.m_strPenTable)))
        return FALSE;
    std::unique_ptr<CTRaster> target = LoadRaster(r.m_strRaster);
    if (!target || !IsWritableTarget(r.m_strRaster) || target->GetDpi() <= 0) return FALSE;
    try {
        CTDwg dwg(r.m_strDrawing, r.m_strFontFolder, nullptr, CString(), FALSE);
        if (!dwg.IsOpen()) return FALSE;
        if (!r.m_strPenTable.IsEmpty() && !dwg.GetPenTable().LoadFile(r.m_strPenTable)) return FALSE;
        dwg.ShowLineWeights(TRUE, TRUE);
        dwg.SetBlackAndWhite(TRUE, FALSE);

        const CSize size = target->GetSize();
        const int dpi = target->GetDpi();
        CRect area = CRect(0, 0, size.cx, size.cy);
        if (region) {
            RECT box{};
            ::GetRgnBox(HRGN(*region), &box);
            area = box;
        }
        const CWindowFit fit = FitWindow(window, size.cx, size.cy);
        if (!(fit.u > 0)) return FALSE;
        const C3DRect e = dwg.GetLayoutExtents(-1);
        CRect drawn(ToPixel((e.p1.x - fit.x0) / fit.u + fit.device.left + 0.5),
                    ToPixel((fit.ytop - e.p2.y) / fit.u + fit.device.top + 0.5),
                    ToPixel((e.p2.x - fit.x0) / fit.u + fit.device.left + 0.5),
                    ToPixel((fit.ytop - e.p1.y) / fit.u + fit.device.top + 0.5));
        dwg.FitToSize(int(double(drawn.Width()) / dpi * 254000 + 0.5),
                      int(double(drawn.Height()) / dpi * 254000 + 0.5));
        // A margin of half the widest pen, so that thick lines at the edge are kept.
        const int widest = dwg.GetPenTable().GetMaxWidth();
        const double marginMm = (int(widest * 100 / 2) + 1) / 10000.0;
        const int margin = int(marginMm / (25.4 / dpi) + 0.5);
        drawn.InflateRect(margin, margin);
        CRect t;
        if (!t.IntersectRect(area, drawn)) {
            r.m_nStatus = -1; // nothing to draw: an answer, not a failure
            return TRUE;
        }
        const C3DRect box{
                {(t.left - fit.device.left) * fit.u + fit.x0, fit.ytop - (t.bottom - fit.device.top) * fit.u, 0},
                {(t.right - fit.device.left) * fit.u + fit.x0, fit.ytop - (t.top - fit.device.top) * fit.u, 0}};
        CRgn clip;
        if (region) {
            ::OffsetRgn(HRGN(*region), -t.left, -t.top);
        } else {
            clip.CreateRectRgn(0, 0, t.Width(), t.Height());
        }
        CTRaster layer(dpi, 0, t.Width(), t.Height());
        if (!layer.IsLoaded()) return FALSE;
        if (!dwg.GetDevice() && !dwg.CreateDevice(0, FALSE)) return FALSE;
        HDC hdc = layer.GetDC();
        if (!hdc) return FALSE;
        CDC* dc = CDC::FromHandle(hdc);
        dc->SelectClipRgn(region ? region.get() : &clip);
        const BOOL rendered = dwg.Render(dc, CRect(0, 0, t.Width(), t.Height()), box, 0);
        dc->SelectClipRgn(nullptr);
        layer.ReleaseDC();
        if (!rendered) return FALSE;
        if (!target->Paste(&layer, t.left, t.top, TRUE)) return FALSE;
        if (!SaveOwn(*target, r.m_strRaster)) return FALSE;
        r.m_nStatus = 0;
        return TRUE;
    } catch (...) {
        return FALSE;
    }
}
