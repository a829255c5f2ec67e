#include "app/apphosts.h"

#include "afxwin.h"
#include "common/commonhost.h"
#include "raster/rasterhost.h"
#include "vector/vglobals.h"

namespace {

class CAppCommonHost : public ICommonHost {
public:
    void ShowMessage(LPCTSTR text) override { AfxMessageBox(text ? text : "", MB_OK); }
};

class CAppRasterHost : public IRasterHost {
public:
    void ShowError(const CString& text) override { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }
};

class CAppVectorHost : public IVectorHost {
public:
    void MessageBox(const CString& text, UINT type) override { AfxMessageBox(text, type); }
    BOOL LoadString(UINT id, CString& text) override { return AfxLoadString(id, text); }
};

}  // namespace

struct CAppHosts::Impl {
    CAppCommonHost common;
    CAppRasterHost raster;
    CAppVectorHost vector;
    ICommonHost* prevCommon = nullptr;
    IRasterHost* prevRaster = nullptr;
    IVectorHost* prevVector = nullptr;
};

CAppHosts::CAppHosts() : m_impl(std::make_unique<Impl>()) {
    m_impl->prevCommon = SetCommonHost(&m_impl->common);
    m_impl->prevRaster = SetRasterHost(&m_impl->raster);
    m_impl->prevVector = SetVectorHost(&m_impl->vector);
}

CAppHosts::~CAppHosts() {
    SetVectorHost(m_impl->prevVector);
    SetRasterHost(m_impl->prevRaster);
    SetCommonHost(m_impl->prevCommon);
}
