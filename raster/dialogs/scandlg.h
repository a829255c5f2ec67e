// The scan dialog: picture type, resolution, paper format and multi-page
// scanning for the current scanner, a low-resolution preview, and the area to
// scan as a frame dragged with the mouse on the preview. "Scan" stores the
// choices as the program's last scan settings, which the scan command then
// uses (and which prefill the dialog the next time). The template is data
// registered in the resource table (the constructor registers it when missing).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "raster/scanner.h"
#include "platform/uikit/uikit.h"

class CDScanImage : public CBCGPDialog {
public:
    enum { IDD = 437 };
    enum {
        IDC_PICTURETYPE = 1269,
        IDC_RESOLUTION = 1005,
        IDC_FORMAT = 1205,
        IDC_MULTIPAGE = 1159,
        IDC_PREVIEW = 3,
        IDC_PREVIEWAREA = 1228,
        IDC_THRESHOLD = 1167,
        IDC_THRESHOLDVALUE = 1271,
        IDC_THRESHOLDLABEL = 1272,
    };
    enum { IDS_BLACKWHITE = 494, IDS_GREY = 495, IDS_COLOUR = 496 };
    enum { IDC_DRAG_CURSOR = 153, kTimerId = 42, kTimerMs = 50 };

    explicit CDScanImage(CWnd* pParent = nullptr);
    ~CDScanImage() override;
    static AFX_DLGTEMPLATE Template();
    static void RegisterTemplate();

    // The scanner's capabilities (default: QueryTwainCaps) and the preview scan
    // (default: ScanRaster with the settings validated against the scanner).
    // Each returns the previous one; null restores the default.
    using CapsQuery = std::function<BOOL(CScanCaps&)>;
    using PreviewScan = std::function<BOOL(CTRaster&, const CScanSettings&)>;
    static CapsQuery SetCapsQuery(CapsQuery query);
    static PreviewScan SetPreviewScan(PreviewScan scan);

    // The program's last scan settings: null until the first "Scan".
    static const CScanSettings* GetLastScanSettings();
    static void ClearLastScanSettings();

    // The resolutions a capability list offers: its items, or for a range
    // [current, default, minimum, 0, maximum] the minimum, every maximum - 100 k
    // above it, and the maximum, ascending.
    static std::vector<int> ResolutionList(const CScanCapList& list);

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Grip of a client point: 0 outside the frame, 1..9 as on a numeric keypad
    // (5 inside, the corners and edges in the 4-pixel border).
    int GripAt(CPoint pt) const;
    // The scan area for the frame (millimetres) and back.
    CRect FrameToArea(const CRect& frame) const;
    CRect AreaToFrame(const CRect& area) const;

    CScanCaps m_caps;
    std::vector<int> m_resolutions;     // the entries of the resolution list
    std::vector<int> m_pictureTypes;    // the pixel type of each picture-type entry
    CRect m_rcPreview;                  // client pixels
    CRect m_rcFrame;                    // client pixels
    CRect m_rcArea;                     // millimetres
    std::unique_ptr<CTRaster> m_pPreview;
    int m_nGrip = 0;
    BOOL m_bDragging = FALSE;
    CPoint m_ptLast;
    BOOL m_bMultiPage = FALSE;
    int m_nPhase = 0;                   // marching outline, 0..7

protected:
    double Scale() const;
    void DrawPreview(CDC* dc);
    void DrawOutline(CDC* dc);
    afx_msg void OnFormatChange();
    afx_msg void OnPreview();
    afx_msg void OnPaint();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};
