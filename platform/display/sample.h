// A sample frame (ribbon with a category, a panel and buttons, an MDI child
// whose view paints a known raster) and a sample dialog, shown by the sample
// program and checked by the display tests.
#pragma once

#include "platform/uikit/uikit.h"

enum {
    IDR_SAMPLE_MAIN = 700, IDR_SAMPLE_DOC = 701, IDD_SAMPLE = 702,
    ID_SAMPLE_ZOOM_ALL = 32780, ID_SAMPLE_OPTIONS = 32781,
    IDC_SAMPLE_SCALE = 1008, IDC_SAMPLE_UNIT = 1153, IDC_SAMPLE_ONLY = 1088, IDC_SAMPLE_TYPE0 = 1109, IDC_SAMPLE_TYPE1 = 1111
};

// The view's raster: squares of this size, red and blue in a checkerboard.
constexpr int kSampleSquare = 16;
COLORREF SampleRasterColour(int x, int y);

class CSampleMainFrame : public CBCGPMDIFrameWnd {
public:
    CBCGPRibbonBar m_wndRibbon;
    CBCGPRibbonStatusBar m_wndStatus;
    afx_msg int OnCreate(LPCREATESTRUCT lpcs);
    afx_msg void OnOptions();
    DECLARE_MESSAGE_MAP()
};

class CSampleApp : public CWinApp {
public:
    CSampleApp() : CWinApp("Morvalen 7") {}
    BOOL InitInstance() override;
    CSampleMainFrame* Frame() const { return static_cast<CSampleMainFrame*>(m_pMainWnd); }
};

// Registers the sample's strings and dialog template.
void RegisterSampleResources();

class CSampleDialog : public CBCGPDialog {
public:
    explicit CSampleDialog(CWnd* parent = nullptr) : CBCGPDialog(IDD_SAMPLE, parent) {}
    double m_scale = 1.5;
    int m_unit = 1, m_only = 1, m_type = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};
