// The DWG host's layouts behind the size dialogs, and the document command
// "DWG size / unit..." on a DWG document's own drawing.
#pragma once

#include "document/dialogs/dwgsize.h"

class CTDwg;

class CTDwgLayout : public IDwgLayout {
public:
    explicit CTDwgLayout(CTDwg* dwg) : m_pDwg(dwg) {}
    int CurrentLayout() override;
    C3DRect GetLayoutExtents(int layout) override;
    CRect GetLayoutRect(int layout) override;
    void FitToSize(double width, double height) override;
    int GetLayoutUnit(int layout) override;
    void SetLayoutUnitIndex(int layout, int unit) override;
    void SetLayoutUnit(int unit, int layout) override;
    double GetLayoutScale(int layout) override;
    CPoint GetLayoutOffset(int layout) override;
    void SetLayoutOffset(int x, int y, int layout) override;
    void ResetViews(int layout) override;

private:
    CTDwg* m_pDwg;
};

// "DWG size" (page 0) or "Drawing units" on the document's drawing, the
// scale texts preset when both are given; FALSE for a document without one.
BOOL RunDwgSizeOf(CQentXPDoc* doc, const CString& numerator, const CString& denominator);
