// The view's watermark on a printed page, from the program's "WaterMarks".
#include "output/watermarkview.h"

#include <gtest/gtest.h>

#include "output/watermark.h"
#include "platform/gdi/dc.h"
#include "tests/platform/gdi/offscreen.h"
#include "tests/view/viewtest.h"
#include "vector/tgraph.h"
#include "vector/vdb.h"

namespace {

class CExposedView : public CWaterMarkView {
public:
    using CWaterMarkView::OnDrawWatermark;
};

// The grey pixels the view's watermark leaves on a white A4 landscape page.
int GreyAfterDrawing(CTestViewHost& host) {
    ScopedViewHost scoped(&host);
    COffscreen page(297, 210, RGB(255, 255, 255));
    CDC& dc = *page.DC();
    CQZVdb vdb;
    auto* view = new CExposedView;
    view->m_pGraph = new CTGraph;
    view->m_pGraph->FitWorldRect(0, 0, 297, 210, 0, 0, 2970000, 2100000, 1.0);
    view->OnDrawWatermark(&dc, CRect(0, 0, 2970000, 2100000));
    delete view;
    int grey = 0;
    for (int y = 0; y < 210; ++y)
        for (int x = 0; x < 297; ++x) grey += dc.GetPixel(x, y) == RGB(230, 230, 230);
    return grey;
}

TEST(WaterMarkView, APrintedPageCarriesTheProgramsWatermark) {
    CTestViewHost withList, without, empty;
    withList.strings["WaterMarks"] = kNewWaterMark;
    empty.strings["WaterMarks"] = "";
    EXPECT_GT(GreyAfterDrawing(withList), 50);
    EXPECT_GT(GreyAfterDrawing(without), 50); // the default list
    EXPECT_EQ(GreyAfterDrawing(empty), 0);    // an empty list prints nothing
}

} // namespace
