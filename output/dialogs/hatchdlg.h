// CDHatch: the modal "Pattern" dialog (template 347) that picks a fill
// pattern: one radio button per pattern, 0 "&Solid" to 6 "Diagonal cross",
// each with its picture beside it (icons 183 and 176 to 181: statics of
// those ids that draw the pattern). The caller sets the index at
// construction and reads it after OK. The entity's fill mode is the index
// less one: -1 solid, then the hatch styles 0 (horizontal) to 5 (diagonal
// cross).
#pragma once

#include "common/dialogs/dlgcolor.h"
#include "output/dialogs/swatch.h"

class CDHatch : public CProgramDialog {
    DECLARE_DYNAMIC(CDHatch)
public:
    enum { IDD = 347 };
    enum { IDC_SOLID = 1200 };  // the radio buttons: IDC_SOLID + index
    static constexpr int kPatterns = 7;
    // The picture of each pattern, by index.
    static constexpr UINT kIcons[kPatterns] = {183, 176, 177, 178, 179, 180, 181};

    explicit CDHatch(int pattern = 0, CWnd* parent = nullptr);

    int m_nPattern;

    static int PatternOfFillMode(int fillMode) { return fillMode + 1; }
    static int FillModeOfPattern(int pattern) { return pattern - 1; }
    // Draws the picture of the pattern (0 solid, 1..6 the hatches) in the rectangle.
    static void DrawPattern(CDC& dc, const CRect& rect, int pattern);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

private:
    CPaintedPlace m_pictures[kPatterns];
};

AFX_DLGTEMPLATE HatchTemplate();
