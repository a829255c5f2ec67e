/*
 * Fills a combo box with the font families fontconfig lists, and selects or reads one by name.
 * InstalledFaces gathers and orders the names, and Setup replaces the list's content with them.
 * SelectFont searches only what the list holds, so Setup has to run before it.
 */
#include "platform/uikit/fontcombo.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <strings.h>

IMPLEMENT_DYNAMIC(CBCGPFontComboBox, CComboBox)

std::vector<CString> CBCGPFontComboBox::InstalledFaces() {
    std::vector<CString> faces;
    if (!FcInit()) return faces;
    // An empty pattern matches every font; the object set limits what is returned to the family
    // name.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, static_cast<char*>(nullptr));
    FcFontSet* set = pattern && objects ? FcFontList(nullptr, pattern, objects) : nullptr;
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcChar8* family = nullptr;
            // A font can name its family in several languages: the first is the default one.
            if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch && family && *family)
                faces.emplace_back(reinterpret_cast<const char*>(family));
        }
        FcFontSetDestroy(set);
    }
    if (objects) FcObjectSetDestroy(objects);
    if (pattern) FcPatternDestroy(pattern);
    auto less = [](const CString& a, const CString& b) { return strcasecmp(a, b) < 0; };
    std::sort(faces.begin(), faces.end(), less);
    // unique drops only neighbouring repeats, so it relies on the sort ignoring case too: "Arial"
    // and "ARIAL" end up side by side and one stays.
    faces.erase(std::unique(faces.begin(), faces.end(),
                            [](const CString& a, const CString& b) { return strcasecmp(a, b) == 0; }),
                faces.end());
    return faces;
}

BOOL CBCGPFontComboBox::Setup() {
    ResetContent();
    const std::vector<CString> faces = InstalledFaces();
    for (const CString& f : faces) AddString(f);
    return faces.empty() ? FALSE : TRUE;
}

BOOL CBCGPFontComboBox::SelectFont(LPCTSTR face) {
    // CB_ERR is -1, which also makes SetCurSel clear the selection.
    const int at = face && *face ? FindStringExact(-1, face) : CB_ERR;
    SetCurSel(at);
    return at != CB_ERR ? TRUE : FALSE;
}

CString CBCGPFontComboBox::GetSelFont() const {
    CString s;
    const int at = GetCurSel();
    if (at != CB_ERR) GetLBText(at, s);
    return s;
}
