// The plug-in's about box (dialog 100 of its resources): the product picture
// (bitmap 102) and the plug-in icon (128) at their own sizes, the version
// "6.6  (Build:12095.1)", the title "Morvalen 6.6 for AutoCAD", a notice
// line, and OK. Modal; centred on its parent, inside the screen's work area.
#pragma once

#include <memory>
#include <vector>

#include "afxdlgs.h"

// A picture of the plug-in's resources drawn at its own size (the product
// picture through its palette).
class CPluginPicture : public CStatic {
public:
    UINT m_nID = 0;
    CBitmap m_bitmap;
    CSize m_size;

protected:
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public CDialog {
public:
    enum { IDD = 100 };
    enum { IDC_TITLE = 1001, IDC_NOTICE = 1002, IDC_VERSION = 1108 };
    static constexpr UINT kPictureId = 102;
    static constexpr UINT kIconId = 128;
    static constexpr int kMajor = 6, kMinor = 6, kBuild = 12095, kRevision = 1;
    static constexpr const char* kTitle = "Morvalen 6.6 for AutoCAD";
    static constexpr const char* kNotice = "Raster editing of scanned drawings, by Qentara";

    explicit CAboutDlg(CWnd* pParent = nullptr);
    ~CAboutDlg() override;

    // The dialog as the resource table keeps it.
    static AFX_DLGTEMPLATE Template();

    // Runs with the resources current at construction, the plug-in's.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;

    CString m_strVersion;
    CString m_strTitle;
    CString m_strNotice;
    // The picture controls (template items with SS_BITMAP and an id as their text).
    std::vector<std::unique_ptr<CPluginPicture>> m_pictures;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void KeepOnScreen();

    HINSTANCE m_hResource = nullptr;   // the resources current when it was made
};
