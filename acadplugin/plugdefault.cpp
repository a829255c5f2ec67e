// The plug-in's settings in its profile.
#include "acadplugin/plugdefault.h"

#include <cstring>

#include "afxwin.h"

CDefault::CDefault(const CString& moduleFolder) {
    // These defaults are complete before the profile is read, so each value is defined even if
    // nothing can be read.
    m_values = {
        {"Setting", true, 0, "<Morvalen>"},
        {"EraseToolPixel", false, 5, ""},
        {"LineToolPixel", false, 2, ""},
        {"PenToolPixel", false, 2, ""},
        {"Font", true, 0, "Arial"},
        {"FontSize", false, 10, ""},
        {"FontItalic", false, 0, ""},
        {"FontWeight", false, 400, ""},
        {"Scanner", false, 0, ""},
        {"ScannerType", false, 0, ""},
        {"CISWPath", true, 0, ""},
        {"OCRDefNet", true, 0, moduleFolder + "DefNet.ndb"},
        {"OCRScanMin", false, 15, ""},
        {"OCRScanMax", false, 100, ""},
        {"OCRScanSingel", false, 0, ""},
        {"OCRScanAlg", false, 0, ""},
        {"OCRNetAlg", false, 5, ""},
        {"OCRTollerans", false, 60, ""},
        {"FlatToolbar", false, 1, ""},
        {"LTLoadOnStart", false, 1, ""},
        {"m_ShowPreview", false, 1, ""},
        {"m_ShowToolbar", false, 1, ""},
    };
    CWinApp* app = AfxGetApp();
    if (!app) return;
    for (Value& v : m_values) {
        // The table's value goes in as the fallback, so a missing "FontWeight" stays 400 and a
        // stored 700 replaces it.
        if (v.text) v.string = app->GetProfileString(kSection, v.key, v.string);
        else v.number = int(app->GetProfileInt(kSection, v.key, v.number));
    }
}

CDefault::~CDefault() {
    CWinApp* app = AfxGetApp();
    if (!app) return;
    // Unchanged values are written too, so after the first unload the profile also holds the
    // defaults of keys it lacked.
    for (const Value& v : m_values) {
        if (v.text) app->WriteProfileString(kSection, v.key, v.string);
        else app->WriteProfileInt(kSection, v.key, v.number);
    }
}

CDefault::Value* CDefault::Find(const char* key) {
    // The comparison is exact, including case.
    for (Value& v : m_values)
        if (std::strcmp(v.key, key) == 0) return &v;
    return nullptr;
}
// Shares the search above; the cast is harmless because nothing is changed and the result is const
// again.
const CDefault::Value* CDefault::Find(const char* key) const { return const_cast<CDefault*>(this)->Find(key); }

// Find's result is used directly, so the key must stay in the constructor's table with this exact
// spelling, prefix included.
int CDefault::ShowToolbar() const { return Find("m_ShowToolbar")->number; }
void CDefault::SetShowToolbar(int show) { Find("m_ShowToolbar")->number = show; }
int CDefault::FlatToolbar() const { return Find("FlatToolbar")->number; }
