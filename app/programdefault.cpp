/*
 * Holds the program's settings as plain members and moves them between memory and the current
 * user's settings store. One table ties a key to its member, its stored form and its default;
 * loading, saving and access by key all go through it, so a new setting needs a member and a row.
 * The constructor loads the values and sets the "Changed" mark to 0; the destructor offers them
 * for writing together with a mark of 1, on condition that the mark is not 1 already. Changes made
 * in between stay in memory until Save or the destructor.
 */
#include "app/programdefault.h"

#include "afxwin.h"
#include "app/regvalue.h"
#include "common/sysutil.h"
#include "platform/winapi/settingsstore.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* kSection = "ProgramDefault";
// Not a row of the table, as it is no setting: it tells a finishing object whether another has
// already written its values since the mark was last cleared.
constexpr const char* kChanged = "Changed";
constexpr UINT kIdsInch = 17816;

// How a value is stored and what its default is.
enum class Kind {
    Int,          // DWORD, default nInt
    String,       // string, default pszText
    Path,         // string, default the program's folder + pszText
    Scale,        // DWORD of thousandths into a double, default nInt
    Linetypes,    // string, empty: the default line types
    WaterMarks,   // binary, missing or empty: the default watermark
    NotRead,      // DWORD, not read, set to nInt at load
};

// A row sets just the member pointer that fits its kind and leaves the others null; GetValue and
// SetValue use that as their type check. The watermark row has none, so Load and AddSavedValues
// name m_aWaterMarks directly and it cannot be reached by key.
struct Entry {
    const char* key;
    Kind kind;
    int CDefault::*pInt;
    CString CDefault::*pText;
    double CDefault::*pScale;
    int nInt;
    const char* pszText;
    // False for values that are read from the store but left out when saving.
    bool saved;
};

Entry I(const char* key, int CDefault::*p, int def, bool saved = true) {
    return {key, Kind::Int, p, nullptr, nullptr, def, nullptr, saved};
}
Entry S(const char* key, CString CDefault::*p, const char* def) {
    return {key, Kind::String, nullptr, p, nullptr, 0, def, true};
}
Entry P(const char* key, CString CDefault::*p, const char* relative) {
    return {key, Kind::Path, nullptr, p, nullptr, 0, relative, true};
}
// The default is given in thousandths like the stored number, so 1000 means a scale of 1.0.
Entry D(const char* key, double CDefault::*p, int def) {
    return {key, Kind::Scale, nullptr, nullptr, p, def, nullptr, true};
}

using C = CDefault;

// Every value in load order (which is also the order of the save).
const std::vector<Entry>& Table() {
    // Built at the first call and kept until the program ends, so the pointers FindEntry hands out
    // stay valid.
    static const std::vector<Entry> table = {
        I("AutoMark", &C::m_nAutoMark, 1),
        I("ObjectInfo", &C::m_nObjectInfo, 1),
        {"Linetypes", Kind::Linetypes, nullptr, &C::m_strLinetypes, nullptr, 0, nullptr, true},
        P("PaperPath", &C::m_strPaperPath, "PaperViews\\"),
        P("SymbolPath", &C::m_strSymbolPath, "Symbols\\Fire\\"),
        P("FileBrowserPath", &C::m_strFileBrowserPath, "Examples\\"),
        S("FileBrowserFilter", &C::m_strFileBrowserFilter, "*.*"),
        I("FileBrowserSel", &C::m_nFileBrowserSel, -1),
        I("FileBrowserSingle", &C::m_nFileBrowserSingle, 0),
        I("FileBrowserTime", &C::m_nFileBrowserTime, 3),
        I("AssocInited", &C::m_nAssocInited, 0),
        S("ProgVersion", &C::m_strProgVersion, "0.0.0.0"),
        S("Setting", &C::m_strSetting, "<Morvalen>"),
        I("SnapAperture", &C::m_nSnapAperture, 10),
        I("VectorSnap", &C::m_nVectorSnap, 0),
        I("RasterSnap", &C::m_nRasterSnap, 0),
        I("Polyline", &C::m_nPolyline, 0),
        I("EraseToolPixel", &C::m_nEraseToolPixel, 5),
        I("LineToolPixel", &C::m_nLineToolPixel, 2),
        I("PenToolPixel", &C::m_nPenToolPixel, 2),
        S("SHXLib", &C::m_strSHXLib, ""),
        S("Unit", &C::m_strUnit, "mm"),
        I("DefUnit", &C::m_nDefUnit, 0),
        S("Font", &C::m_strFont, "Arial"),
        I("FontSize", &C::m_nFontSize, 10),
        I("FontItalic", &C::m_nFontItalic, 0),
        I("FontWeight", &C::m_nFontWeight, 400),
        I("DWGUnits", &C::m_nDWGUnits, 0),
        I("Scanner", &C::m_nScanner, 0),
        I("ScannerType", &C::m_nScannerType, 0),
        S("ScannerProgram", &C::m_strScannerProgram, ""),
        P("OCRDefNet", &C::m_strOCRDefNet, "DefNet.ndb"),
        I("OCRScanMin", &C::m_nOCRScanMin, 15),
        I("OCRScanMax", &C::m_nOCRScanMax, 100),
        I("OCRScanSingel", &C::m_nOCRScanSingel, 0),
        I("OCRScanAlg", &C::m_nOCRScanAlg, 0),
        I("OCRNetAlg", &C::m_nOCRNetAlg, 5),
        I("OCRTollerans", &C::m_nOCRTollerans, 60),
        I("ShowPreview", &C::m_nShowPreview, 1),
        I("Hpglbw", &C::m_nHpglbw, 0),
        I("ShowLVQ", &C::m_nShowLVQ, 1),
        I("AskForXref", &C::m_nAskForXref, 1),
        I("AskForSHX", &C::m_nAskForSHX, 0),
        I("DarkDWG", &C::m_nDarkDWG, 0),
        I("BwDWG", &C::m_nBwDWG, 0),
        I("ShowOnlyPlotLayers", &C::m_nShowOnlyPlotLayers, 0),
        I("ThickLinesDWG", &C::m_nThickLinesDWG, 0),
        I("UseSHXLib", &C::m_nUseSHXLib, 1),
        I("UseLVQLib", &C::m_nUseLVQLib, 0),
        S("LvqLib", &C::m_strLvqLib, ""),
        I("CurLinewidth", &C::m_nCurLinewidth, 0),
        I("PWbPaperHead", &C::m_nPWbPaperHead, 0),
        I("PWbFileName", &C::m_nPWbFileName, 0),
        I("PWbTime", &C::m_nPWbTime, 0),
        I("PWbScale", &C::m_nPWbScale, 0),
        I("PWbText", &C::m_nPWbText, 0),
        S("PWstrText", &C::m_strPWstrText, ""),
        I("PWiWhat", &C::m_nPWiWhat, 0),
        I("PWbFit", &C::m_nPWbFit, 1),
        D("PWscale1", &C::m_dPWscale1, 1000),
        D("PWscale2", &C::m_dPWscale2, 1000),
        I("PWm_bUsePenwidth", &C::m_nPWmUsePenwidth, 0),
        I("PWm_PenBW", &C::m_nPWmPenBW, 1),
        I("PWm_XPos", &C::m_nPWmXPos, 1),
        I("PWm_YPos", &C::m_nPWmYPos, 1),
        I("PWm_Pages", &C::m_nPWmPages, 0),
        I("PWnoMargins", &C::m_nPWnoMargins, 0),
        I("Print_Fast", &C::m_nPrintFast, 1),
        I("WatermarkBehavior", &C::m_nWatermarkBehavior, 0),
        I("PrintWaterMark", &C::m_nPrintWaterMark, 0),
        {"WaterMarks", Kind::WaterMarks, nullptr, nullptr, nullptr, 0, nullptr, true},
        S("PWRname", &C::m_strPWRname, ""),
        S("PWRdesc", &C::m_strPWRdesc, ""),
        I("PWRsize", &C::m_nPWRsize, 0),
        I("PWRformat", &C::m_nPWRformat, -1),
        I("PWRdpi", &C::m_nPWRdpi, 0),
        I("PWRcolor", &C::m_nPWRcolor, 0),
        I("PWRopen", &C::m_nPWRopen, 0),
        I("PWRmulti", &C::m_nPWRmulti, 0),
        P("DWGLayerDescFile", &C::m_strDWGLayerDescFile, "Default.lst"),
        I("PdfAuto", &C::m_nPdfAuto, 1),
        I("PdfXSize", &C::m_nPdfXSize, 2970000),
        I("PdfYSize", &C::m_nPdfYSize, 2100000),
        I("PdfDpi", &C::m_nPdfDpi, 300),
        I("PdfColor", &C::m_nPdfColor, 1),
        I("PdfAll", &C::m_nPdfAll, 1),
        I("PdfMargin", &C::m_nPdfMargin, 10),
        I("PdfOrigin", &C::m_nPdfOrigin, 0),
        I("Filled", &C::m_nFilled, 1),
        I("AutoCrop", &C::m_nAutoCrop, 0, false),
        I("InitialTool", &C::m_nInitialTool, 13, false),
        I("DisableFunctions", &C::m_nDisableFunctions, 0, false),
        I("DevPanels", &C::m_nDevPanels, 0, false),
        {"AntiAliasing", Kind::NotRead, &C::m_nAntiAliasing, nullptr, nullptr, 4, nullptr, true},
    };
    return table;
}

// The fallback covers a missing resource as well as an empty one.
CString StringOr(UINT id, const char* fallback) {
    CString s;
    if (!AfxLoadString(id, s) || s.IsEmpty()) s = fallback;
    return s;
}

// A line-type name inside single quotes.
CString QuoteName(const CString& name) {
    // Escapes what would end or break a single-quoted attribute. Each character of the name is
    // looked at once, so the ampersand of an inserted entity is not escaped again.
    CString out;
    for (int i = 0; i < name.GetLength(); ++i) {
        char c = name[i];
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '\'') out += "&apos;";
        else out += c;
    }
    return out;
}

}  // namespace

// Load uses the store and the key, so both must be set before the body runs.
CDefault::CDefault() : m_pStore(CSettingsStore::ForCurrentUser()), m_strKey(GetSectionKey()) {
    Load();
    // Cleared after loading: from now on the destructor of this object may write again.
    m_pStore->SetInt(m_strKey.str(), kChanged, 0);
}

CDefault::~CDefault() {
    CSettingsBatch batch;
    AddSavedValues(batch);
    batch.SetInt(m_strKey.str(), kChanged, 1);
    const std::string key = m_strKey.str();
    // The condition handed to Apply. If two programs have both started, the first to end sets the
    // mark to 1 and the condition is false for the second. A missing mark, one of another type or
    // one with another value counts as not saved.
    auto notSavedYet = [&key](const CSettingsStore::Key& root) {
        const CSettingsStore::Value* v = CSettingsStore::FindValue(root, key, kChanged);
        // The DWORD 1 as its four bytes, lowest first.
        return !(v && v->type == REG_DWORD && v->data == std::vector<BYTE>{1, 0, 0, 0});
    };
    m_pStore->Apply(batch, notSavedYet);   // a failed write is not reported
}

CString CDefault::GetSectionKey() { return GetAppKeyPath(kSection); }

namespace {
// Compares exactly, including case. A null key finds nothing, which lets the accessors pass theirs
// on unchecked.
const Entry* FindEntry(const char* key) {
    if (!key) return nullptr;
    for (const Entry& e : Table())
        if (std::strcmp(e.key, key) == 0) return &e;
    return nullptr;
}
}  // namespace

// Returns FALSE and leaves value alone for an unknown key or one of another type; there is no
// conversion between types.
BOOL CDefault::GetValue(const char* key, int& value) const {
    const Entry* e = FindEntry(key);
    if (!e || !e->pInt) return FALSE;
    value = this->*e->pInt;
    return TRUE;
}

// Gives the scale itself, not the stored thousandths: 1.0 where the store holds 1000.
BOOL CDefault::GetValue(const char* key, double& value) const {
    const Entry* e = FindEntry(key);
    if (!e || !e->pScale) return FALSE;
    value = this->*e->pScale;
    return TRUE;
}

BOOL CDefault::GetValue(const char* key, CString& value) const {
    const Entry* e = FindEntry(key);
    if (!e || !e->pText) return FALSE;
    value = this->*e->pText;
    return TRUE;
}

// Changes the member only, with no check of the range. A row whose saved flag is false accepts the
// value too, but it will not reach the store.
BOOL CDefault::SetValue(const char* key, int value) {
    const Entry* e = FindEntry(key);
    if (!e || !e->pInt) return FALSE;
    this->*e->pInt = value;
    return TRUE;
}

BOOL CDefault::SetValue(const char* key, double value) {
    const Entry* e = FindEntry(key);
    if (!e || !e->pScale) return FALSE;
    this->*e->pScale = value;
    return TRUE;
}

// A path is taken as given; the program's folder is put in front of defaults only.
BOOL CDefault::SetValue(const char* key, const CString& value) {
    const Entry* e = FindEntry(key);
    if (!e || !e->pText) return FALSE;
    this->*e->pText = value;
    return TRUE;
}

void CDefault::Load() {
    // The section as the file holds it now, read once.
    CSettingsStore::Key section;
    // When nothing is stored yet the section stays empty and each row below takes its default.
    m_pStore->ReadKey(m_strKey.str(), &section);
    for (const Entry& e : Table()) {
        const CSettingsStore::Value* stored = CSettingsStore::FindValue(section, "", e.key);
        DWORD n = 0;
        std::string text;
        switch (e.kind) {
        case Kind::Int:
            // A stored value that does not read as a number gives the default. The cast brings
            // negative values back: 4294967295 becomes -1.
            this->*e.pInt = stored && CSettingsStore::AsInt(*stored, &n) ? static_cast<int>(n) : e.nInt;
            break;
        // Whatever the store holds is ignored here, yet AddSavedValues still writes the member.
        case Kind::NotRead: this->*e.pInt = e.nInt; break;
        case Kind::Scale:
            // The default passes through the same conversion as a stored number.
            this->*e.pScale = ScaleFromStored(stored && CSettingsStore::AsInt(*stored, &n) ? n : DWORD(e.nInt));
            break;
        case Kind::String:
        case Kind::Path:
        case Kind::Linetypes:
            // A stored string wins even when it is empty, so a text the user has cleared does not
            // return to its default. Line types are the exception below.
            if (stored && CSettingsStore::AsString(*stored, &text)) this->*e.pText = CString(text.c_str());
            else if (e.kind == Kind::Path) this->*e.pText = GetProgramFilePath(e.pszText);
            else this->*e.pText = e.pszText ? e.pszText : "";
            // Catches a missing value too, since that row has no default text and ends up empty
            // above.
            if (e.kind == Kind::Linetypes && (this->*e.pText).IsEmpty()) this->*e.pText = GetDefaultLinetypes();
            break;
        case Kind::WaterMarks:
            // An empty block counts as missing, so the default watermark comes back.
            if (stored && !stored->data.empty()) m_aWaterMarks = stored->data;
            else m_aWaterMarks = GetDefaultWaterMarks();
            break;
        }
    }
    // The region has no rows in the table: it starts at 0 after each load and is not saved.
    m_dRegionLeft = m_dRegionTop = m_dRegionRight = m_dRegionBottom = 0;
}

void CDefault::AddSavedValues(CSettingsBatch& batch) {
    // Any unit other than "mm" is replaced by the inch text from the resources, or "inch" without
    // one. The member itself changes, not just the saved copy.
    if (m_strUnit != "mm") m_strUnit = StringOr(kIdsInch, "inch");
    const std::string key = m_strKey.str();
    for (const Entry& e : Table()) {
        if (!e.saved) continue;
        switch (e.kind) {
        case Kind::Int:
        // A negative value is stored as its unsigned counterpart, -1 as 4294967295, and Load casts
        // it back.
        case Kind::NotRead: batch.SetInt(key, e.key, static_cast<DWORD>(this->*e.pInt)); break;
        case Kind::Scale: batch.SetInt(key, e.key, ScaleToStored(this->*e.pScale)); break;
        case Kind::String:
        case Kind::Path:
        case Kind::Linetypes: batch.SetString(key, e.key, (this->*e.pText).str()); break;
        case Kind::WaterMarks: batch.SetBinary(key, e.key, m_aWaterMarks.data(), m_aWaterMarks.size()); break;
        }
    }
}

// Writes without the condition the destructor uses and does not touch the "Changed" mark, so a
// later destructor still decides by that mark alone.
BOOL CDefault::Save() {
    CSettingsBatch batch;
    AddSavedValues(batch);
    return m_pStore->Apply(batch) == ERROR_SUCCESS ? TRUE : FALSE;
}

CString CDefault::GetDefaultLinetypes() {
    struct Type {
        UINT id;
        const char* name;
        const char* tail;
    };
    // The id is that of the translated name, with the English one as fallback. The tail begins
    // with the quote that closes the name attribute, so the name must go directly in front of it.
    static const Type types[] = {
        {15, "Dashed", "' s0='60' s1='50'/>"},
        {16, "Dot dashed", "' s0='60' s1='28' s2='3' s3='28'/>"},
        {17, "Double dot dashed", "' s0='120' s1='28' s2='3' s3='28' s4='3' s5='28'/>"},
    };
    CString text = "<Linetypes>";
    for (const Type& t : types) text += "<Linetype name='" + QuoteName(StringOr(t.id, t.name)) + t.tail;
    text += "</Linetypes>";
    return text;
}

std::vector<BYTE> CDefault::GetDefaultWaterMarks() {
    static const char xml[] =
        "<WaterMarks><WaterMark text=\"Internal use only\" font=\"Arial\" ul=\"76,556\" ur=\"872,174\" "
        "ll=\"122,781\"/></WaterMarks>";
    return std::vector<BYTE>(xml, xml + sizeof xml);   // with the terminating zero
}

double CDefault::ScaleFromStored(DWORD nStored) { return nStored / 1000.0; }

DWORD CDefault::ScaleToStored(double dScale) {
    // The quotient of a stored number times 1000 can fall a hair short of the
    // number (1001 / 1000.0 * 1000 < 1001); the millionth lifts it back before
    // the truncation, far below what a typed scale can hold.
    const double t = dScale * 1000.0 + 1e-6;
    // Written as a negated comparison because each comparison with a NaN is false; t < 0 would let
    // it through to the cast.
    if (!(t >= 0)) return 0;   // negative or not a number
    // Converting a double beyond the DWORD range is undefined, so it stops at the largest value.
    if (t >= 4294967295.0) return 4294967295u;
    // Truncates: 1.5 gives 1500.000001 and so 1500, while 0.0005 gives 0.
    return static_cast<DWORD>(t);
}

CString GetProgramFilePath(LPCTSTR pszRelative) { return GetModuleFolderFile(pszRelative); }
