#include "view/printsettings.h"

#include "view/viewhost.h"

namespace {

void Read(IViewHost& host, LPCTSTR key, int& field) { host.GetSetting(key, field); }
void Read(IViewHost& host, LPCTSTR key, CString& field) { host.GetSetting(key, field); }
void Read(IViewHost& host, LPCTSTR key, BYTE& field) {
    int value = field;
    if (host.GetSetting(key, value)) field = value ? 1 : 0;
}
// A side that is not above 0 reads as 0: such a scale prints one fitted sheet.
void ReadScale(IViewHost& host, LPCTSTR key, double& field) {
    double value = field;
    if (host.GetSetting(key, value)) field = value > 0.0 ? value : 0.0;
}

}  // namespace

void CPrintSettings::Load(IViewHost& host) {
    *this = CPrintSettings();
    Read(host, "PWbPaperHead", m_bPaperHead);
    Read(host, "PWbFileName", m_bFileName);
    Read(host, "PWbTime", m_bTime);
    Read(host, "PWbScale", m_bScale);
    Read(host, "PWbText", m_bText);
    Read(host, "PWstrText", m_strText);
    Read(host, "PWiWhat", m_nWhat);
    Read(host, "PWm_Pages", m_bAllPages);
    Read(host, "PWbFit", m_bFit);
    ReadScale(host, "PWscale1", m_dScale1);
    ReadScale(host, "PWscale2", m_dScale2);
    Read(host, "PWm_XPos", m_nXPos);
    Read(host, "PWm_YPos", m_nYPos);
    Read(host, "PWm_PenBW", m_bPenBW);
    Read(host, "PWm_bUsePenwidth", m_bUsePenwidth);
    Read(host, "PWnoMargins", m_bNoMargins);
    Read(host, "PrintWaterMark", m_bWaterMark);
    Read(host, "PWRname", m_strRasterName);
    Read(host, "PWRdesc", m_strRasterDesc);
    Read(host, "PWRsize", m_nRasterSize);
    Read(host, "PWRformat", m_nRasterFormat);
    Read(host, "PWRdpi", m_nRasterDpi);
    Read(host, "PWRcolor", m_nRasterColor);
    Read(host, "PWRopen", m_bRasterOpen);
    Read(host, "PWRmulti", m_bRasterMulti);
}

void CPrintSettings::Store(IViewHost& host) const {
    host.StoreSetting("PWbPaperHead", m_bPaperHead);
    host.StoreSetting("PWbFileName", m_bFileName);
    host.StoreSetting("PWbTime", m_bTime);
    host.StoreSetting("PWbScale", m_bScale);
    host.StoreSetting("PWbText", m_bText);
    host.StoreSetting("PWstrText", m_strText);
    host.StoreSetting("PWiWhat", m_nWhat);
    host.StoreSetting("PWm_Pages", m_bAllPages);
    host.StoreSetting("PWbFit", m_bFit);
    host.StoreSetting("PWscale1", m_dScale1);
    host.StoreSetting("PWscale2", m_dScale2);
    host.StoreSetting("PWm_XPos", m_nXPos);
    host.StoreSetting("PWm_YPos", m_nYPos);
    host.StoreSetting("PWm_PenBW", m_bPenBW);
    host.StoreSetting("PWm_bUsePenwidth", m_bUsePenwidth);
    host.StoreSetting("PWnoMargins", m_bNoMargins);
    host.StoreSetting("PrintWaterMark", m_bWaterMark);
    host.StoreSetting("PWRname", m_strRasterName);
    host.StoreSetting("PWRdesc", m_strRasterDesc);
    host.StoreSetting("PWRsize", m_nRasterSize);
    host.StoreSetting("PWRformat", m_nRasterFormat);
    host.StoreSetting("PWRdpi", m_nRasterDpi);
    host.StoreSetting("PWRcolor", m_nRasterColor);
    host.StoreSetting("PWRopen", m_bRasterOpen);
    host.StoreSetting("PWRmulti", m_bRasterMulti);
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
