// The 3D orbit tool on a DXF model: the OpenGL probe (which program runs,
// how long it is waited for, what it leaves behind), the camera gestures
// read back from real OpenGL pictures, their undo, and leaving the tool.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "cadexchange/ddentity.h"
#include "cadexchange/ddviewstate.h"
#include "cadexchange/tdwg.h"
#include "platform/mfc/win/winhooks.h"
#include "tests/cadexchange/paperdrawing.h"
#include "tests/view/memcanvas.h"
#include "tests/view/vectooltest.h"
#include "view/tools/orbittool.h"
#include "winapi.h"

namespace fs = std::filesystem;

namespace {

// Whether a semaphore of the probe with this GUID text is still a name in
// the system.
bool SignalLeft(const std::string& guid) {
    for (const char* n : {"1", "2"})
        if (fs::exists("/dev/shm" + MorvalenKernelObjectPath((guid + n).c_str()))) return true;
    return false;
}

// A folder of its own, gone afterwards.
struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/mv-orbit-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempFolder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    std::string path;
};

void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    chmod(path.c_str(), 0700);
}

TEST(OpenGLProbe, RunsOnlyTheProgramBesideItAndWaitsAtMostItsTime) {
    TempFolder empty, working, sleeper, wrapped;
    // A working folder holding a real probe: never tried.
    fs::copy_file(OpenGLProbeProgram().GetString(), working.path + "/Vizorb");
    // Probes that note the GUID they were given: one that never signals, and
    // the real one started through a wrapper.
    const std::string noted = wrapped.path + "/guid";
    WriteScript(sleeper.path + "/Vizorb", "echo \"$1\" > '" + noted + "'; exec sleep 30");
    WriteScript(wrapped.path + "/Vizorb",
                "echo \"$1\" > '" + noted + "'; exec '" + std::string(OpenGLProbeProgram().GetString()) + "' \"$1\"");
    const fs::path oldCwd = fs::current_path();
    fs::current_path(working.path);
    struct Case {
        const char* what;
        CString program;
        BOOL works;
        DWORD atLeast, below;   // milliseconds
    } cases[] = {
        {"the real one beside the program", OpenGLProbeProgram(), TRUE, 0, kProbeTimeout},
        {"the real one through a wrapper", CString(wrapped.path.c_str()) + "/Vizorb", TRUE, 0, kProbeTimeout},
        {"none beside the program", CString(empty.path.c_str()) + "/Vizorb", FALSE, 0, 1000},
        {"one in the working folder only", "Vizorb", FALSE, 0, 1000},
        {"a relative path into it", "./Vizorb", FALSE, 0, 1000},
        {"one that never signals", CString(sleeper.path.c_str()) + "/Vizorb", FALSE, kProbeTimeout,
         kProbeTimeout + 1500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(noted);
        DWORD elapsed = 12345;
        EXPECT_EQ(ProbeOpenGLViewer(&elapsed, c.program), c.works);
        EXPECT_GE(elapsed, c.atLeast);
        EXPECT_LT(elapsed, c.below);
        // A probe that ran had a GUID text; its semaphores are gone.
        std::string guid;
        if (std::ifstream(noted) >> guid) {
            EXPECT_EQ(guid.size(), 38u) << guid;
            EXPECT_FALSE(SignalLeft(guid)) << guid;
        }
    }
    fs::current_path(oldCwd);
}

// A DXF model in the view: a 100 x 40 frame of black lines with a red cross
// at (20, 10) and a blue one at (80, 30).
class OrbitToolTest : public VecToolTest {
protected:
    void SetUp() override {
        VecToolTest::SetUp();
        dwg = new CTDwg(CString(), CString(), nullptr, CString(), FALSE);
        const double p[5][2] = {{0, 0}, {100, 0}, {100, 40}, {0, 40}, {0, 0}};
        for (int i = 0; i < 4; ++i) Line(p[i][0], p[i][1], 0, p[i + 1][0], p[i + 1][1], 0, RGB(0, 0, 0));
        Cross(20, 10, RGB(255, 0, 0));
        Cross(80, 30, RGB(0, 0, 255));
        doc.m_pDwg = dwg;
        doc.m_nKind = 3;
        AfxSetMessageBoxHook([this](CWnd*, const CString& text, const CString&, UINT) {
            boxes.push_back(text.GetString());
            return IDOK;
        });
        ClearUndoList(&doc);
    }
    void TearDown() override {
        AfxSetMessageBoxHook(nullptr);
        VecToolTest::TearDown();
    }
    void Line(double x1, double y1, double z1, double x2, double y2, double z2, COLORREF c) {
        CDDLine(dwg, x1, y1, z1, x2, y2, z2, OdDbObjectId{}, c, OdDbObjectId{});
    }
    void Cross(double x, double y, COLORREF c) {
        Line(x - 2, y, 0, x + 2, y, 0, c);
        Line(x, y - 2, 0, x, y + 2, 0, c);
    }
    OdDbViewport& Active() {
        for (auto& v : dwg->database()->viewports)
            if (v.name == "*ACTIVE") return v;
        return dwg->database()->viewports.front();
    }
    C3DOrbitTool* Orbit() const { return dynamic_cast<C3DOrbitTool*>(Tool()); }
    CDDViewState& State() const { return *Orbit()->GetViewState(); }
    void Start() {
        view->SetTool(kToolOrbit);
        ASSERT_NE(Orbit(), nullptr) << (boxes.empty() ? "" : boxes.back());
        ASSERT_TRUE(Orbit()->IsStarted());
    }
    // The camera's looking direction (camera minus target), unit length.
    C3DPoint Direction() const {
        const CDDViewState& s = State();
        C3DPoint d{s.m_Position.x - s.m_Target.x, s.m_Position.y - s.m_Target.y, s.m_Position.z - s.m_Target.z};
        const double l = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return {d.x / l, d.y / l, d.z / l};
    }
    void LeftDrag(CPoint a, CPoint b) {
        Tool()->OnLButtonDown(view, a.x, a.y, MK_LBUTTON);
        Tool()->OnMouseMove(view, (a.x + b.x) / 2, (a.y + b.y) / 2, MK_LBUTTON);
        Tool()->OnMouseMove(view, b.x, b.y, MK_LBUTTON);
        Tool()->OnLButtonUp(view, b.x, b.y, 0);
    }
    // The picture the tool paints into the client area.
    struct Picture {
        std::vector<COLORREF> px;
        int w = 800, h = 600;
        COLORREF At(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
        // The centre of the pixels of a colour; (-1, -1) when there are none.
        CPoint Centre(COLORREF c) const {
            double sx = 0, sy = 0;
            int n = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (At(x, y) == c) sx += x, sy += y, ++n;
            return n ? CPoint(int(std::lround(sx / n)), int(std::lround(sy / n))) : CPoint(-1, -1);
        }
    };
    Picture Paint() {
        Picture p;
        CMemCanvas canvas(p.w, p.h);
        EXPECT_TRUE(Orbit()->DrawView(&canvas.dc, CRect(0, 0, p.w, p.h))) << dwg->GetErrorText();
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) p.px.push_back(canvas.At(x, y));
        return p;
    }

    CTDwg* dwg = nullptr;   // the document's
    std::vector<std::string> boxes;
};

TEST_F(OrbitToolTest, WithoutItsProbeTheToolDoesNotStart) {
    // A view whose orbit tool looks for its probe in an empty folder.
    struct CNoProbeView : CQentXPView {
        CTool* NewTool(int n) override {
            return n == kToolOrbit ? new C3DOrbitTool("/nonexistent/Vizorb") : CQentXPView::NewTool(n);
        }
    };
    auto* own = new CNoProbeView;
    ASSERT_TRUE(own->Create(nullptr, "Orbit", WS_CHILD | WS_VISIBLE, CRect(0, 0, 300, 200), frame, 4711));
    own->SetTool(kToolOrbit);
    EXPECT_EQ(own->GetTool()->GetToolId(), kToolPlain);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], kNoOpenGLMessage);
    EXPECT_FALSE(dwg->GetDevice() && dwg->GetDevice()->isOpenGL());
    own->DestroyWindow();
    // The real one beside the program starts it.
    Start();
    EXPECT_TRUE(dwg->GetDevice()->isOpenGL());
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(OrbitToolTest, RenderModesOtherThanWireHiddenAndShadedShowAsWireFrame) {
    const struct {
        int found, shown;
    } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.found);
        Active().renderMode = c.found;
        Start();
        EXPECT_EQ(State().m_nRenderMode, c.shown);
        EXPECT_EQ(int(dwg->GetDevice()->viewAt(0)->mode()), c.shown);
        view->SetTool(kToolPlain);
    }
}

// The render-mode commands set the camera's mode and check their button; the
// projection command switches to perspective (drawn) after an undo record,
// which switches back.
TEST_F(OrbitToolTest, TheRenderModeAndProjectionCommandsSetTheCameraAndTheirChecks) {
    auto checked = [&](UINT id) {
        CCmdUIState ui;
        ui.m_nID = id;
        ui.DoUpdate(view, FALSE);
        return ui.m_nCheck;
    };
    // Under another tool they do nothing.
    view->OnCmdMsg(33084, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(checked(33084), 0);
    Start();
    EXPECT_EQ(checked(33083), 1);
    const struct {
        UINT id;
        int mode;
    } cases[] = {{33084, 2}, {33085, 4}, {33083, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        view->OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr);
        EXPECT_EQ(State().m_nRenderMode, c.mode);
        EXPECT_EQ(int(dwg->GetDevice()->viewAt(0)->mode()), c.mode);
        for (const auto& other : cases) EXPECT_EQ(checked(other.id), other.id == c.id ? 1 : 0) << other.id;
    }
    const int records = Records();
    EXPECT_EQ(checked(33086), 0);
    view->OnCmdMsg(33086, CN_COMMAND, nullptr, nullptr);
    // The flat drawing, seen head on in perspective, is drawn (a failed
    // picture would end the tool).
    ASSERT_NE(Orbit(), nullptr) << (boxes.empty() ? "" : boxes.back());
    EXPECT_EQ(Records(), records + 1);
    EXPECT_TRUE(State().m_bPerspective);
    EXPECT_TRUE(dwg->GetDevice()->viewAt(0)->isPerspective());
    EXPECT_EQ(checked(33086), 1);
    UndoLast(&doc, FALSE);
    EXPECT_FALSE(State().m_bPerspective);
    EXPECT_FALSE(dwg->GetDevice()->viewAt(0)->isPerspective());
    EXPECT_EQ(checked(33086), 0);
}

TEST_F(OrbitToolTest, InsideTheCircleADragOrbitsFarOutsideItOnlyRolls) {
    // 800 x 600: the centre (400, 300), the circle's radius 240.
    Start();
    const C3DPoint plan = Direction();
    LeftDrag(CPoint(400, 300), CPoint(400, 260));
    const C3DPoint turned = Direction();
    // About 0.23 radians over the model.
    const double tilt = std::acos(plan.x * turned.x + plan.y * turned.y + plan.z * turned.z);
    EXPECT_GT(tilt, 0.2);
    EXPECT_LT(tilt, 0.26);
    // Far outside: the direction stays, the up vector turns about it by
    // the angle swept around the centre.
    const C3DPoint up1 = State().m_Up;
    const double twist = State().m_dTwist;
    LeftDrag(CPoint(780, 300), CPoint(780, 320));
    const C3DPoint after = Direction();
    EXPECT_NEAR(after.x, turned.x, 1e-9);
    EXPECT_NEAR(after.y, turned.y, 1e-9);
    EXPECT_NEAR(after.z, turned.z, 1e-9);
    const C3DPoint up2 = State().m_Up;
    const double cosine = up1.x * up2.x + up1.y * up2.y + up1.z * up2.z;
    EXPECT_NEAR(std::acos(std::min(1.0, cosine)), std::atan2(20.0, 380.0), 1e-6);
    EXPECT_NEAR(std::fabs(State().m_dTwist - twist), std::atan2(20.0, 380.0), 1e-6);
}

TEST_F(OrbitToolTest, AWheelNotchZoomsByTenPercentAboutThePointUnderTheCursor) {
    Start();
    const struct {
        int delta;
        double factor;
    } cases[] = {{120, 1.1}, {-120, 0.9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delta);
        const Picture before = Paint();
        const CPoint red = before.Centre(RGB(255, 0, 0)), blue = before.Centre(RGB(0, 0, 255));
        ASSERT_GE(red.x, 0);
        ASSERT_GE(blue.x, 0);
        CPoint screen = red;
        view->ClientToScreen(&screen);
        EXPECT_TRUE(Tool()->OnMouseWheel(view, c.delta, screen.x, screen.y, 0));
        const Picture after = Paint();
        const CPoint red2 = after.Centre(RGB(255, 0, 0)), blue2 = after.Centre(RGB(0, 0, 255));
        EXPECT_LE(std::abs(red2.x - red.x), 1);
        EXPECT_LE(std::abs(red2.y - red.y), 1);
        const double d0 = std::hypot(blue.x - red.x, blue.y - red.y), d1 = std::hypot(blue2.x - red2.x, blue2.y - red2.y);
        EXPECT_NEAR(d1 / d0, c.factor, 0.01);
    }
}

TEST_F(OrbitToolTest, ARightDragPansAndARightClickShowsNoMenu) {
    Start();
    const Picture before = Paint();
    const CPoint red = before.Centre(RGB(255, 0, 0));
    EXPECT_TRUE(Tool()->OnRButtonDown(view, 300, 300, MK_RBUTTON));
    EXPECT_TRUE(Orbit()->IsPanning());
    Tool()->OnMouseMove(view, 400, 330, MK_RBUTTON);
    EXPECT_FALSE(Tool()->OnContextMenu(view, 400, 330, 0, nullptr));
    EXPECT_FALSE(Orbit()->IsPanning());
    const CPoint moved = Paint().Centre(RGB(255, 0, 0));
    EXPECT_LE(std::abs(moved.x - (red.x + 100)), 1);
    EXPECT_LE(std::abs(moved.y - (red.y + 30)), 1);
    // A click without moving: one record, no pan left on.
    const int records = Records();
    Tool()->OnRButtonDown(view, 10, 10, MK_RBUTTON);
    EXPECT_FALSE(Tool()->OnContextMenu(view, 10, 10, 0, nullptr));
    EXPECT_FALSE(Orbit()->IsPanning());
    EXPECT_EQ(Records(), records + 1);
}

TEST_F(OrbitToolTest, UndoStepsBackGestureByGesture) {
    Start();
    struct Camera {
        C3DPoint position, target, up;
        double width;
    };
    auto now = [&] { return Camera{State().m_Position, State().m_Target, State().m_Up, State().m_dFieldWidth}; };
    std::vector<Camera> cameras{now()};
    const std::vector<std::function<void()>> gestures = {
        [&] { LeftDrag(CPoint(400, 300), CPoint(430, 280)); },
        [&] {
            CPoint screen(500, 200);
            view->ClientToScreen(&screen);
            Tool()->OnMouseWheel(view, 120, screen.x, screen.y, 0);
        },
        [&] {
            Tool()->OnRButtonDown(view, 100, 100, MK_RBUTTON);
            Tool()->OnMouseMove(view, 150, 120, MK_RBUTTON);
            Tool()->OnContextMenu(view, 150, 120, 0, nullptr);
        },
        [&] { LeftDrag(CPoint(790, 590), CPoint(700, 590)); },
    };
    for (const auto& g : gestures) {
        g();
        cameras.push_back(now());
    }
    EXPECT_EQ(Records(), int(gestures.size()));
    for (size_t i = gestures.size(); i-- > 0;) {
        SCOPED_TRACE(i);
        UndoLast(&doc, FALSE);
        const Camera c = now(), want = cameras[i];
        for (auto [a, b] : {std::pair{c.position, want.position}, {c.target, want.target}, {c.up, want.up}}) {
            EXPECT_NEAR(a.x, b.x, 1e-9);
            EXPECT_NEAR(a.y, b.y, 1e-9);
            EXPECT_NEAR(a.z, b.z, 1e-9);
        }
        EXPECT_NEAR(c.width, want.width, 1e-9);
        // The tool's own device shows the camera put back.
        EXPECT_EQ(dwg->GetDevice()->viewAt(0)->position(), (OdGePoint3d{want.position.x, want.position.y, want.position.z}));
    }
    EXPECT_EQ(Records(), 0);
}

// Undone after the tool has gone, a gesture's record puts its camera into
// the drawing and the view draws it in 2D.
TEST_F(OrbitToolTest, AGestureUndoneAfterTheToolPutsTheCameraIntoTheDrawing) {
    const OdGePoint3d plan = Active().direction;
    Start();
    LeftDrag(CPoint(400, 300), CPoint(400, 200));
    view->SetTool(kToolPlain);
    EXPECT_GT(std::fabs(Active().direction.y), 0.1);
    ASSERT_EQ(Records(), 1);
    UndoLast(&doc, FALSE);
    const OdGePoint3d back = Active().direction;
    const double l = std::sqrt(back.x * back.x + back.y * back.y + back.z * back.z);
    EXPECT_NEAR(back.x / l, plan.x, 1e-9);
    EXPECT_NEAR(back.y / l, plan.y, 1e-9);
    EXPECT_NEAR(back.z / l, plan.z / std::fabs(plan.z), 1e-9);
    ASSERT_NE(dwg->GetDevice(), nullptr);
    EXPECT_FALSE(dwg->GetDevice()->isOpenGL());
}

TEST_F(OrbitToolTest, LeavingInModelSpaceShowsTheWholeExtentIn2D) {
    Start();
    LeftDrag(CPoint(400, 300), CPoint(400, 200));
    const C3DPoint d = Direction();
    view->m_rcVisible = CRect(0, 0, 1000, 1000);
    view->SetTool(kToolPlain);
    EXPECT_FALSE(dwg->GetDevice()->isOpenGL());
    const CRect extent = view->GetDocumentExtent(TRUE);
    CRect shown;
    shown.IntersectRect(view->m_rcVisible, extent);
    EXPECT_EQ(shown, extent);
    EXPECT_EQ(view->GetPrevTool(), kToolPlain);
    // The camera went into the drawing, in the 2D mode of a parallel view.
    const OdDbViewport& vp = Active();
    const double l = std::sqrt(vp.direction.x * vp.direction.x + vp.direction.y * vp.direction.y +
                               vp.direction.z * vp.direction.z);
    EXPECT_NEAR(vp.direction.y / l, d.y, 1e-9);
    EXPECT_NEAR(vp.direction.z / l, d.z, 1e-9);
    EXPECT_EQ(vp.renderMode, 0);
}

// Left while a paper layout is current, the view forgets the model's page
// rectangle, so that the next change to the model finds none.
TEST_F(OrbitToolTest, LeavingInAPaperLayoutDropsTheModelsPageRectangle) {
    TempFolder folder;
    const std::string path = folder.path + "/paper.dxf";
    WritePaperDrawing(path);
    delete doc.m_pDwg;
    dwg = new CTDwg(path.c_str(), CString(), nullptr, CString(), FALSE);
    doc.m_pDwg = dwg;
    Start();
    ASSERT_TRUE(dwg->SetActiveLayout("Layout1")) << dwg->GetErrorText();
    // A gesture meanwhile leaves the paper layout current.
    LeftDrag(CPoint(400, 300), CPoint(400, 280));
    EXPECT_EQ(dwg->GetLayoutIndex(CString()), 1);
    view->m_mapPageRects[0] = CRect(1, 2, 3, 4);
    view->m_mapPageRects[1] = CRect(5, 6, 7, 8);
    const CRect visible = view->m_rcVisible;
    view->SetTool(kToolPlain);
    EXPECT_EQ(view->m_mapPageRects.count(0), 0u);
    EXPECT_EQ(view->m_mapPageRects.at(1), CRect(5, 6, 7, 8));
    EXPECT_EQ(view->m_rcVisible, visible);
}

TEST_F(OrbitToolTest, APrintedViewIsDrawnInTilesAndTheScreenComesBack) {
    Start();
    // A printer DC of 2500 x 1200 pixels: three columns, two rows of tiles.
    CMemCanvas printer(2500, 1200);
    printer.dc.m_bPrinting = TRUE;
    EXPECT_TRUE(Orbit()->DrawView(&printer.dc, CRect(0, 0, 2500, 1200)));
    int red = 0;
    for (int y = 0; y < 1200; y += 2)
        for (int x = 0; x < 2500; x += 2) red += printer.At(x, y) == RGB(255, 0, 0);
    EXPECT_GT(red, 10);
    // The next screen paint draws through the tool's own camera again.
    EXPECT_GE(Paint().Centre(RGB(255, 0, 0)).x, 0);
    EXPECT_EQ(CDDViewState::s_pCurrent, &State());
}

TEST_F(OrbitToolTest, AClosedDrawingIsLeftAlone) {
    Start();
    LeftDrag(CPoint(400, 300), CPoint(420, 300));
    doc.OnCloseDwg();
    dwg = nullptr;
    // Paint, gestures, undo and leaving find no drawing and touch none.
    CDC none;
    EXPECT_FALSE(Orbit()->DrawView(&none, CRect(0, 0, 10, 10)));
    LeftDrag(CPoint(400, 300), CPoint(420, 300));
    UndoLast(&doc, FALSE);
    view->SetTool(kToolPlain);
    EXPECT_EQ(Tool()->GetToolId(), kToolPlain);
}

}  // namespace
