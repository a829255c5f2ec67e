#include "app/requesthandler.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/gdi/crgn.h"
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
    struct stat st{};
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
    struct stat st{};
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

}  // namespace

BOOL CProgramRequestHandler::OnGetSaveFilter(CRasterRequest& r) {
    const int kNone = CRasterRequest::kNotGiven;
    // The format code can only be looked up with the list position.
    if (r.m_nFormatOption != kNone && r.m_nFormat == kNone) {
        r.m_nFormatOption = -1;
        return FALSE;
    }
    std::unique_ptr<CTRaster> raster = LoadRaster(r.m_strRaster);
    if (!raster) return FALSE;
    if (r.m_nFormatOption != kNone) {
        int index = r.m_nFormat;
        int code = -1;
        r.m_strTarget = raster->GetSaveFilter(-1, &index, &code);
        r.m_nFormatOption = code;
        // A position past the list names no entry.
        return code != -1;
    }
    if (r.m_nFormat != kNone) {
        int index = r.m_nFormat;
        r.m_strTarget = raster->GetSaveFilter(-1, &index);
        // -1 (the raster's own format is not savable) is an answer too.
        r.m_nFormat = index;
        return TRUE;
    }
    r.m_strTarget = raster->GetSaveFilter(-1, nullptr);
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
