#include "view/printsettings.h"

#include "view/viewhost.h"

namespace {

void Read(IViewHost& host, LPCTSTR key, int& field) { host.GetSetting(key, field); }
void Read(IViewHost& host, LPCTSTR key, CString& field) { host.GetSetting(key, field); }
void Read(IViewHost& host, LPCTSTR key, BYTE& field) {
    int value = field;
    if (host.GetSetting(key, value)) field = value ? 1 : 0;
}
void ReadScale(IViewHost& host, LPCTSTR key, double& field) {
    double value = field;
    if (host.GetSetting(key, value)) field = value > 0.0 ? value : 1.0;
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
