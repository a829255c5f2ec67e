// CDWaterMark: the watermark list of one print run or of the modal editor
// (template 617, "Watermark"). Printing constructs it without showing it and
// uses the layout (MakeTextEntity, DrawWaterMark). The editor shows the
// current watermark on a 96-dpi page picture with a move grip (the frame's
// centre) and a turn-and-scale grip (the middle of its right edge); "New",
// "Delete", the text and the face edit the list; "Save" moves the current
// watermark to the front and writes the list into the caller's text.
#pragma once

#include <memory>

#include "common/dialogs/dlgcolor.h"
#include "output/watermark.h"
#include "platform/uikit/fontcombo.h"

class CDWaterMark;

// The page picture of the editor: a child window over the group box that
// shows the dialog's drawing of the watermark and hands it the mouse.
class CWaterMarkPicture : public CWnd {
public:
    CDWaterMark* m_pOwner = nullptr;

protected:
    afx_msg void OnPaint();
    afx_msg void OnMouseMove(UINT nFlags, CPoint point);
    afx_msg void OnLButtonDown(UINT nFlags, CPoint point);
    afx_msg void OnLButtonUp(UINT nFlags, CPoint point);
    afx_msg BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message);
    DECLARE_MESSAGE_MAP()
};

class CDWaterMark : public CProgramDialog, public CWaterMarkLayout {
    friend class CWaterMarkPicture;
    DECLARE_DYNAMIC(CDWaterMark)
public:
    enum { IDD = 617 };
    enum {
        IDC_TEXTS = 1321,
        IDC_TEXT = 1316,
        IDC_FONT = 1317,
        IDC_NEW = 1320,
        IDC_DELETE = 1322,
        IDC_PICTURE = 1319,
    };
    enum { kDeleteTimer = 1000, kDeleteDelay = 200 };
    static constexpr int kMinDrag = 5000;  // world units before a drag shows

    explicit CDWaterMark(CString* pText, CWnd* parent = nullptr);
    ~CDWaterMark() override;

    // Bit 0: browsing only (nothing can be edited, added, deleted or moved).
    // Read from "WatermarkBehavior" of "ProgramDefault" at construction.
    int m_nBehavior = 0;

    // The preview: its rectangle in the dialog's client pixels, its world
    // rectangle and the graph that maps the world onto the picture window's
    // client pixels.
    CRect m_rcPreview;
    CRect m_rcPreviewWorld;
    CTGraph* m_pPreviewGraph = nullptr;
    CWnd* GetPicture() { return &m_picture; }

    // The grips of the current text frame, in world units.
    CPoint MoveHandle() const;
    CPoint TurnHandle() const;
    int GetDragMode() const { return m_nMode; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg void OnSelectText();
    afx_msg void OnEditText();
    afx_msg void OnSelectFont();
    afx_msg void OnNew();
    afx_msg void OnDelete();
    DECLARE_MESSAGE_MAP()

private:
    BOOL ReadOnly() const { return (m_nBehavior & 1) != 0; }
    // The picture's painting and mouse, in its client pixels.
    void PaintPicture(CDC* dc);
    void PictureMouseMove(UINT nFlags, CPoint point);
    void PictureButtonDown(CPoint point);
    void PictureButtonUp();
    BOOL PictureCursor();
    void ShowCurrent();
    void UpdateFace(BOOL store);
    void StoreCorners();
    void FillTexts();
    void EnableEditing(BOOL on);
    // The drag feedback at the current offset, drawn in XOR (twice erases).
    void DrawFeedback();
    // Turn angle and scale of the turn grip moved by (dx, dy).
    void TurnOf(int dx, int dy, double& angle, double& scale) const;

    CWaterMarkPicture m_picture;
    CBCGPFontComboBox m_fonts;
    CFont m_editFont;
    CPen m_dragPen;
    int m_nMode = 0;
    BOOL m_bDragging = FALSE;
    BOOL m_bFeedback = FALSE;
    BOOL m_bFilling = FALSE;
    CPoint m_ptStart;
    int m_dx = 0, m_dy = 0;
    double m_dAngle = 0, m_dScale = 1;
};

AFX_DLGTEMPLATE WaterMarkTemplate();
