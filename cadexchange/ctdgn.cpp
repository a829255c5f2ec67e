/*
 * Opens a design file, places its model in document units, converts between the two coordinate
 * systems and finds the fonts, shapes and references the design names. Open clears the previous
 * drawing, checks the first bytes and lets LoadDesign fill the maps of extents, scale, unit and
 * offset, where the one model has index 0; the conversions read those maps. LoadReferences gets
 * its paths from findFile, which remembers answers by file name until CloseDrawing. Palette and
 * scale must be set before Rebuild, which makes the drawing from them.
 */
#include "cadexchange/ctdgn.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

IMPLEMENT_DYNCREATE(CTDgn, CObject)

namespace fs = std::filesystem;

namespace {

// Millimetres in one unit, indexed by the unit code kept in m_Units; code 4, for example, is the
// inch.
const double kUnitMM[8] = {1.0, 10.0, 1000.0, 1000000.0, 25.4, 304.8, 914.4, 1609344.0};

std::string Str(const CString& s) { return std::string(s.GetString()); }

// The error code form keeps a missing or unreadable path from throwing; a folder gives false.
bool IsFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// The result ends in a slash, so "a/plan.dgn" gives "a/". A bare file name gives an empty string,
// which AddSearchFolder ignores.
std::string FolderOf(const std::string& path) {
    fs::path p(path);
    std::string f = p.parent_path().string();
    if (f.empty()) return {};
    return f + "/";
}

// Two existing paths are compared on disk, so different spellings of one file match. If either is
// missing, only the text counts.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return a == b;
}

}  // namespace

// --- construction and files ---------------------------------------------------

CTDgn::CTDgn() : CTDgn(CString(), CString(), nullptr, CString()) {}

// Takes ownership of progress. The result of Open is dropped, so callers ask IsLoaded and
// GetErrorText. During construction virtual calls stay in this class: a derived AskForXrefFile is
// not asked for a path given here.
CTDgn::CTDgn(const CString& path, const CString& resourceFolder, CDDProgress* progress, const CString& penSection)
    : m_strResourceFolder(resourceFolder), m_pProgress(progress), m_PenTable(nullptr, penSection, 1.0) {
    Open(path);
}

CTDgn::~CTDgn() { CloseDrawing(); }

CString CTDgn::AskForFontFile(const CString&) { return CString(); }
CString CTDgn::AskForXrefFile(const CString&, CString&) { return CString(); }
void CTDgn::CheckAbort() {
    if (m_pRenderCallBack) m_pRenderCallBack->CheckAbort();
}

void CTDgn::ProgressStop() {
    if (m_pProgress) m_pProgress->SetPercent(0);
}
// Starts a new count from zero; the bar is only sent its range once it has a window.
void CTDgn::ProgressSetLimit(int n) {
    if (!m_pProgress) return;
    m_pProgress->m_nLimit = n;
    m_pProgress->m_nCount = 0;
    m_pProgress->m_nLastPercent = 0;
    if (m_pProgress->m_pBar && m_pProgress->m_pBar->GetSafeHwnd())
        m_pProgress->m_pBar->SendMessage(WM_USER + 1, 0, LPARAM(MAKELONG(0, 100)));
    m_pProgress->SetPercent(0);
}
void CTDgn::ProgressStep() {
    if (m_pProgress) m_pProgress->Step();
}

// The previous drawing is closed even when the new one cannot be opened. A path that is not a file
// returns FALSE without an error text.
BOOL CTDgn::Open(const CString& path) {
    CloseDrawing();
    if (path.IsEmpty()) {
        // A new empty database: nothing is loaded.
        m_pDgDb = std::make_shared<OdDgDatabase>();
        return FALSE;
    }
    std::string p = Str(path);
    if (!IsFile(p)) return FALSE;
    unsigned char head[4] = {};
    {
        std::ifstream in(p, std::ios::binary);
        in.read(reinterpret_cast<char*>(head), 4);
        if (in.gcount() < 4) {
            m_strError = "Invalid Drawing";
            return FALSE;
        }
    }
    // The bytes are joined with the lowest first, whatever the byte order of the machine. A V8
    // signature passes here too and is left to the reader to accept or refuse.
    uint32_t magic = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 | uint32_t(head[3]) << 24;
    if (magic != kDgnV8Magic && magic != kDgnV7Magic2d && magic != kDgnV7Magic3d) {
        m_strError = "Invalid Drawing";
        return FALSE;
    }
    try {
        // CloseDrawing has emptied the pointer, so after an exception it is still null and the
        // test below returns FALSE.
        m_pDgDb = odDgReadFile(p);
    } catch (const OdError& e) {
        m_strError = e.description().c_str();
    } catch (...) {
        m_strError = "Invalid Drawing";
    }
    if (!m_pDgDb) return FALSE;
    LoadDesign();
    return m_bLoaded;
}

BOOL CTDgn::SaveAs(const CString& path) {
    m_strError.Empty();
    if (!m_pDgDb) {
        m_strError = "Dbptr invalid";
        return FALSE;
    }
    // The design is written with its colour table as read: display switches
    // only change the picture.
    try {
        // An empty path writes back to the file the design was read from.
        m_pDgDb->writeFile(path.IsEmpty() ? m_pDgDb->fileName : Str(path));
    } catch (const OdError& e) {
        m_strError = e.description().c_str();
        return FALSE;
    }
    return TRUE;
}

CString CTDgn::GetFileName() const { return m_bLoaded && m_pDgDb ? CString(m_pDgDb->fileName.c_str()) : CString(); }

void CTDgn::CloseDrawing() {
    // Substitutes are removed only from the CAD hosts' private 0700 folder
    // (the one of the internal font); anything else is the user's.
    std::string font = Str(CTDwg::InternalFontPath());
    fs::path priv = font.empty() ? fs::path() : fs::path(font).parent_path();
    for (const auto& s : m_Substitutes) {
        std::error_code ec;
        fs::path sp = fs::weakly_canonical(Str(s), ec);
        // With no private folder known, or a path that cannot be resolved, the file is left alone.
        if (!ec && !priv.empty() && sp.parent_path() == priv) fs::remove(sp, ec);
    }
    m_Substitutes.clear();
    // The maps and caches belong to one drawing. m_SearchFolders is not cleared, so folders
    // learned from one drawing still serve the next.
    m_ScreenDmps.clear();
    m_Extents.clear();
    m_Offsets.clear();
    m_Scales.clear();
    m_Units.clear();
    m_FontCache.clear();
    m_FileCache.clear();
    m_pDevice.reset();
    m_pDgDb.reset();
    setDatabase(nullptr);
    m_strError.Empty();
    m_bLoaded = FALSE;
}

// Loads the displayed attachments of db, then theirs, down to eight levels. chain holds the files
// from the master down to db, so a file may be attached twice side by side but not inside itself.
// Missing and unreadable files have their display switched off.
void CTDgn::LoadReferences(OdDgDatabase& db, int depth, std::vector<std::string>& chain) {
    if (depth >= 8) return;
    for (auto& r : db.references) {
        if (!r.display) continue;
        std::string path = findFile(DgnAttachmentName(r.fileName), &db, kXRefDrawing);
        if (path.empty()) {
            r.display = false;
            continue;
        }
        bool cycle = false;
        for (const auto& c : chain) cycle = cycle || SameFile(c, path);
        // If A attaches B and B attaches A, the second A is skipped: it stays displayed but has no
        // database. Code that uses referenced has to test it for null.
        if (cycle) continue;
        try {
            r.referenced = odDgReadFile(path);
        } catch (const OdError&) {
            r.display = false;
            continue;
        }
        chain.push_back(path);
        LoadReferences(*r.referenced, depth + 1, chain);
        // The file leaves the chain once its own attachments are done, so that a sibling may
        // attach it again.
        chain.pop_back();
    }
}

void CTDgn::LoadDesign() {
    m_bLoaded = FALSE;
    m_ScreenDmps.clear();
    m_Extents.clear();
    m_Offsets.clear();
    m_Scales.clear();
    m_Units.clear();
    AddSearchFolder(m_SearchFolders, CString(FolderOf(m_pDgDb->fileName).c_str()));
    m_Palette = m_pDgDb->currentPalette();
    m_Palette[254] = m_Palette[0];
    // Levels take the start view's mask (done by the reader); references are
    // looked up and loaded; the geometry cache is on only without one found.
    std::vector<std::string> chain{m_pDgDb->fileName};
    LoadReferences(*m_pDgDb, 0, chain);
    bool found = false;
    // Both tests are needed, because a skipped cycle is displayed without being loaded.
    for (const auto& r : m_pDgDb->references) found = found || (r.display && r.referenced);
    m_bGsModel = !found;
    enableGsModel(m_bGsModel);
    m_Applied = m_Palette;
    OdGeExtents3d ext = m_pDgDb->extents();
    C3DRect box;
    if (ext.isValid()) {
        box.p1 = {ext.min.x, ext.min.y, ext.min.z};
        box.p2 = {ext.max.x, ext.max.y, ext.max.z};
    }
    double mm = m_pDgDb->masterUnitMM();
    int code = 0;
    for (int i = 0; i < 8; ++i)
        if (mm > 0 && int(mm / 1000.0 * 10000) == int(kUnitMM[i] * 10)) {
            code = i;
            break;
        }
    m_Units[0] = code;
    m_Extents[0] = box;
    // An empty model has no extents and scale 1; one without width takes
    // its height for the 841 mm.
    double w = box.p2.x - box.p1.x, h = box.p2.y - box.p1.y;
    // The scale is document units per model unit: a model 1000 units wide gets 8410000 / 1000 =
    // 8410.
    m_Scales[0] = w > 0 ? 8410000.0 / w : h > 0 ? 8410000.0 / h : 1.0;
    m_Offsets[0] = CPoint(0, 0);
    // Needs the loaded references, m_Applied and the scale, which is why it comes after them.
    Rebuild();
    m_bLoaded = TRUE;
    CreateDevice(0, FALSE);
    if (w > 0 || h > 0) TightExtents();
}

void CTDgn::Rebuild() {
    // Line styles are dashes of a length on the 841 mm document.
    double s = m_Scales.count(0) ? m_Scales[0] : 0;
    // 10000 / s is the length of one document millimetre in model units: at a scale of 20000 it is
    // 0.5. Without a scale 0 is passed.
    setDatabase(odDgMakeDrawing(*m_pDgDb, m_Applied, s > 0 ? 10000.0 / s : 0));
}

// --- models and coordinates ------------------------------------------------------

CString CTDgn::GetModelName(int) {
    if (!m_pDgDb) {
        m_strError = "Dbptr invalid";
        return CString();
    }
    return CString("Model1");
}

// With a database open, every name gives 0, as there is a single model.
int CTDgn::GetModelIndex(const CString&) {
    if (!m_pDgDb) {
        m_strError = "Dbptr invalid";
        return -1;
    }
    return 0;
}

// -1 stands for model 0; an index without an entry gives a default box.
C3DRect CTDgn::GetModelExtents(int index) {
    if (index == -1) index = 0;
    auto it = m_Extents.find(index);
    return it == m_Extents.end() ? C3DRect{} : it->second;
}

// An index without an entry is added with the value 0. The reference holds until the map is
// cleared by opening or closing a drawing.
double& CTDgn::ModelScale(int index) { return m_Scales[index < 0 ? 0 : index]; }
int& CTDgn::ModelUnit(int index) { return m_Units[index < 0 ? 0 : index]; }
double CTDgn::UnitSize(int unit) { return unit >= 0 && unit < 8 ? kUnitMM[unit] : 1.0; }

// Model 0 only takes the new code and keeps its scale. For a higher index the scale is changed
// first, while the old unit is still stored: from 1 mm to 10 mm it grows tenfold.
void CTDgn::SetModelUnit(int unit, int index) {
    if (index == -1) index = 0;
    if (index > 0 && index < int(m_Scales.size()))
        m_Scales[index] *= UnitSize(unit) / UnitSize(m_Units[index]);
    m_Units[index] = unit;
}

// Picks the scale at which the model just fits: 200 x 100 for a 10 x 10 model is limited by the
// height, as 2 > 1, and gives 100 / 10 = 10.
double CTDgn::FitToSize(double width, double height) {
    C3DRect e = GetModelExtents(0);
    double W = e.p2.x - e.p1.x, H = e.p2.y - e.p1.y;
    double& s = m_Scales[0];
    // A side of zero (of the model or the size asked for) keeps the scale.
    if (height > 0 && H > 0 && W > 0 && width / height > W / H) s = height / H;
    else if (width > 0 && W > 0) s = width / W;
    return s;
}

CRect CTDgn::GetModelRect(int index) { return DgnRectToDoc(GetModelExtents(index)); }

// Document y grows downwards from the top of the extents. With extents of 1000 x 500 from the
// origin and scale 8410, (0, 500) becomes (0, 0) and (1000, 0) becomes (8410000, 4205000), before
// the offset is added.
CPoint CTDgn::DgnToDoc(double x, double y) {
    C3DRect e = GetModelExtents(0);
    double s = m_Scales.count(0) ? m_Scales[0] : 1.0;
    CPoint o = m_Offsets.count(0) ? m_Offsets[0] : CPoint(0, 0);
    return CPoint(int((x - e.p1.x) * s + 0.5) + o.x, int((e.p2.y - y) * s + 0.5) + o.y);
}

CRect CTDgn::DgnRectToDoc(const C3DRect& b) {
    CPoint lt = DgnToDoc(b.p1.x, b.p2.y), rb = DgnToDoc(b.p2.x, b.p1.y);
    return CRect(lt.x, lt.y, rb.x, rb.y);
}

// The inverse of DgnToDoc without its rounding; z is 0. A missing or zero scale counts as 1, which
// avoids a division by zero.
C3DPoint CTDgn::DocToDgn(double X, double Y) {
    C3DRect e = GetModelExtents(0);
    double s = m_Scales.count(0) && m_Scales[0] != 0 ? m_Scales[0] : 1.0;
    CPoint o = m_Offsets.count(0) ? m_Offsets[0] : CPoint(0, 0);
    return {(X - o.x) / s + e.p1.x, e.p2.y - (Y - o.y) / s, 0};
}

// The bottom edge gives the lower y, because the y axes run in opposite directions.
C3DRect CTDgn::DocRectToDgn(int l, int t, int r, int b) {
    C3DRect out;
    out.p1 = DocToDgn(l, b);
    out.p2 = DocToDgn(r, t);
    return out;
}

// --- file lookup -------------------------------------------------------------

CString CTDgn::FindFileInFolders(const std::map<CString, CString>& folders, const CString& fileName,
                                 const CString& preferred) {
    // The exact name is tried first, as it needs no listing of the folder. A folder that cannot be
    // read counts as having no match.
    auto inFolder = [&](const std::string& folder) -> std::string {
        fs::path exact = fs::path(folder) / Str(fileName);
        if (IsFile(exact)) return exact.string();
        // A case-blind match in that folder.
        std::error_code ec;
        std::string want = Str(fileName);
        std::transform(want.begin(), want.end(), want.begin(), ::tolower);
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::string n = it->path().filename().string();
            std::transform(n.begin(), n.end(), n.begin(), ::tolower);
            if (n == want && IsFile(it->path())) return it->path().string();
        }
        return {};
    };
    if (fileName.IsEmpty()) return CString();
    if (!preferred.IsEmpty()) {
        std::string f = inFolder(Str(preferred));
        if (!f.empty()) return CString(f.c_str());
    }
    // The folders are the keys, visited in key order, so the order in which they were added does
    // not decide which file wins.
    for (const auto& kv : folders) {
        std::string f = inFolder(Str(kv.first));
        if (!f.empty()) return CString(f.c_str());
    }
    return CString();
}

void CTDgn::AddSearchFolder(std::map<CString, CString>& folders, const CString& folder) {
    if (!folder.IsEmpty()) folders[folder] = CString();
}

// Works on the text alone: "a/../b" becomes "b" without looking at the disk or resolving links.
CString CTDgn::CanonicalizePath(const CString& path) {
    if (path.IsEmpty()) return path;
    return CString(fs::path(Str(path)).lexically_normal().string().c_str());
}

// Answers the kit's file requests and those of LoadReferences; empty means not found. Fonts, and
// then shapes, images and references, go through a cache, the search folders and a request to the
// user, in that order. A failure is cached too, so the user is not asked again for the same name
// until CloseDrawing.
std::string CTDgn::findFile(const std::string& name, const OdDgDatabase* db, OdFindFileHint hint) {
    if (name.empty()) return {};
    // The kit's own lookup: the name as given, else beside the asking design.
    std::string J;
    if (IsFile(name)) J = name;
    else if (db && !db->fileName.empty() && IsFile(fs::path(FolderOf(db->fileName)) / name))
        J = (fs::path(FolderOf(db->fileName)) / name).string();
    // Names may carry either kind of slash, so both end a folder: "C:\fonts\a.rsc" gives "a.rsc".
    auto fileNamePart = [](const std::string& s) {
        size_t k = s.find_last_of("/\\");
        return k == std::string::npos ? s : s.substr(k + 1);
    };
    auto note = [&](const std::string& found) {
        AddSearchFolder(m_SearchFolders, CString(FolderOf(found).c_str()));
    };
    if (hint == kFontFile) {
        // Font keys are upper case with the ending added, so "font" and "FONT.RSC" share one
        // entry.
        std::string B = name;
        std::transform(B.begin(), B.end(), B.begin(), ::toupper);
        if (B.size() < 3 || B.compare(B.size() - 3, 3, "RSC") != 0) B += ".RSC";
        CString K = fileNamePart(B).c_str();
        auto it = m_FontCache.find(K);
        if (it != m_FontCache.end()) {
            // A leading '<' marks a remembered failure, which is returned as an empty string.
            J = it->second.GetString()[0] == '<' ? std::string() : Str(it->second);
            return J;
        }
        // The resource folder is searched before the folders learned from designs.
        if (J.empty()) J = Str(FindFileInFolders(m_SearchFolders, K, m_strResourceFolder));
        if (J.empty()) J = Str(AskForFontFile(K));
        if (J.empty()) {
            m_FontCache[K] = "<Not found, using internal font>";
            return {};
        }
        J = Str(CanonicalizePath(J.c_str()));
        m_FontCache[K] = J.c_str();
        note(J);
        return J;
    }
    // Other hints get the kit's own result, uncached.
    if (hint != kCompiledShapeFile && hint != kEmbeddedImageFile && hint != kXRefDrawing) return J;
    if (hint == kXRefDrawing && !J.empty() && db && m_pDgDb) {
        std::string G = db->fileName, M = m_pDgDb->fileName;
        auto absolute = [](const std::string& p, const std::string& base) {
            fs::path q(p);
            if (q.is_relative()) q = fs::path(FolderOf(base)) / q;
            return q.lexically_normal().string();
        };
        // A relative result is taken from the folder of the asking design, and below from that of
        // the master. When that second path is the master itself, it is returned at once, which
        // lets LoadReferences see the cycle.
        std::string B = absolute(J, G);
        if (!SameFile(B, G)) {
            std::string Bm = absolute(J, M);
            if (SameFile(Bm, M)) return Bm;
        } else {
            // The name led back to the asking design. It is tried once more beside that design; if
            // that is the same file again, J is emptied and the search goes on.
            std::string again = (fs::path(FolderOf(G)) / name).lexically_normal().string();
            J = IsFile(again) && !SameFile(again, G) ? again : std::string();
        }
    }
    std::string L = name;
    if (hint == kCompiledShapeFile) {
        std::string up = L.size() >= 3 ? L.substr(L.size() - 3) : L;
        std::transform(up.begin(), up.end(), up.begin(), ::toupper);
        if (up != "SHX") L += ".SHX";
    }
    CString K = fileNamePart(L).c_str();
    auto it = m_FileCache.find(K);
    // The key is the file name without its folder, and a stored answer takes precedence over the J
    // found above.
    if (it != m_FileCache.end()) {
        J = Str(it->second);
    } else {
        if (J.empty())
            J = Str(FindFileInFolders(m_SearchFolders, K, hint == kCompiledShapeFile ? m_strResourceFolder : CString()));
        if (J.empty()) {
            CString substitute;
            J = Str(AskForXrefFile(CString(L.c_str()), substitute));
            if (!substitute.IsEmpty()) {
                // A substitute replaces the returned path and is noted for CloseDrawing, which
                // deletes it if it lies in the private folder.
                J = Str(substitute);
                m_Substitutes.push_back(substitute);
            }
        }
        if (J.empty()) {
            m_FileCache[K] = "<Not found>";
        } else {
            std::error_code ec;
            // Stored as a full path, so the cached answer does not depend on the current folder.
            fs::path full = fs::absolute(J, ec);
            if (!ec && fs::exists(full, ec)) J = full.lexically_normal().string();
            m_FileCache[K] = J.c_str();
            note(J);
        }
    }
    // Turns the "<Not found>" entry read from the cache back into an empty answer.
    if (!J.empty() && J[0] == '<') return {};
    return J;
}
