/*
 * Moves print and PDF settings between their objects and the program settings. Load resets an
 * object to its defaults and then overwrites the fields whose keys are found. Print settings go
 * through one shared key list, so loading and storing use the same names; PDF settings are only
 * read here.
 */
#include "view/printsettings.h"

#include <type_traits>

#include "view/viewhost.h"

namespace {

void Read(IViewHost& host, LPCTSTR key, int& field) { host.GetSetting(key, field); }
void Read(IViewHost& host, LPCTSTR key, CString& field) { host.GetSetting(key, field); }
// Any value other than 0 becomes 1, so a stored 5 reads as 1; a missing key leaves the field as it
// was.
void Read(IViewHost& host, LPCTSTR key, BYTE& field) {
    int value = field;
    if (host.GetSetting(key, value)) field = value ? 1 : 0;
}
// A stored 0 or -2 becomes 1.0, while a missing key keeps the default.
void ReadScale(IViewHost& host, LPCTSTR key, double& field) {
    double value = field;
    if (host.GetSetting(key, value)) field = value > 0.0 ? value : 1.0;
}

// Every stored print value by its key, in one list for loading and storing.
template <class Settings, class F>
void VisitPrintSettings(Settings& s, F&& f) {
    // Changing a key here changes it for both directions, and values stored under the old key are
    // no longer read.
    f("PWbPaperHead", s.m_bPaperHead);
    f("PWbFileName", s.m_bFileName);
    f("PWbTime", s.m_bTime);
    f("PWbScale", s.m_bScale);
    f("PWbText", s.m_bText);
    f("PWstrText", s.m_strText);
    f("PWiWhat", s.m_nWhat);
    f("PWm_Pages", s.m_bAllPages);
    f("PWbFit", s.m_bFit);
    f("PWscale1", s.m_dScale1);
    f("PWscale2", s.m_dScale2);
    f("PWm_XPos", s.m_nXPos);
    f("PWm_YPos", s.m_nYPos);
    f("PWm_PenBW", s.m_bPenBW);
    f("PWm_bUsePenwidth", s.m_bUsePenwidth);
    f("PWnoMargins", s.m_bNoMargins);
    f("PrintWaterMark", s.m_bWaterMark);
    f("PWRname", s.m_strRasterName);
    f("PWRdesc", s.m_strRasterDesc);
    f("PWRsize", s.m_nRasterSize);
    f("PWRformat", s.m_nRasterFormat);
    f("PWRdpi", s.m_nRasterDpi);
    f("PWRcolor", s.m_nRasterColor);
    f("PWRopen", s.m_bRasterOpen);
    f("PWRmulti", s.m_bRasterMulti);
}

}  // namespace

// The reset also clears m_pBatchRaster and sets m_bLastOfBatch back to 1; neither is in the key
// list, so no stored value replaces them.
void CPrintSettings::Load(IViewHost& host) {
    *this = CPrintSettings();
    VisitPrintSettings(*this, [&host](LPCTSTR key, auto& field) {
        // The choice goes by type: a double added to the list would also get the scale rule that
        // turns 0 and negative values into 1.
        if constexpr (std::is_same_v<std::decay_t<decltype(field)>, double>) ReadScale(host, key, field);
        else Read(host, key, field);
    });
}

void CPrintSettings::Store(IViewHost& host) const {
    VisitPrintSettings(*this, [&host](LPCTSTR key, const auto& field) { host.StoreSetting(key, field); });
}

void CPdfOutputSettings::Load(IViewHost& host) {
    *this = CPdfOutputSettings();
    Read(host, "PdfAuto", m_bAuto);
    Read(host, "PdfXSize", m_nWidth);
    Read(host, "PdfYSize", m_nHeight);
    Read(host, "PdfDpi", m_nDpi);
    Read(host, "PdfColor", m_bColor);
    Read(host, "PdfAll", m_bAll);
    Read(host, "PdfOrigin", m_bOrigin);
    Read(host, "PdfMargin", m_nMargin);
}
