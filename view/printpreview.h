// The print preview of a view on the application's printer: a window over
// the view that shows one sheet at a time, drawn by the view's own print
// loop into the window ("1 / 3"), with Print, Previous, Next and Close.
#pragma once

#include "afxdlgs.h"
#include "afxwin.h"

class CQentXPView;

class CPrintPreviewWnd;

// The area that shows the sheet: grey around, the sheet white and framed,
// the view's print of it on top.
class CPreviewSheetArea : public CWnd {
public:
    CPrintPreviewWnd* m_pOwner = nullptr;

protected:
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC* pDC) { return TRUE; }
    DECLARE_MESSAGE_MAP()
};

class CPrintPreviewWnd : public CDialog {
    DECLARE_DYNAMIC(CPrintPreviewWnd)
public:
    enum { IDD = 57609 };
    enum {
        IDC_PRINT = 1001,
        IDC_PREVIOUS = 1002,
        IDC_PAGE = 1003,
        IDC_NEXT = 1004,
        IDC_CLOSE = 1005,
        IDC_SHEET = 1006
    };
    // The preview of view's sheets on the printer whose DC is printer (the
    // sheet's geometry); DoModal gives IDOK for Print, IDCANCEL for Close.
    CPrintPreviewWnd(CQentXPView* view, CDC* printer, CWnd* parent = nullptr);
    // Ends the view's print job of the preview (once; also when the window
    // ended some other way).
    ~CPrintPreviewWnd() override { EndPreview(); }
    void EndPreview();

    // The sheet shown (1-based) and the count, as the label shows them.
    UINT GetCurrentSheet() const { return m_info.m_nCurPage; }
    UINT GetSheetCount() const;
    // The sheet's rectangle in the client pixels of the sheet area (IDC_SHEET).
    CRect GetSheetRect() const { return m_rcSheet; }
    // Paints the sheet area: the current sheet through the view's print loop.
    void PaintSheet(CDC* dc, const CRect& area);

    // The sheet of width x height pixels fitted, centred at its aspect, into area.
    static CRect FitSheet(const CRect& area, int width, int height);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { Finish(IDCANCEL); }
    afx_msg void OnSize(UINT nType, int cx, int cy);
    afx_msg void OnPrint() { Finish(IDOK); }
    afx_msg void OnPrevious();
    afx_msg void OnNext();
    afx_msg void OnCloseButton() { Finish(IDCANCEL); }
    DECLARE_MESSAGE_MAP()

private:
    void Layout(int cx, int cy);
    void ShowSheet();
    void Finish(int result);

    CQentXPView* m_pView;
    CDC* m_pPrinter;
    CPreviewSheetArea m_area;
    CPrintInfo m_info;
    CRect m_rcSheet;
    BOOL m_bBegun = FALSE;
};

// Runs the preview of the view on the application's printer; Print there
// runs the print command of the view. A printer that gives no DC is reported.
void RunPrintPreview(CQentXPView* view);

AFX_DLGTEMPLATE PrintPreviewTemplate();
