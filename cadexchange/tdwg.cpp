/*
 * Hosts one drawing at a time: opens or creates it, tidies its layouts and answers the library's
 * calls for files, progress, plot styles and abort checks. Opening closes the previous drawing
 * first, reads the file, tries a recovery if that fails, and only then installs the database and
 * prepares it. File requests go through the library's own search and then, for fonts, shapes,
 * images and references, through tables that remember each outcome until the drawing closes. A
 * process-wide count of hosts decides when the library and the internal font are set up and
 * removed, which is why hosts must stay on one thread.
 */
#include "cadexchange/tdwg.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cadexchange/internalfont_impl.h"
#include "cadexchange/tdwghost_impl.h"
#include "cadexchange/vecexportautocad.h"
#include "platform/cadkit/ctb.h"
#include "platform/cadkit/shx.h"

IMPLEMENT_DYNCREATE(CTDwg, CObject)

const char* const CTDwg::kAecNotice =
    "This drawing was last saved with earlier version of the software.\n"
    "Saving the drawing will update any AEC objects to the current version, which will be incompatible with "
    "earlier versions.";

namespace {

// Process-wide state of the hosts (user-interface thread only).
int g_instances = 0;
// Set as soon as the folder exists, while g_fontPath is set only after a complete write. The
// folder can therefore be known while the path is empty.
std::string g_fontFolder;  // the private folder of the internal font
std::string g_fontPath;

// The leading "<" is what FindFont and FindOther test to tell a remembered miss from a path, so
// both markers must keep it.
constexpr const char* kFontNotFound = "<Not found, using internal font>";
constexpr const char* kNotFound = "<Not found>";

// Changes only the ASCII letters, so the other bytes of a UTF-8 name survive and the locale has no
// influence.
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

bool endsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    return s.size() >= n && upper(s.substr(s.size() - n)) == upper(tail);
}

bool isFile(const std::string& p) {
    struct stat st {};
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name and extension of a path (either separator).
std::string fileNameOf(const std::string& p) {
    size_t s = p.find_last_of("/\\");
    return s == std::string::npos ? p : p.substr(s + 1);
}

// Keeps the final slash so that callers can append a file name directly: "/a/b.shx" gives "/a/". A
// name without a slash gives an empty text.
std::string folderOf(const std::string& p) {
    size_t s = p.find_last_of('/');
    return s == std::string::npos ? std::string() : p.substr(0, s + 1);
}

// The canonical full path of an existing file, else the path as given.
std::string canonical(const std::string& p) {
    // With a null buffer realpath allocates the result, which must be released with free.
    char* r = ::realpath(p.c_str(), nullptr);
    if (!r) return p;
    std::string s(r);
    std::free(r);
    return s;
}

// Writes the internal font into a new private folder through the descriptor
// that created the file. Empty when it cannot be made.
void writeInternalFont() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/morvalen-font-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return;
    g_fontFolder = buf.data();
    std::string path = g_fontFolder + "/internal.shx";
    // O_EXCL and O_NOFOLLOW make the open fail if anything, even a link, already has this name;
    // mode 0600 limits the file to its owner.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    std::vector<unsigned char> bytes = BuildInternalFont();
    size_t done = 0;
    // One write may take only part of the bytes, so the loop continues from where it stopped and
    // repeats a call interrupted by a signal.
    while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += size_t(w);
    }
    ::close(fd);
    // The path is published only for a complete file. After a short write the file is deleted and
    // g_fontPath stays empty.
    if (done == bytes.size()) g_fontPath = path;
    else ::unlink(path.c_str());
}

void removeInternalFont() {
    // The file must go before its folder, because rmdir removes only empty folders.
    if (!g_fontPath.empty()) ::unlink(g_fontPath.c_str());
    if (!g_fontFolder.empty()) ::rmdir(g_fontFolder.c_str());
    odClearFontCache();
    g_fontPath.clear();
    g_fontFolder.clear();
}

}  // namespace

// --- progress ---------------------------------------------------------------

void CDDProgress::SetPercent(int percent) {
    if (m_pBar && m_pBar->GetSafeHwnd()) m_pBar->SendMessage(WM_USER + 2, WPARAM(percent), 0);
    if (percent == 0) {
        m_nCount = 0;
        m_nLastPercent = 0;
    }
}

// With a limit of 200 the first step gives 0 and sends nothing; the second gives 1 and is passed
// on. A limit of 0 yields 100 at once, before any division. The product is taken in 64 bits
// because count * 100 would overflow an int beyond about 21 million steps.
void CDDProgress::Step() {
    ++m_nCount;
    int percent = m_nCount > m_nLimit ? 100 : int(static_cast<long long>(m_nCount) * 100 / m_nLimit);
    if (percent > m_nLastPercent) {
        m_nLastPercent = percent;
        SetPercent(percent);
    }
}

// Uses the percent only as an occasion to poll, so a click is noticed when Step sees the percent
// grow or the meter is reset. PM_NOREMOVE leaves the click in the queue. Open recognises the
// exception by the word "Thumbnail" at the start of its text.
void CDDTumbProg::SetPercent(int) {
    MSG msg;
    if (::PeekMessage(&msg, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE))
        throw OdError("Thumbnail creation aborted");
}

// Passes the library's meter calls to the host, which ignores them when it has no progress object.
// The meter holds a reference, so the host must outlive it.
class CTDwg::Meter : public OdDbHostAppProgressMeter {
public:
    explicit Meter(CTDwg& host) : m_host(host) {}
    void stop() override { m_host.ProgressStop(); }
    void meterProgress() override { m_host.ProgressStep(); }
    void setLimit(int max) override { m_host.ProgressSetLimit(max); }

private:
    CTDwg& m_host;
};

OdDbHostAppProgressMeter* CTDwg::newProgressMeter() { return new Meter(*this); }

void CTDwg::ProgressStop() {
    if (m_pProgress) m_pProgress->SetPercent(0);
}

void CTDwg::ProgressStep() {
    if (m_pProgress) m_pProgress->Step();
}

void CTDwg::ProgressSetLimit(int n) {
    if (!m_pProgress) return;
    m_pProgress->m_nLimit = n;
    // Cleared here as well as in CDDProgress::SetPercent, because the override in CDDTumbProg does
    // not touch the counters.
    m_pProgress->m_nCount = 0;
    m_pProgress->m_nLastPercent = 0;
    if (m_pProgress->m_pBar && m_pProgress->m_pBar->GetSafeHwnd())
        m_pProgress->m_pBar->SendMessage(WM_USER + 1, 0, LPARAM(MAKELONG(0, 100)));
    m_pProgress->SetPercent(0);
}

// --- construction -----------------------------------------------------------

CTDwg::CTDwg() : m_PenTable(this, CString(), 1.0) { Construct(CString(), nullptr, FALSE); }

// The result of Open is dropped, so the caller has to ask IsOpen. While this constructor runs,
// virtual questions such as AskForFontFile reach the versions of CTDwg; a derived class that
// answers them itself should construct without a path and call Open afterwards.
CTDwg::CTDwg(const CString& path, const CString& extraFolder, CDDProgress* progress, const CString& penSection,
             BOOL hideNonPlottable)
    : m_PenTable(this, penSection, 1.0) {
    Construct(extraFolder, progress, hideNonPlottable);
    Open(path);
}

void CTDwg::Construct(const CString& extraFolder, CDDProgress* progress, BOOL hideNonPlottable) {
    m_strError.Empty();
    m_bLayoutsPending = TRUE;
    m_bHideNonPlottable = hideNonPlottable;
    // Only the first host starts the library and writes the font; later ones share both.
    if (g_instances == 0) {
        odInitialize();
        writeInternalFont();
    }
    ++g_instances;
    m_strExtraFolder = extraFolder;
    // The host now owns the progress object and deletes it.
    m_pProgress.reset(progress);
    ShowLineWeights(FALSE, TRUE);
    SetBlackAndWhite(FALSE, TRUE);
    m_bWhiteBackground = TRUE;
    m_bSoftwareHLR = TRUE;
}

CTDwg::~CTDwg() {
    // The drawing is closed before the count drops, so the last host lets go of its database and
    // device while the library is still running.
    CloseDrawing();
    m_pProgress.reset();
    m_pRenderCallBack.reset();
    if (--g_instances == 0) {
        odUninitialize();
        removeInternalFont();
    }
}

int CTDwg::InstanceCount() { return g_instances; }
CString CTDwg::InternalFontPath() { return CString(g_fontPath.c_str()); }

// --- opening and closing ---------------------------------------------------------

void CTDwg::CloseDrawing() {
    for (const auto& f : m_TempFiles) {
        // Only substitutes inside the hosts' private folder are the program's own.
        if (!g_fontFolder.empty() && f.compare(0, g_fontFolder.size() + 1, g_fontFolder + "/") == 0)
            ::unlink(f.c_str());
    }
    m_TempFiles.clear();
    m_ScreenDmps.clear();
    m_LayoutExtents.clear();
    m_bEmptyModelExtents = FALSE;
    m_LayoutOffsets.clear();
    m_LayoutScales.clear();
    m_LayoutUnits.clear();
    m_FontTable.clear();
    m_FileTable.clear();
    m_SearchFolders.clear();
    m_pDevice.reset();
    setDatabase(nullptr);
    m_pPlotStyles.reset();
    // Also wipes the error text, so a caller must read GetErrorText before closing or opening
    // again.
    m_strError.Empty();
    m_bAecWarning = FALSE;
    m_bOpen = FALSE;
}

void CTDwg::CloseAndDropProgress() {
    CloseDrawing();
    m_pProgress.reset();
}

// Returns FALSE with the earlier drawing already closed. A path that is no regular file fails
// without any error text. After a successful recovery the text of the first failure remains
// although the result is TRUE, so a text alone does not mean failure.
BOOL CTDwg::Open(const CString& cpath) {
    CloseDrawing();
    m_bDwfImport = FALSE;
    std::string path = cpath.GetString();
    OdDbDatabasePtr db;
    if (path.empty()) {
        db = createDatabase(true);
    } else {
        if (!isFile(path)) return FALSE;
        try {
            char head[4] = {};
            FILE* f = std::fopen(path.c_str(), "rb");
            // A file that cannot be opened or is shorter than four bytes skips the signature test
            // and is left to readFile to judge.
            size_t n = f ? std::fread(head, 1, 4, f) : 0;
            if (f) std::fclose(f);
            if (n == 4 && std::memcmp(head, "(DWF", 4) == 0) {
                // The DWF import module is not part of this build.
                if (!odrxLoadModule("TD_Dwf7Import")) {
                    m_strError = "DWF files cannot be read by this build.";
                    return FALSE;
                }
            }
            db = readFile(path);
        } catch (const OdError& e) {
            m_strError = e.description().c_str();
            // A reading stopped by the user's click must not start again as a recovery.
            if (e.description().rfind("Thumbnail", 0) != 0) {
                try {
                    db = recoverFile(path);
                } catch (...) {
                    db.reset();
                }
                // A recovery that kept nothing drawn is no drawing: the
                // damage the first reading found is the answer.
                if (db && std::none_of(db->layouts.begin(), db->layouts.end(), [&](const OdDbLayout& l) {
                        return l.block >= 0 && db->entityCount(l.block) > 0;
                    }))
                    db.reset();
            }
        } catch (...) {
            // Anything thrown that is not an OdError ends here with a general text and no recovery
            // attempt.
            m_strError = "Invalid Drawing";
            db.reset();
        }
    }
    if (!db) return FALSE;
    // Must come before the next steps, which dereference database().
    setDatabase(db);
    m_bDrawingLineWeights = db->lineWeightDisplay;
    RemoveEmptyLayouts();
    PrepareDrawing();
    if (path.empty()) InitLayout(0);
    return TRUE;
}

// Deletes paper layouts without entities and closes the gaps in the tab order. Tabs Model 0, A 1
// (empty), B 4, C 5 become Model 0, B 1, C 2. Tab 0 is kept even when empty.
void CTDwg::RemoveEmptyLayouts() {
    OdDbDatabase& db = *database();
    std::map<int, std::string> byTab;
    // Names are collected first, because deleting a layout inside the loop would change the list
    // being walked.
    std::vector<std::string> empty;
    for (const auto& l : db.layouts) {
        byTab[l.tabOrder] = l.name;
        if (l.tabOrder > 0 && db.entityCount(l.block) == 0) empty.push_back(l.name);
    }
    for (const auto& name : empty) {
        for (auto it = byTab.begin(); it != byTab.end(); ++it)
            if (it->second == name) {
                byTab.erase(it);
                break;
            }
        if (!db.deleteLayout(name)) break;
    }
    std::map<std::string, int> newTab;
    int next = 0;
    for (const auto& [tab, name] : byTab) newTab[name] = next++;
    // Layouts missing from the map are numbered after the others: one whose deletion was refused,
    // or one that shared its tab number with a later layout.
    int extra = next;
    for (auto& l : db.layouts) {
        auto it = newTab.find(l.name);
        l.tabOrder = it != newTab.end() ? it->second : extra++;
    }
    m_nLayouts = int(db.layouts.size());
    for (int i = 0; i < m_nLayouts; ++i) {
        m_LayoutComputed[i] = false;
        m_LayoutUnits[i] = 0;
    }
}

void CTDwg::PrepareDrawing() {
    OdDbDatabase& db = *database();
    enableGsModel(true);
    setPaletteBackground(RGB(255, 255, 255));
    // The member and the header variable are set together so that they agree.
    db.fieldDisplay = 0;
    db.header["$FIELDDISPLAY"] = "0";
    // This changes the layers of the open database itself, not merely a display setting.
    if (m_bHideNonPlottable)
        for (auto& l : db.layers)
            if (!l.plottable) {
                l.off = true;
                l.frozen = true;
            }
    loadXrefs(db);
    if (db.hasRasterImages()) {
        db.rasterVariables.present = true;
        db.rasterVariables.imageQuality = 1;
    }
    // Set last, so IsOpen stays FALSE if a step above throws.
    m_bOpen = TRUE;
}

CString CTDwg::GetFileName() const { return database() ? CString(database()->fileName.c_str()) : CString(); }

CString CTDwg::GetVersionName() const {
    return CString(odVersionName(database() ? database()->version : -1).c_str());
}

int CTDwg::GetVersionCode() const { return database() ? database()->version : -1; }

CString CTDwg::GetAecWarning(int version) const {
    // The limit falls between two table codes: 29 (2010) gets the notice, 31 (2013) does not.
    return m_bAecWarning && version <= 30 ? CString(kAecNotice) : CString();
}

void CTDwg::warning(const std::string& message) {
    // Matches a piece of the wording that also occurs in kAecNotice. The flag then holds until the
    // drawing is closed.
    if (message.find("Saving the drawing will update any AEC objects") != std::string::npos) m_bAecWarning = TRUE;
}

// --- questions ----------------------------------------------------------------

CString CTDwg::AskForFontFile(const CString&) { return CString(); }
// The empty default answer makes FindOther record the file as not found.
CString CTDwg::AskForXrefFile(const CString&, CString&) { return CString(); }

// --- finding files ---------------------------------------------------------------

void CTDwg::NoteFolder(const std::string& path) {
    std::string f = folderOf(path);
    // The set keeps each folder once and in sorted order, so searches run alphabetically, not in
    // the order of discovery.
    if (!f.empty()) m_SearchFolders.insert(f);
}

// Tries the library's candidate, the extra folder, the folders of earlier finds and finally the
// question to the user. A miss returns the internal font's path, so text can still be drawn.
std::string CTDwg::FindFont(const std::string& requested, const std::string& candidate) {
    std::string name = upper(requested);
    // Without a candidate, "fonts/Txt" becomes "FONTS/TXT.SHX" and is looked up as "TXT.SHX".
    if (candidate.empty() && !endsWithNoCase(name, "TTF") && !endsWithNoCase(name, "SHX")) name += ".SHX";
    if (name == ".SHX") return g_fontPath;
    std::string key = fileNameOf(name);
    auto it = m_FontTable.find(key);
    // A remembered answer wins even over a new candidate, so the user is asked at most once per
    // font name in each open drawing.
    if (it != m_FontTable.end()) return it->second.rfind("<", 0) == 0 ? g_fontPath : it->second;
    std::string found = candidate;
    if (found.empty()) {
        std::string extra = m_strExtraFolder.GetString();
        // Folder and name are simply joined, so the extra folder must end with a separator.
        if (!extra.empty() && isFile(extra + key)) found = extra + key;
        for (auto f = m_SearchFolders.begin(); found.empty() && f != m_SearchFolders.end(); ++f)
            if (isFile(*f + key)) found = *f + key;
    }
    if (found.empty()) found = AskForFontFile(CString(key.c_str())).GetString();
    if (found.empty()) {
        m_FontTable[key] = kFontNotFound;
        return g_fontPath;
    }
    found = canonical(found);
    m_FontTable[key] = found;
    NoteFolder(found);
    return found;
}

// Unlike FindFont, a miss gives an empty path and the table key keeps the letter case of the
// request.
std::string CTDwg::FindOther(const std::string& requested, const std::string& cand, OdFindFileHint hint) {
    std::string name = requested;
    std::string candidate = cand;
    if (hint == kXRefDrawing && !candidate.empty()) {
        const OdDbDatabase* db = database();
        std::string own = db ? canonical(db->fileName) : std::string();
        // A relative candidate counts from the open drawing's folder: for "/d/a.dwg", "x/b.dwg"
        // means "/d/x/b.dwg".
        std::string resolved = candidate[0] == '/' ? candidate : folderOf(own) + candidate;
        resolved = canonical(resolved);
        // Any reference other than the drawing itself is returned at once, without entering the
        // table or being checked for existence.
        if (upper(resolved) != upper(own)) {
            return resolved;
        }
        // The candidate is the requesting drawing itself: the requested name in its folder.
        std::string there = folderOf(own) + fileNameOf(requested);
        // Emptying the candidate here lets the search below continue, so the drawing is not handed
        // out as its own reference.
        candidate = isFile(there) && upper(canonical(there)) != upper(own) ? there : std::string();
    }
    if (hint == kCompiledShapeFile && !endsWithNoCase(name, "SHX")) name += ".SHX";
    std::string key = fileNameOf(name);
    auto it = m_FileTable.find(key);
    if (it != m_FileTable.end()) return it->second.rfind("<", 0) == 0 ? std::string() : it->second;
    std::string found = candidate;
    if (found.empty()) {
        std::string extra = m_strExtraFolder.GetString();
        // Only shape files look in the extra folder; images and references use the noted folders
        // alone.
        if (hint == kCompiledShapeFile && !extra.empty() && isFile(extra + key)) found = extra + key;
        for (auto f = m_SearchFolders.begin(); found.empty() && f != m_SearchFolders.end(); ++f)
            if (isFile(*f + key)) found = *f + key;
    }
    if (found.empty()) {
        CString substitute;
        found = AskForXrefFile(CString(requested.c_str()), substitute).GetString();
        // A substitute takes precedence over the chosen path and is remembered so that
        // CloseDrawing can delete it.
        if (!substitute.IsEmpty()) {
            found = substitute.GetString();
            m_TempFiles.push_back(found);
        }
    }
    if (found.empty()) {
        m_FileTable[key] = kNotFound;
        return {};
    }
    found = canonical(found);
    m_FileTable[key] = found;
    NoteFolder(found);
    return found;
}

std::string CTDwg::findFile(const std::string& fileName, const OdDbDatabase* db, OdFindFileHint hint) {
    if (fileName.empty()) return {};
    // A null database means the host's current one. TrueType results are passed on as found, with
    // no table and no internal font in their place.
    std::string candidate = OdDbHostAppServices::findFile(fileName, db ? db : database(), hint);
    switch (hint) {
    case kFontFile: return FindFont(fileName, candidate);
    case kTrueTypeFontFile: return candidate;
    case kCompiledShapeFile:
    case kEmbeddedImageFile:
    case kXRefDrawing: return FindOther(fileName, candidate, hint);
    default: return candidate;
    }
}

std::string CTDwg::findFileForDrawing(const std::string& name, int hint) {
    return findFile(name, database(), OdFindFileHint(hint));
}

// --- drawing context -------------------------------------------------------------

void CTDwg::CheckAbort() {
    if (m_pRenderCallBack) m_pRenderCallBack->CheckAbort();
}

// Takes ownership and deletes the previous hook.
void CTDwg::SetRenderCallBack(CDDRenderCallBack* callback) { m_pRenderCallBack.reset(callback); }

void CTDwg::openDrawable(size_t) { CheckAbort(); }

// Either setting alone is enough to request styles, since plotStyle supplies both the widths and
// the black override.
OdPlotStyleType CTDwg::plotStyleType() const {
    return m_bLineWeights || m_bBlackAndWhite ? OdPlotStyleType::ByColor : OdPlotStyleType::None;
}

void CTDwg::plotStyle(int penNumber, OdPsPlotStyleData& data) const {
    // -1 stands for no width. The colour fields are left untouched unless black and white is on.
    data.lineWeight = m_bLineWeights ? m_PenTable.GetWidthMM(penNumber) : -1;
    if (m_bBlackAndWhite) {
        data.colorOverride = true;
        data.color = RGB(0, 0, 0);
    }
}

void CTDwg::plotStyle(const std::string&, OdPsPlotStyleData& data) const {
    // Named styles all get the same 0.13, whatever the name; the pen table is not consulted.
    data.lineWeight = m_bLineWeights ? 0.13 : -1;
    if (m_bBlackAndWhite) {
        data.colorOverride = true;
        data.color = RGB(0, 0, 0);
    }
}

// --- pen table owner ---------------------------------------------------------------

BOOL CTDwg::LoadPlotStyleTable(const CString& path) {
    auto t = OdPsPlotStyleTable::load(path.GetString());
    // A failed load leaves the earlier table in use.
    if (!t) return FALSE;
    m_pPlotStyles = t;
    return TRUE;
}

void CTDwg::ReleasePlotStyleTable() { m_pPlotStyles.reset(); }

double CTDwg::GetPenLineWeight(int pen) const { return m_pPlotStyles ? m_pPlotStyles->lineWeight(pen) : -1; }

// --- the vector database's view ------------------------------------------------------

IDwgHost* CTDwg::GetDwgHost() {
    // Made on first demand and owned by this host, so callers must not delete the pointer.
    if (!m_pVdbHost) m_pVdbHost = std::make_unique<VdbHost>(*this);
    return m_pVdbHost.get();
}

CVecExport* CTDwg::VdbHost::CreateAutoCADExporter() { return new CVecExportAutoCAD(&m_dwg); }
