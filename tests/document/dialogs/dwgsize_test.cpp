// The DWG size dialog's two conversions (scale to size with the nearest
// paper, size to scale), its refusals of values that divide, Apply's change
// of layout, page and vectors (undone in one step), the drawing units dialog
// and the IGES choice.
#include <functional>

#include "document/dialogs/dwgsize.h"
#include "document/qentxpdoc.h"
#include "tests/document/dialogs/savedlgtest.h"
#include "vector/entline.h"
#include "vector/vdb.h"

namespace {

using D = CDDwgsize;

// A drawing of one layout and a paper layout, recording what the dialogs change.
class CFakeLayout : public IDwgLayout {
public:
    int CurrentLayout() override { return current; }
    C3DRect GetLayoutExtents(int) override { return {{0, 0, 0}, {width, height, 0}}; }
    CRect GetLayoutRect(int) override { return rect; }
    void FitToSize(double w, double h) override {
        fitted = CSize(static_cast<int>(w), static_cast<int>(h));
        rect = CRect(0, 0, fitted.cx, fitted.cy);
    }
    int GetLayoutUnit(int) override { return unit; }
    void SetLayoutUnitIndex(int, int u) override { unit = u; }
    void SetLayoutUnit(int u, int layout) override {
        unit = u;
        rescaledTo = u;
    }
    double GetLayoutScale(int) override { return 10000.0; }
    CPoint GetLayoutOffset(int) override { return offset; }
    void SetLayoutOffset(int x, int y, int) override { offset = CPoint(x, y); }
    void ResetViews(int layout) override { reset.push_back(layout); }

    int current = 0;
    double width = 841, height = 594;
    CRect rect{0, 0, 8410000, 5940000};
    int unit = 0;
    int rescaledTo = -1;
    CSize fitted;
    CPoint offset{1000, 2000};
    std::vector<int> reset;
};

class DwgSizeTest : public SaveDialogTest {
protected:
    void SetUp() override {
        SaveDialogTest::SetUp();
        GiveOnePageDatabase(doc)->AddEntity(new CEntityLine(1000000, 1000000, 3000000, 2000000, 0xFF, 0, FALSE),
                                            nullptr);
        doc.m_nKind = 3;
    }
    void Lay(double w, double h) {
        drawing.width = w;
        drawing.height = h;
        drawing.rect = CRect(0, 0, static_cast<int>(w * 10000), static_cast<int>(h * 10000));
    }
    CEntityLine* Line() {
        CObList* list = doc.m_pVdb->GetEntityList();
        return static_cast<CEntityLine*>(list->GetHead());
    }
    CQentXPDoc doc;
    CFakeLayout drawing;
};

TEST_F(DwgSizeTest, EachValueRecomputesTheOthers) {
    struct Case {
        const char* what;
        double w, h;
        std::function<void(CWnd*)> act;
        const char* paper;
        const char* numerator;
        const char* denominator;
        const char* width; // shown document width, "" not looked at
    } cases[] = {
            {"841 x 594 at 1 : 1", 841, 594, [](CWnd*) {}, "A1  (841 x 594 mm)", "1", "1", "841.0"},
            {"A3 gives 1 : 2", 841, 594, [](CWnd* d) { AfxUserSelect(d->GetDlgItem(D::IDC_PAPER), 3); },
             "A3  (420 x 297 mm)", "1", "2", "420.0"},
            {"100 x 50 on A4 gives 3 : 1", 100, 50, [](CWnd* d) { AfxUserSelect(d->GetDlgItem(D::IDC_PAPER), 1); },
             "A4  (297 x 210 mm)", "3", "1", "297.0"},
            {"Letter", 841, 594, [](CWnd* d) { AfxUserSelect(d->GetDlgItem(D::IDC_PAPER), 15); },
             "Letter  (8 1/2 x 11 in.)", nullptr, nullptr, "215.9"},
            {"Meter keeps the size", 841, 594, [](CWnd* d) { AfxUserSelect(d->GetDlgItem(D::IDC_UNIT), 2); },
             "A1  (841 x 594 mm)", "1", "1000", "841.0"},
            {"Inch shows two decimals", 841, 594, [](CWnd* d) { AfxUserSelect(d->GetDlgItem(D::IDC_UNIT), 4); },
             "A1  (841 x 594 mm)", "1.00", "25.40", "841.0"},
            {"a denominator of 2 halves the size", 841, 594,
             [](CWnd* d) { TypeAndLeave(d, D::IDC_DENOMINATOR, "2.0"); }, "A3  (420 x 297 mm)", "1", "2", "420.5"},
            {"a typed width gives the scale and the nearest paper", 841, 594,
             [](CWnd* d) { TypeAndLeave(d, D::IDC_WIDTH, "420.5"); }, "A3  (420 x 297 mm)", "1", "2", "420.5"},
    };
    for (const Case& c : cases) {
        Lay(c.w, c.h);
        CDDwgsize dlg(&doc, &drawing);
        DriveModal({[&](CWnd* d) {
            CString extent;
            extent.Format("%.2lf ", c.w);
            EXPECT_EQ(TextOf(d, D::IDC_DRAWING_WIDTH), extent) << c.what;
            EXPECT_FALSE(Enabled(d, D::IDC_APPLY)) << c.what;
            c.act(d);
            EXPECT_EQ(ComboText(d, D::IDC_PAPER), c.paper) << c.what;
            if (c.numerator) {
                EXPECT_EQ(TextOf(d, D::IDC_NUMERATOR), c.numerator) << c.what;
                EXPECT_EQ(TextOf(d, D::IDC_DENOMINATOR), c.denominator) << c.what;
            }
            EXPECT_NE(TextOf(d, D::IDC_WIDTH).Find(c.width), -1) << c.what << ": " << TextOf(d, D::IDC_WIDTH);
            Click(d, IDCANCEL);
        }});
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        EXPECT_TRUE(drawing.fitted == CSize()) << c.what; // Cancel applies nothing
    }
}

TEST_F(DwgSizeTest, AScaleThatIsNoPositiveNumberIsRefusedAndTheDialogStaysOpen) {
    CDDwgsize dlg(&doc, &drawing);
    DriveModal({[&](CWnd* d) {
        for (const char* bad : {"0", "abc", "-2", "inf"}) {
            TypeAndLeave(d, D::IDC_NUMERATOR, bad);
            EXPECT_EQ(TextOf(d, D::IDC_NUMERATOR), "1") << bad; // put back
            TypeAndLeave(d, D::IDC_DENOMINATOR, bad);
            EXPECT_EQ(TextOf(d, D::IDC_DENOMINATOR), "1") << bad;
        }
        EXPECT_EQ(boxes.size(), 8u);
        // Typed but not left: OK refuses it as well.
        AfxUserSetText(d->GetDlgItem(D::IDC_DENOMINATOR), "0");
        Click(d, IDOK);
        EXPECT_TRUE(d->IsWindowVisible());
        AfxUserSetText(d->GetDlgItem(D::IDC_DENOMINATOR), "1");
        // A document side of 0 goes back to the scale's size.
        TypeAndLeave(d, D::IDC_WIDTH, "0");
        EXPECT_NE(TextOf(d, D::IDC_WIDTH).Find("841.0"), -1);
        Click(d, IDCANCEL);
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(boxes.size(), 10u) << ::testing::PrintToString(boxes);
    EXPECT_TRUE(drawing.fitted == CSize());
}

TEST_F(DwgSizeTest, ApplyResizesTheLayoutRecordsThePageAndScalesTheVectorsInOneUndoStep) {
    g_pActiveDoc = &doc;
    CDDwgsize dlg(&doc, &drawing);
    DriveModal({[&](CWnd* d) {
        AfxUserSelect(d->GetDlgItem(D::IDC_PAPER), 3); // A3: 1 : 2
        EXPECT_TRUE(Enabled(d, D::IDC_APPLY));
        Click(d, D::IDC_APPLY);
        EXPECT_FALSE(Enabled(d, D::IDC_APPLY));
        Click(d, IDCANCEL); // what Apply did stays
    }});
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(drawing.fitted, CSize(4200000, 2970000));
    EXPECT_DOUBLE_EQ(*doc.GetPageScale(), 2.0);
    EXPECT_DOUBLE_EQ(*doc.GetPageDwgSize(), 4200000.0);
    EXPECT_DOUBLE_EQ(*doc.GetPageDwgPunit(), 10000.0);
    EXPECT_EQ(*doc.GetPageUnit(), 0);
    EXPECT_TRUE(doc.IsModified());
    const double k = 4200000.0 / 8410000.0;
    EXPECT_EQ(drawing.offset, CPoint(static_cast<int>(1000 * k + 0.5), static_cast<int>(2000 * k + 0.5)));
    EXPECT_EQ(drawing.reset, (std::vector<int>{-1, -2}));
    POINT p;
    Line()->GetStartPoint(&p);
    EXPECT_NEAR(p.x, 1000000 * k, 1);
    EXPECT_NEAR(p.y, 1000000 * k, 1);
    doc.UndoLast(FALSE);
    Line()->GetStartPoint(&p);
    EXPECT_EQ(p.x, 1000000);
    EXPECT_EQ(p.y, 1000000);
    g_pActiveDoc = nullptr;
}

TEST_F(DwgSizeTest, ALayoutOfNoWidthScalesNothing) {
    drawing.rect = CRect(0, 0, 0, 0);
    CDDwgsize dlg(&doc, &drawing);
    DriveModal({[&](CWnd* d) { Click(d, IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(drawing.offset, CPoint(1000, 2000));
    POINT p;
    Line()->GetStartPoint(&p);
    EXPECT_EQ(p.x, 1000000);
}

TEST_F(DwgSizeTest, PresetScaleTextsStandAndAStoredScaleOpensAsOneToIt) {
    *doc.GetPageScale() = 50;
    {
        CDDwgsize dlg(&doc, &drawing);
        DriveModal({[&](CWnd* d) {
            EXPECT_EQ(TextOf(d, D::IDC_DENOMINATOR), "50");
            Click(d, IDCANCEL);
        }});
        dlg.DoModal();
    }
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(TextOf(d, D::IDC_NUMERATOR), "1.00");
        EXPECT_EQ(TextOf(d, D::IDC_DENOMINATOR), "2.500000");
        Click(d, IDCANCEL);
    }});
    EXPECT_FALSE(RunDwgSize(&doc, &drawing, "1.00", "2.500000"));
}

TEST_F(DwgSizeTest, APaperLayoutGetsTheUnitsDialogWhoseOkWaitsForAUnit) {
    doc.m_nCurPage = 1;
    drawing.current = 1;
    drawing.unit = 0;
    DriveModal({[&](CWnd* d) {
        EXPECT_EQ(Caption(d), "Drawing units");
        EXPECT_EQ(ComboText(d, CDDWGUnit::IDC_UNIT), "Millimeter");
        EXPECT_FALSE(Enabled(d, IDOK));
        EXPECT_FALSE(Enabled(d, CDDWGUnit::IDC_APPLY));
        AfxUserSelect(d->GetDlgItem(CDDWGUnit::IDC_UNIT), 4);
        EXPECT_TRUE(Enabled(d, IDOK));
        Click(d, IDOK);
    }});
    EXPECT_TRUE(RunDwgSize(&doc, &drawing, "", ""));
    EXPECT_EQ(drawing.rescaledTo, 4);
    EXPECT_EQ(*doc.GetPageUnit(), 4);
    EXPECT_EQ(drawing.reset, std::vector<int>{-1});
}

TEST_F(DwgSizeTest, TheIgesChoiceGivesTheEntityType) {
    CDExportIGES iges;
    DriveModal({[&](CWnd* d) {
        EXPECT_TRUE(d->IsDlgButtonChecked(CDExportIGES::IDC_RATIONAL));
        Click(d, IDOK);
    }});
    EXPECT_EQ(iges.DoModal(), IDOK);
    EXPECT_EQ(iges.EntityType(), 126);
    DriveModal({[&](CWnd* d) {
        Click(d, CDExportIGES::IDC_PARAMETRIC);
        Click(d, IDOK);
    }});
    EXPECT_EQ(iges.DoModal(), IDOK);
    EXPECT_EQ(iges.EntityType(), 112);
}

} // namespace
