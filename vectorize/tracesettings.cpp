// The vectorisation parameter set: profile, archive and XML forms, the factory
// sets.
#include "vectorize/tracesettings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "afxwin.h"
#include "common/txml.h"
#include "platform/winapi/settingsstore.h"
#include "raster/craster.h"

IMPLEMENT_SERIAL(CVLayer, CObject, 1)
IMPLEMENT_SERIAL(CVSettings, CObject, 1)

int CVSettings::* const CVSettings::kParams[CVSettings::kParamCount] = {
    &CVSettings::details, &CVSettings::nois,     &CVSettings::lines,      &CVSettings::lwidth,
    &CVSettings::dpi,     &CVSettings::segs,     &CVSettings::polarcbez,  &CVSettings::laysep,
    &CVSettings::penass,  &CVSettings::minpath,  &CVSettings::minlink,    &CVSettings::compdist,
    &CVSettings::angdiff, &CVSettings::widthadapt, &CVSettings::maxradie, &CVSettings::minradie,
};

namespace {

// "TraceSettings" holds every parameter but dpi, in storage order.
int CVSettings::* const kProfileParams[15] = {
    &CVSettings::details,  &CVSettings::nois,     &CVSettings::lines,   &CVSettings::lwidth,
    &CVSettings::segs,     &CVSettings::polarcbez, &CVSettings::laysep, &CVSettings::penass,
    &CVSettings::minpath,  &CVSettings::minlink,  &CVSettings::compdist, &CVSettings::angdiff,
    &CVSettings::widthadapt, &CVSettings::maxradie, &CVSettings::minradie,
};

// The XML attributes: every parameter but widthadapt.
struct XmlParam {
    const char* attrib;
    int CVSettings::* member;
};
const XmlParam kXmlParams[15] = {
    {"details", &CVSettings::details},   {"nois", &CVSettings::nois},         {"lines", &CVSettings::lines},
    {"lwidth", &CVSettings::lwidth},     {"dpi", &CVSettings::dpi},           {"segs", &CVSettings::segs},
    {"polarcbez", &CVSettings::polarcbez}, {"laysep", &CVSettings::laysep},   {"penass", &CVSettings::penass},
    {"minpath", &CVSettings::minpath},   {"minlink", &CVSettings::minlink},   {"compdist", &CVSettings::compdist},
    {"angdiff", &CVSettings::angdiff},   {"maxradie", &CVSettings::maxradie}, {"minradie", &CVSettings::minradie},
};

// Document schema from which the archive form holds the reserved integer.
constexpr int kReservedIntSchema = 31;

// Sections of the program's own settings, which no set may take over.
const char* const kReservedSections[] = {"ProgramDefault", "SettingsList", "Settings",
                                         "MarkupDefault",  "EasySize",     "Glyph kit"};
constexpr int kMaxNameBytes = 255;

// The factory sets: the fourteen stored parameters but minradie (0), then up to
// four rules.
struct FactoryRule {
    const char* name;
    int upto, width, color;
};
struct FactorySet {
    const char* name;
    int values[14];  // details nois lines lwidth segs polarcbez laysep penass minpath minlink compdist angdiff widthadapt maxradie
    const FactoryRule* rules;
};
const FactoryRule kStandardRules[4] = {
    {"Layer 1", 0, 0, 0}, {"Layer 2", 45, 35, 255}, {"Layer 3", 80, 70, 65280}, {"Layer 4", 200, 100, 16711680}};
const FactoryRule kContourRules[4] = {
    {"Under", 0, 0, 0}, {"1 meter", 45, 20, 16711680}, {"5 meter", 80, 50, 255}, {"Over", 200, 0, 0}};
const FactorySet kFactorySets[9] = {
    {"<Morvalen>", {35, 2, 20, 12, 3, 0, 0, 0, 26, 26, 20, 25, 1, 100}, kStandardRules},
    {"Exploded view", {20, 2, 10, 12, 3, 2, 0, 0, 26, 26, 20, 25, 1, 100}, kStandardRules},
    {"Pump", {30, 2, 20, 12, 3, 0, 0, 0, 26, 10, 20, 25, 1, 100}, kStandardRules},
    {"Outline", {10, 2, 10, 0, 3, 2, 0, 0, 26, 10, 20, 25, 0, 100}, nullptr},
    {"Contour", {25, 2, 20, 12, 3, 2, 1, 0, 26, 10, 20, 25, 1, 100}, kContourRules},
    {"Cadastral", {10, 2, 20, 8, 3, 0, 0, 0, 26, 10, 10, 25, 1, 10}, kStandardRules},
    {"Architecture", {20, 2, 20, 12, 3, 0, 0, 0, 26, 10, 20, 25, 1, 100}, kStandardRules},
    {"Mechanical", {30, 2, 20, 12, 3, 0, 0, 0, 26, 10, 32, 25, 1, 100}, kStandardRules},
    {"Logotype", {10, 2, 20, 0, 3, 2, 0, 0, 26, 10, 20, 25, 0, 100}, nullptr},
};

// Reads one decimal number at *p the way "%d" does (leading blanks, a sign,
// digits, stopping at the first other character) and moves *p behind it. The
// value saturates at [lo, hi]. false, *p unchanged, when no digit follows.
bool ScanNumber(const char** p, long long lo, long long hi, long long* out) {
    const char* s = *p;
    while (*s && std::isspace(static_cast<unsigned char>(*s))) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    long long v = 0;
    constexpr long long kCap = 1000000000000LL;  // well beyond every range used
    for (; std::isdigit(static_cast<unsigned char>(*s)); ++s)
        if (v < kCap) v = v * 10 + (*s - '0');
    if (negative) v = -v;
    *out = std::clamp(v, lo, hi);
    *p = s;
    return true;
}
bool ScanInt(const char** p, int* out) {
    long long v = 0;
    if (!ScanNumber(p, INT_MIN, INT_MAX, &v)) return false;
    *out = int(v);
    return true;
}
// A colour: signed or unsigned 32-bit text, kept as its 32 bits.
bool ScanColor(const char** p, int* out) {
    long long v = 0;
    if (!ScanNumber(p, INT_MIN, UINT32_MAX, &v)) return false;
    *out = int(uint32_t(v));
    return true;
}
// A whole text as one number; 0 when it starts with none.
int TextToInt(const CString& text) {
    const char* p = text.GetString();
    int v = 0;
    return ScanInt(&p, &v) ? v : 0;
}
int TextToColor(const CString& text) {
    const char* p = text.GetString();
    int v = 0;
    return ScanColor(&p, &v) ? v : 0;
}

// "upto width color" of an "LS<k>" value; missing numbers stay 0.
void ParseRule(const CString& text, CVLayer* rule) {
    const char* p = text.GetString();
    if (!ScanInt(&p, &rule->upto) || !ScanInt(&p, &rule->width)) return;
    ScanColor(&p, &rule->color);
}

bool EqualsNoCase(const std::string& a, const char* b) {
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
// Profile section and value names compare without regard to ASCII case.
bool SameName(const CString& a, const CString& b) { return EqualsNoCase(a.str(), b.GetString()); }

// The number k of a value named "<prefix><k>" (k from 1, any case), else 0.
long long NumberedName(const std::string& valueName, char prefix1, char prefix2 = 0) {
    size_t at = 0;
    if (valueName.empty() || std::toupper(static_cast<unsigned char>(valueName[at++])) != prefix1) return 0;
    if (prefix2 && (valueName.size() < 2 || std::toupper(static_cast<unsigned char>(valueName[at++])) != prefix2))
        return 0;
    if (at >= valueName.size()) return 0;
    long long k = 0;
    for (; at < valueName.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(valueName[at]);
        if (!std::isdigit(c)) return 0;
        if (k < 1000000000000LL) k = k * 10 + (c - '0');
    }
    return k;
}

CString Entry(const char* format, long long k) {
    CString s;
    s.Format(format, k);
    return s;
}

// The names of the values of a profile section of the application, in name order.
std::vector<std::string> ProfileValueNames(CWinApp* app, LPCTSTR section) {
    auto store = CSettingsStore::ForCurrentUser();
    if (!store) return {};
    return store->EnumValues(app->GetRegistryKeyPath(section).str());
}

// Switches the application's profile name for the lifetime of the object.
class CProfileNameSwitch {
public:
    CProfileNameSwitch(CWinApp* app, LPCTSTR profileName)
        : m_app(app), m_saved(app->m_strProfileName), m_savedPsz(app->m_pszProfileName),
          m_pointedAtString(app->m_pszProfileName == app->m_strProfileName.GetString()) {
        m_app->m_strProfileName = profileName;
        m_app->m_pszProfileName = m_app->m_strProfileName;
    }
    ~CProfileNameSwitch() {
        m_app->m_strProfileName = m_saved;
        m_app->m_pszProfileName = m_pointedAtString ? m_app->m_strProfileName.GetString() : m_savedPsz;
    }
    CProfileNameSwitch(const CProfileNameSwitch&) = delete;
    CProfileNameSwitch& operator=(const CProfileNameSwitch&) = delete;

private:
    CWinApp* m_app;
    CString m_saved;
    LPCTSTR m_savedPsz;
    bool m_pointedAtString;
};

// While a set's rules are read from an archive: the CVLayer whose Serialize
// ran last. A rule read through ReadObject is new (and ours) only when its
// Serialize ran; otherwise the archive referred back to an object that has an
// owner already.
thread_local const CVLayer* t_lastLayerRead = nullptr;

}  // namespace

// ---------------------------------------------------------------- CVLayer

void CVLayer::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << upto << width << color;
    } else {
        ar >> upto >> width >> color;
        t_lastLayerRead = this;
    }
}

// ---------------------------------------------------------------- copy, compare, rules

CVSettings::CVSettings(const CVSettings& other) : CObject() { CopyFrom(other); }

CVSettings& CVSettings::operator=(const CVSettings& other) {
    if (this != &other) {
        CVSettings copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CVSettings::CVSettings(CVSettings&& other) noexcept : CObject() { *this = std::move(other); }

CVSettings& CVSettings::operator=(CVSettings&& other) noexcept {
    if (this != &other) {
        name = std::move(other.name);
        for (auto param : kParams) this->*param = other.*param;
        layers = std::move(other.layers);
    }
    return *this;
}

void CVSettings::CopyFrom(const CVSettings& other) {
    name = other.name;
    for (auto param : kParams) this->*param = other.*param;
    layers.clear();
    for (const auto& [layerName, rule] : other.layers) layers[layerName] = std::make_unique<CVLayer>(*rule);
}

bool operator==(const CVSettings& a, const CVSettings& b) {
    if (a.name != b.name || a.layers.size() != b.layers.size()) return false;
    for (auto param : CVSettings::kParams)
        if (a.*param != b.*param) return false;
    auto ib = b.layers.begin();
    for (const auto& [layerName, rule] : a.layers) {
        if (layerName != ib->first || !(*rule == *ib->second)) return false;
        ++ib;
    }
    return true;
}

CVLayer* CVSettings::FindLayer(const CString& layerName) const {
    auto it = layers.find(layerName);
    return it == layers.end() ? nullptr : it->second.get();
}

CVLayer* CVSettings::SetLayer(const CString& layerName, int upto, int width, int color) {
    auto& slot = layers[layerName];
    slot = std::make_unique<CVLayer>(upto, width, color);
    return slot.get();
}

std::vector<std::pair<CString, CVLayer>> CVSettings::GetLayersByUpto() const {
    std::vector<std::pair<CString, CVLayer>> out;
    out.reserve(layers.size());
    for (const auto& [layerName, rule] : layers) out.emplace_back(layerName, CVLayer(rule->upto, rule->width, rule->color));
    std::stable_sort(out.begin(), out.end(),
                     [](const auto& a, const auto& b) { return a.second.upto < b.second.upto; });
    return out;
}

// ---------------------------------------------------------------- profile form

BOOL CVSettings::IsValidName(LPCTSTR setName) {
    if (!setName || !*setName) return FALSE;
    const std::string s(setName);
    if (s.size() > size_t(kMaxNameBytes)) return FALSE;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F || c == '\\') return FALSE;
        // U+0080 to U+009F, the second block of control characters.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(s[i + 1]) <= 0x9F)
            return FALSE;
    }
    for (const char* reserved : kReservedSections)
        if (EqualsNoCase(s, reserved)) return FALSE;
    return TRUE;
}

BOOL CVSettings::Load(LPCTSTR setName) {
    CWinApp* app = AfxGetApp();
    if (!app || !IsValidName(setName)) return FALSE;
    const CString traceSettings = app->GetProfileString(setName, "TraceSettings");
    if (traceSettings.IsEmpty()) return FALSE;

    CVSettings loaded(*this);
    loaded.name = setName;
    const char* p = traceSettings.GetString();
    for (auto param : kProfileParams)
        if (!ScanInt(&p, &(loaded.*param))) break;
    loaded.minradie = 0;

    loaded.layers.clear();
    for (long long k = 1;; ++k) {
        const CString layerName = app->GetProfileString(setName, Entry("LN%lld", k));
        if (layerName.IsEmpty()) break;
        auto rule = std::make_unique<CVLayer>();
        ParseRule(app->GetProfileString(setName, Entry("LS%lld", k)), rule.get());
        loaded.layers[layerName] = std::move(rule);
    }
    *this = std::move(loaded);
    return TRUE;
}

BOOL CVSettings::LoadFromList(int index) { return LoadFromListIn(index, true); }

BOOL CVSettings::LoadFromListIn(int index, bool dropBroken) {
    CWinApp* app = AfxGetApp();
    if (!app || index < 1) return FALSE;
    const CString entry = Entry("S%lld", index);
    const CString setName = app->GetProfileString(kListSection, entry);
    if (setName.IsEmpty()) return FALSE;
    if (Load(setName)) return TRUE;
    if (dropBroken) app->WriteProfileString(kListSection, entry, nullptr);
    return FALSE;
}

void CVSettings::Delete() {
    CWinApp* app = AfxGetApp();
    if (!app) return;

    // Every listed name, gaps included, by entry number; each kept once.
    std::vector<std::pair<long long, std::string>> entries;
    for (const std::string& valueName : ProfileValueNames(app, kListSection))
        if (const long long k = NumberedName(valueName, 'S')) entries.emplace_back(k, valueName);
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CString> kept;
    for (const auto& [k, valueName] : entries) {
        const CString listed = app->GetProfileString(kListSection, valueName.c_str());
        app->WriteProfileString(kListSection, valueName.c_str(), nullptr);
        if (listed.IsEmpty() || SameName(listed, name)) continue;
        if (std::none_of(kept.begin(), kept.end(), [&](const CString& n) { return SameName(n, listed); }))
            kept.push_back(listed);
    }
    for (size_t i = 0; i < kept.size(); ++i)
        app->WriteProfileString(kListSection, Entry("S%lld", static_cast<long long>(i + 1)), kept[i]);

    // The set's own values; a refused name names no set section.
    if (!IsValidName(name)) return;
    for (const std::string& valueName : ProfileValueNames(app, name)) {
        if (EqualsNoCase(valueName, "TraceSettings") || NumberedName(valueName, 'L', 'N') ||
            NumberedName(valueName, 'L', 'S'))
            app->WriteProfileString(name, valueName.c_str(), nullptr);
    }
}

BOOL CVSettings::Save() {
    CWinApp* app = AfxGetApp();
    if (!app || !IsValidName(name)) return FALSE;
    Delete();

    BOOL ok = TRUE;
    long long i = 1;
    while (!app->GetProfileString(kListSection, Entry("S%lld", i)).IsEmpty()) ++i;
    ok &= app->WriteProfileString(kListSection, Entry("S%lld", i), name);
    // A list value named like the set goes, unless that name is one of the
    // list's own entries (a set called "S1").
    if (!NumberedName(name.str(), 'S')) app->WriteProfileString(kListSection, name, nullptr);

    CString traceSettings;
    for (auto param : kProfileParams)
        traceSettings.AppendFormat(traceSettings.IsEmpty() ? "%d" : " %d", this->*param);
    ok &= app->WriteProfileString(name, "TraceSettings", traceSettings);

    // An empty layer name would end the list of rules when it is read back.
    long long k = 1;
    for (const auto& [layerName, rule] : layers) {
        if (layerName.IsEmpty()) continue;
        CString values;
        values.Format("%d %d %d", rule->upto, rule->width, rule->color);
        ok &= app->WriteProfileString(name, Entry("LN%lld", k), layerName);
        ok &= app->WriteProfileString(name, Entry("LS%lld", k), values);
        ++k;
    }
    return ok;
}

void CVSettings::InitDefaults() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    if (!LoadFromList(1)) {
        // The older edition's sets, read from its profile without changing it.
        int copied = 0;
        for (int i = 1;; ++i) {
            BOOL found;
            {
                CProfileNameSwitch older(app, kOlderProfileName);
                found = LoadFromListIn(i, false);
            }
            if (!found) break;
            if (Save()) ++copied;
        }
        if (copied > 0) {
            Load(kDefaultName);
            return;
        }
    }
    for (const FactorySet& row : kFactorySets) {
        name = row.name;
        const int savedDpi = dpi;
        for (int j = 0; j < 14; ++j) this->*kProfileParams[j] = row.values[j];
        dpi = savedDpi;
        minradie = 0;
        layers.clear();
        for (int r = 0; row.rules && r < 4 && row.rules[r].name && *row.rules[r].name; ++r)
            SetLayer(row.rules[r].name, row.rules[r].upto, row.rules[r].width, row.rules[r].color);
        Save();
    }
    Load(kDefaultName);
}

// ---------------------------------------------------------------- XML form

BOOL CVSettings::WriteXml(CTXml* xml) const {
    if (!xml || !xml->AddElem("VSettings")) return FALSE;
    for (const XmlParam& a : kXmlParams) xml->SetAttrib(a.attrib, this->*a.member);
    xml->IntoElem();
    BOOL ok = xml->AddElem("Name", name);
    ok &= xml->AddElem("Layers");
    xml->IntoElem();
    for (const auto& [layerName, rule] : layers) {
        ok &= xml->AddElem("Layer", layerName);
        xml->SetAttrib("upto", rule->upto);
        xml->SetAttrib("width", rule->width);
        CString color;
        color.Format("%lu", static_cast<unsigned long>(static_cast<uint32_t>(rule->color)));
        xml->SetAttrib("color", color.GetString());
    }
    xml->OutOfElem();
    xml->OutOfElem();
    return ok;
}

BOOL CVSettings::ReadXml(CTXml* xml) {
    if (!xml) return FALSE;
    xml->ResetMainPos();
    if (!xml->FindElem("VSettings")) return FALSE;

    CVSettings read(*this);
    for (const XmlParam& a : kXmlParams) read.*a.member = TextToInt(xml->GetAttrib(a.attrib));
    read.layers.clear();
    if (xml->IntoElem()) {
        if (xml->FindFirstElem("Name")) read.name = xml->GetData();
        if (xml->FindFirstElem("Layers") && xml->IntoElem()) {
            xml->ResetMainPos();
            while (xml->FindElem("Layer")) {
                auto rule = std::make_unique<CVLayer>(TextToInt(xml->GetAttrib("upto")),
                                                      TextToInt(xml->GetAttrib("width")),
                                                      TextToColor(xml->GetAttrib("color")));
                read.layers[xml->GetData()] = std::move(rule);
            }
            xml->OutOfElem();
        }
        xml->OutOfElem();
    }
    *this = std::move(read);
    return TRUE;
}

// ---------------------------------------------------------------- archive form

void CVSettings::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << name;
        for (auto param : kParams) ar << this->*param;
        ar << int(0);
        ar.WriteCount(layers.size());
        for (const auto& [layerName, rule] : layers) {
            ar << layerName;
            ar.WriteObject(rule.get());
        }
        return;
    }

    CVSettings read;
    ar >> read.name;
    for (auto param : kParams) ar >> read.*param;
    read.minradie = 0;
    if (g_nSchemaVersion >= kReservedIntSchema) {
        int reserved = 0;
        ar >> reserved;
    }
    const DWORD_PTR count = ar.ReadCount();
    // Each rule takes a name prefix and an object tag at least.
    ar.CheckRemaining(count, 3);
    for (DWORD_PTR i = 0; i < count; ++i) {
        CString layerName;
        ar >> layerName;
        t_lastLayerRead = nullptr;
        CObject* object = ar.ReadObject(RUNTIME_CLASS(CVLayer));
        CVLayer* rule = static_cast<CVLayer*>(object);
        if (!rule) AfxThrowArchiveException(CArchiveException::badIndex, ar.m_strFileName);
        // A rule named by a back reference belongs to whoever read it first.
        std::unique_ptr<CVLayer> owned(rule == t_lastLayerRead ? rule : new CVLayer(*rule));
        read.layers[layerName] = std::move(owned);
    }
    *this = std::move(read);
}
