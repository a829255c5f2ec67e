// The dialog "Create new" (template 137): the paper format or the free size
// of a new drawing, and whether a raster comes with it, its colour depth and
// resolution, with the pixels and memory that raster needs. The dialog can be
// resized: its controls follow an anchor table, and its size and control
// places are kept under the profile key "EasySize\CNewJob".
#pragma once

#include <vector>

#include "common/dialogs/dlgcolor.h"

class CNewJob : public CProgramDialog {
    DECLARE_DYNAMIC(CNewJob)
public:
    enum { IDD = 137 };
    explicit CNewJob(CWnd* pParent = nullptr);

    // The drawing's size in world units (1/10000 mm).
    CSize GetPaperSize() const { return CSize(m_nWidth, m_nHeight); }
    // With record, notes every control's offsets and size ratios; without,
    // moves the controls for the current client size.
    void RepositionControls(BOOL bRecord);

    // The list text of a paper format 0 .. 30 (empty outside).
    static CString FormatText(int index);
    // An "EasySize" value: strictly "%d,%d,%d,%d" (left, top, right, bottom),
    // every coordinate within +-1000000, width and height positive and at most
    // eight screens of the given size. FALSE for anything else.
    static BOOL ParsePlacement(LPCTSTR text, CSize screen, CRect* pRect);
    static CString PlacementKey();   // "Software\...\EasySize\CNewJob"

    BOOL m_bRaster = FALSE;
    int m_nFormat = -1;
    int m_nDepth = 0;
    int m_nDpi = 0;
    int m_nWidth = 0, m_nHeight = 0;       // world units
    double m_dWidth = 0, m_dHeight = 0;    // millimetres, as shown
    CString m_strSize;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    // Takes the typed sizes in range, lowers the dpi that would pass 65535
    // pixels, and shows the pixels and kilobytes.
    void Recalculate();
    void RestorePlacement();
    void SavePlacement();
    afx_msg void OnRaster();
    afx_msg void OnFormat();
    afx_msg void OnChanged();
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

    struct Anchor {
        int id, left, top, right, bottom;
        int nearX = 0, nearY = 0, farX = 0, farY = 0;
        double ratioW = 0, ratioH = 0;
    };
    std::vector<Anchor> m_layout;
    CSize m_recordedClient;
    CScrollBar m_grip;
};

// The template of the dialog, registered by the constructor when missing.
AFX_DLGTEMPLATE NewJobTemplate();
