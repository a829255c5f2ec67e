// The fixture of the vector tool tests: a vector document in a headless
// window of 800 x 600 device pixels showing world (0, 0) .. (800, 600) mm, so
// that one device pixel is one millimetre (10000 world units); the document
// records undo.
#pragma once

#include <vector>

#include "raster/craster.h"
#include "tests/view/viewtest.h"
#include "vector/entityset.h"
#include "vector/entline.h"
#include "vector/entpoly.h"
#include "vector/tgraph.h"
#include "vector/undo.h"
#include "vector/vdb.h"
#include "vector/vglobals.h"

// A host that also applies markup defaults by kind (recording them) and
// counts the selection summary's resets.
class CVecToolHost : public CTestViewHost {
public:
    void ApplyMarkupDefault(LPCTSTR kind, CEntity* entity) override {
        applied.push_back(kind);
        if (entity && kind == std::string("Rect")) entity->SetColor(RGB(1, 2, 3));
    }
    void ResetSelectionInfo() override { ++resets; }
    std::vector<std::string> applied;
    int resets = 0;
};

class VecToolTest : public ::testing::Test {
protected:
    static constexpr int kMm = 10000;   // world units per millimetre and per device pixel

    void SetUp() override {
        ResetCurrentAperture();
        host.ints["SnapAperture"] = 6;
        Open();
    }
    void TearDown() override {
        Close();
        ResetCurrentAperture();
    }
    void Open() {
        doc.m_bAutoDelete = FALSE;
        doc.m_pVdb = new CQZVdb;
        doc.m_pRaster = new CRaster(800, 600, 254);
        doc.m_nKind = 1;
        g_pActiveDoc = &doc;
        frame = new CFrameWnd;
        ASSERT_TRUE(frame->Create(nullptr, "View", WS_OVERLAPPEDWINDOW, CRect(0, 0, 900, 700)));
        CCreateContext ctx;
        ctx.m_pNewViewClass = RUNTIME_CLASS(CQentXPView);
        ctx.m_pCurrentDoc = &doc;
        view = dynamic_cast<CQentXPView*>(frame->CreateView(&ctx));
        ASSERT_NE(view, nullptr);
        view->MoveWindow(0, 0, 800, 600, FALSE);
        view->OnActivateView(TRUE, view, nullptr);
        view->m_bFirstPaint = 0;
        view->RedrawNow();
        ASSERT_NE(view->m_pGraph, nullptr);
        view->m_rcVisible = CRect(0, 0, 800 * kMm, 600 * kMm);
        view->UpdateScrollBars(FALSE);
        Vdb()->SetPixelSize(view->m_pGraph, 1.0);
    }
    void Close() {
        if (frame && ::IsWindow(frame->m_hWnd)) frame->DestroyWindow();
        frame = nullptr;
        view = nullptr;
        ClearUndoList(&doc);
        g_pActiveDoc = nullptr;
        doc.ResetContents();
    }
    CQZVdb* Vdb() const { return doc.m_pVdb; }
    CTool* Tool() const { return view->GetTool(); }
    CEntitySet* Selection() const { return Vdb()->GetSelection(); }
    // The device point of a world point given in millimetres.
    CPoint Dev(int xmm, int ymm) const { return view->m_pGraph->WorldToDevice(xmm * kMm, ymm * kMm); }
    CPoint Dev(CPoint world) const { return view->m_pGraph->WorldToDevice(world); }
    POSITION Line(int x1, int y1, int x2, int y2) {
        return Vdb()->AddLine(x1 * kMm, y1 * kMm, x2 * kMm, y2 * kMm, FALSE, nullptr);
    }
    // A closed polyline of the rectangle (mm), an area when told.
    CEntityPolyline* Square(int l, int t, int r, int b, int area = 0) {
        Vdb()->BeginPolyline(1, area ? 5 : -2, 0, static_cast<COLORREF>(-1), 0xFFFF, 0, static_cast<COLORREF>(-1), 0,
                             area);
        const CPoint c[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
        for (int i = 0; i < 4; ++i) {
            const CPoint a = c[i], z = c[(i + 1) % 4];
            Vdb()->AddEntity(
                new CEntityLine(a.x * kMm, a.y * kMm, z.x * kMm, z.y * kMm, static_cast<COLORREF>(-1), 0, 0), nullptr);
        }
        Vdb()->EndPolyline();
        return dynamic_cast<CEntityPolyline*>(Entities().back());
    }
    std::vector<CEntity*> Entities() const {
        std::vector<CEntity*> list;
        CObList* all = Vdb()->GetEntityList();
        for (POSITION pos = all->GetHeadPosition(); pos;) list.push_back(static_cast<CEntity*>(all->GetNext(pos)));
        return list;
    }
    int Records() const {
        int n = 0;
        for (CUndo* u = doc.m_pUndo; u; u = u->m_pNext) ++n;
        return n;
    }
    // Mouse input at device points with the keys held.
    void Move(CPoint d, UINT keys = 0) { Tool()->OnMouseMove(view, d.x, d.y, keys); }
    void Press(CPoint d, UINT keys = 0) {
        Move(d, keys);
        Tool()->OnLButtonDown(view, d.x, d.y, MK_LBUTTON | keys);
    }
    void Release(CPoint d, UINT keys = 0) { Tool()->OnLButtonUp(view, d.x, d.y, keys); }
    void Click(CPoint d, UINT keys = 0) {
        Press(d, keys);
        Release(d, keys);
    }
    void Drag(CPoint a, CPoint b, UINT keys = 0) {
        Press(a, keys);
        Move(CPoint((a.x + b.x) / 2, (a.y + b.y) / 2), MK_LBUTTON | keys);
        Move(b, MK_LBUTTON | keys);
        Release(b, keys);
    }
    // The items of a menu: ids, 0 for a separator.
    static std::vector<UINT> Items(CMenu& menu) {
        std::vector<UINT> ids;
        for (UINT i = 0; i < menu.GetMenuItemCount(); ++i) ids.push_back(menu.GetMenuItemID(int(i)));
        return ids;
    }
    // Menu 142 as the main frame loads it.
    static void ViewMenu(CMenu& menu) {
        menu.CreatePopupMenu();
        menu.AppendMenu(MF_STRING, 57635, "Cut");
        menu.AppendMenu(MF_STRING, 57634, "Copy");
        menu.AppendMenu(MF_STRING, 57637, "Paste");
        menu.AppendMenu(MF_STRING, 32773, "Delete");
        menu.AppendMenu(MF_SEPARATOR);
        menu.AppendMenu(MF_STRING, 32809, "Properties...");
    }

    CVecToolHost host;
    ScopedViewHost hostScope{&host};
    CQentXPDoc doc;
    CFrameWnd* frame = nullptr;
    CQentXPView* view = nullptr;
};
