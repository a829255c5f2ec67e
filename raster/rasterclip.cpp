// The in-process raster clipboard, used until the raster host bridges to the
// system clipboard.
#include "raster/rasterclip.h"

namespace {

class CLocalRasterClipboard : public IRasterClipboard {
public:
    BOOL Open() override { return TRUE; }
    void Close() override {}
    BOOL IsFormatAvailable(const CString& format) override {
        return (format == kRasterPackageFormat && m_bPackage) || (format == "CF_DIB" && !m_dib.empty());
    }
    BOOL GetDib(std::vector<BYTE>& dib) override {
        if (m_dib.empty()) return FALSE;
        dib = m_dib;
        return TRUE;
    }
    BOOL SetDib(const std::vector<BYTE>& dib) override {
        m_dib = dib;
        m_bPackage = FALSE;
        return TRUE;
    }
    BOOL SetPackageSignal() override {
        m_bPackage = TRUE;
        return TRUE;
    }
    CString GetPackagePath() override { return m_strPath; }

    std::vector<BYTE> m_dib;
    BOOL m_bPackage = FALSE;
    CString m_strPath;
};

CLocalRasterClipboard g_localClipboard;

}  // namespace

IRasterClipboard& LocalRasterClipboard() { return g_localClipboard; }

void SetRasterPackagePath(const CString& path) { g_localClipboard.m_strPath = path; }
