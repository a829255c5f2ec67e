// The size of a DWG document's model layout ("DWG size": unit, paper or free
// document size, and scale n : m, each recomputing the others; Apply resizes
// the layout, records unit, scale and size in the page and scales the
// vectors with it), the unit of a paper layout ("Drawing units"), and how
// Bezier curves go to IGES ("Settings for IGES export").
#pragma once

#include "afxwin.h"
#include "common/c3d.h"
#include "common/dialogs/dlgcolor.h"

class CQentXPDoc;

// The drawing's layouts as the size dialogs change them; the program's
// drawing host implements it.
class IDwgLayout {
public:
    virtual ~IDwgLayout() = default;
    virtual int CurrentLayout() = 0;
    // Extent in drawing units.
    virtual C3DRect GetLayoutExtents(int layout) = 0;
    // Rectangle in world units.
    virtual CRect GetLayoutRect(int layout) = 0;
    // The model layout scaled to fit width x height world units.
    virtual void FitToSize(double width, double height) = 0;
    virtual int GetLayoutUnit(int layout) = 0;
    virtual void SetLayoutUnitIndex(int layout, int unit) = 0; // the index alone
    virtual void SetLayoutUnit(int unit, int layout) = 0;      // rescales by the unit sizes
    virtual double GetLayoutScale(int layout) = 0;
    virtual CPoint GetLayoutOffset(int layout) = 0;
    virtual void SetLayoutOffset(int x, int y, int layout) = 0;
    // The pictures of the current layout (-1) or of all of them (-2) made
    // again at the next paint.
    virtual void ResetViews(int layout) = 0;
};

// The drawing units, by the index of the unit lists.
struct DwgUnit {
    const char* name;
    double millimetres;
};
constexpr int kDwgUnitCount = 8;
const DwgUnit& GetDwgUnit(int index); // index clamped into the table
// "%.0lf" for the metric units 0 to 3, "%.2lf" for the others.
CString FormatDwgScale(double value, int unit);

class CDDwgsize : public CProgramDialog {
    DECLARE_DYNAMIC(CDDwgsize)
public:
    enum { IDD = 213 };
    enum {
        IDC_UNIT = 1164,
        IDC_DRAWING_WIDTH = 1103,
        IDC_DRAWING_HEIGHT = 1104,
        IDC_PAPER = 1098,
        IDC_WIDTH = 1000,
        IDC_HEIGHT = 1002,
        IDC_NUMERATOR = 1008,
        IDC_DENOMINATOR = 1006,
        IDC_APPLY = 3,
    };
    CDDwgsize(CQentXPDoc* doc, IDwgLayout* drawing, CWnd* parent = nullptr);

    // Preset by the set-scale tool; empty after construction.
    CString m_strNumerator, m_strDenominator;
    int m_nUnit = 0;
    int m_nPaper = 11;
    double m_dWidth = 0.0; // document size, millimetres
    double m_dHeight = 0.0;
    double m_dDrawingWidth = 0.0; // layout extent, drawing units
    double m_dDrawingHeight = 0.0;

    // The document size from the scale, and the nearest paper item.
    void SizeFromScale();
    // The scale from the document size.
    void ScaleFromSize();
    // The paper item (of the 30 without B4) nearest to width x height world units.
    static int NearestPaperItem(int width, int height);
    // Resizes the layout and the vectors; FALSE when the values cannot be used.
    BOOL Apply();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnApply();
    afx_msg void OnPaper();
    afx_msg void OnUnit();
    afx_msg void OnSizeLeft();
    afx_msg void OnNumeratorLeft();
    afx_msg void OnDenominatorLeft();
    DECLARE_MESSAGE_MAP()

private:
    // Reads the controls; FALSE (with a message, focus on the control) when
    // a number that divides is not above 0.
    BOOL ReadChecked();
    void Refill();
    BOOL Changed();
    // A scale text left: reformatted, or put back when it is no number above 0.
    void ScaleTextLeft(CString& text, const CString& last);

    CQentXPDoc* m_pDoc;
    IDwgLayout* m_pDrawing;
    CString m_strDrawingWidth, m_strDrawingHeight;
    BOOL m_bSettingUp = TRUE;
    CString m_strLastNumerator, m_strLastDenominator;
};

class CDDWGUnit : public CProgramDialog {
    DECLARE_DYNAMIC(CDDWGUnit)
public:
    enum { IDD = 355 };
    enum { IDC_UNIT = 1164, IDC_DRAWING_WIDTH = 1103, IDC_DRAWING_HEIGHT = 1104, IDC_APPLY = 3 };
    CDDWGUnit(CQentXPDoc* doc, IDwgLayout* drawing, CWnd* parent = nullptr);

    int m_nUnit = 0;
    BOOL m_bChanged = FALSE;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    afx_msg void OnUnit();
    afx_msg void OnApply();
    DECLARE_MESSAGE_MAP()

private:
    CQentXPDoc* m_pDoc;
    IDwgLayout* m_pDrawing;
    CString m_strDrawingWidth, m_strDrawingHeight;
};

class CDExportIGES : public CProgramDialog {
    DECLARE_DYNAMIC(CDExportIGES)
public:
    enum { IDD = 242 };
    enum { IDC_PARAMETRIC = 1168, IDC_RATIONAL = 1135 };
    explicit CDExportIGES(CWnd* parent = nullptr);
    // 0 parametric spline (entity 112), 1 rational B-spline (126).
    int m_nBezier = 1;
    int EntityType() const { return m_nBezier == 0 ? 112 : 126; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
};

// The document command "DWG size / unit...": "DWG size" for the model layout
// (with the scale texts when both are given), "Drawing units" for a paper
// layout. TRUE when anything was applied.
BOOL RunDwgSize(CQentXPDoc* doc, IDwgLayout* drawing, const CString& numerator, const CString& denominator);
