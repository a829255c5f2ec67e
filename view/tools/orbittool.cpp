/*
 * Lets the user orbit, pan and zoom a drawing's 3D camera with the mouse. Begin first has a
 * separate program prove that OpenGL works, then creates the view state that holds the camera. The
 * handlers get the live view from Camera, change it, copy the result back with GetFromView and
 * repaint, and DrawView renders from that state. End destroys the state, which writes the camera
 * into the drawing. The drawing can be closed under the tool, so HasDrawing is asked before it is
 * used.
 */
#include "view/tools/orbittool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "cadexchange/ddviewstate.h"
#include "cadexchange/tdwg.h"
#include "common/sysutil.h"
#include "common/tguid.h"
#include "document/qentxpdoc.h"
#include "raster/geometry.h"
#include "view/qentxpview.h"
#include "view/undo3dorbit.h"
#include "winapi.h"

IMPLEMENT_DYNCREATE(C3DOrbitTool, CTool)

const char* const kNoOpenGLMessage =
    "There seems to be some problem with this systems OpenGL driver\n"
    "Try to get an updated driver from the manufacturer of the graphic card";

namespace {

constexpr double kPi = 3.14159265358979323846;

// One of the probe's semaphores: made here and only here (a name that
// exists already is refused, as someone else could signal it), owner-only,
// and its name gone from the system when it is dropped, whether or not the
// probe (which may be killed holding it) closed it.
class CProbeSignal {
public:
    explicit CProbeSignal(const CString& name) {
        ::SetLastError(0);
        // The count starts at 0, so a wait blocks until the probe signals. The error code is
        // zeroed first because an existing name also yields a valid handle, and the code alone
        // tells the two cases apart.
        HANDLE h = ::CreateSemaphore(nullptr, 0, 1, name);
        if (h && ::GetLastError() == ERROR_ALREADY_EXISTS) {
            // Not ours: closed, and its name left alone.
            ::CloseHandle(h);
            return;
        }
        m_handle = h;
        // Kept for a semaphore made here and not for a refused one, whose name the destructor must
        // leave in place.
        if (h) m_path = MorvalenKernelObjectPath(name);
    }
    ~CProbeSignal() {
        if (m_handle) ::CloseHandle(m_handle);
        if (!m_path.empty()) shm_unlink(m_path.c_str());
    }
    CProbeSignal(const CProbeSignal&) = delete;
    CProbeSignal& operator=(const CProbeSignal&) = delete;
    HANDLE Handle() const { return m_handle; }

private:
    HANDLE m_handle = nullptr;
    std::string m_path;
};

void ShowError(CTDwg* dwg, const char* fallback) {
    CString text = dwg ? dwg->GetErrorText() : CString();
    if (text.IsEmpty()) text = fallback;
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// The world units per pixel of the camera's field fitted into a rectangle.
CExtentsFit FitField(const CDDViewState& s, const CRect& rect, BOOL aroundTarget) {
    // Pan uses the scale alone, so its corner can be 0; the wheel needs real positions. Target
    // (100, 50) with a field of 40 by 20 gives the corners (80, 40) and (120, 60).
    const C3DPoint lo = aroundTarget ? C3DPoint{s.m_Target.x - s.m_dFieldWidth / 2, s.m_Target.y - s.m_dFieldHeight / 2, 0}
                                     : C3DPoint{0, 0, 0};
    const C3DPoint hi{lo.x + s.m_dFieldWidth, lo.y + s.m_dFieldHeight, 0};
    return CExtentsFit(rect, lo, hi);
}

}  // namespace

CString OpenGLProbeProgram() { return GetModuleFolderFile("Vizorb"); }

// The program gets a fresh GUID as its argument and has to signal two semaphores named after it,
// with 1 appended for running and 2 for ready. Only the second makes the result TRUE. A started
// program is terminated whatever the outcome.
BOOL ProbeOpenGLViewer(DWORD* elapsed, const CString& program, DWORD timeout) {
    CWaitCursor wait;
    BOOL works = FALSE;
    const DWORD start = ::GetTickCount();
    CTGuid guid;
    ::CoCreateGuid(&guid);
    const CString g = guid.ToString();
    {
        CProbeSignal running(g + "1"), ready(g + "2");
        // Only a program named by its full path runs: no search, no working folder.
        if (running.Handle() && ready.Handle() && program.GetLength() > 1 && program[0] == '/') {
            DWORD pid = 0;
            HANDLE process = CreateProcessFromArgv({program.GetString(), g.GetString()}, &pid);
            if (process) {
                if (::WaitForSingleObject(running.Handle(), timeout) == WAIT_OBJECT_0) {
                    // The context takes a moment after the start: the rest of
                    // the time, unless the probe ends first.
                    const DWORD spent = ::GetTickCount() - start;
                    // Both waits share one timeout: of 5000 ms with 1200 spent, 3800 remain, and
                    // nothing once it is used up, where the unsigned difference would wrap.
                    // Waiting for the process too cuts the wait short when it dies; the last look
                    // at ready catches a signal given just before that.
                    const HANDLE both[2] = {ready.Handle(), process};
                    works = ::WaitForMultipleObjects(2, both, FALSE, spent < timeout ? timeout - spent : 0) ==
                                WAIT_OBJECT_0 ||
                            ::WaitForSingleObject(ready.Handle(), 0) == WAIT_OBJECT_0;
                }
                ::TerminateProcess(process, 0);
                ::WaitForSingleObject(process, 1000);
                ::CloseHandle(process);
            }
        }
    }
    if (elapsed) *elapsed = ::GetTickCount() - start;
    return works;
}

// --- the tool ---------------------------------------------------------------------------

C3DOrbitTool::C3DOrbitTool(const CString& probe)
    : m_strProbe(probe), m_orbitCursor(kIconOrbit, 13, 8), m_panCursor(kIconOrbitPan, 13, 8) {}

C3DOrbitTool::~C3DOrbitTool() {
    // A drawing closed under the tool gets no camera written into it.
    if (m_pState && !HasDrawing()) m_pState->m_bOwnsOpenGL = FALSE;
}

// Compares pointers without looking inside the remembered drawing, so it can be asked after the
// drawing has gone. The document itself must still exist.
BOOL C3DOrbitTool::HasDrawing() const {
    return m_pDwg && m_pDoc && m_pDoc->m_pDwg == static_cast<CObject*>(m_pDwg);
}

BOOL C3DOrbitTool::Begin(CQentXPView* view) {
    // Stays 0 on the failing returns, so that End, Orbit and DrawView do not work on a state that
    // was never made.
    m_bStarted = 0;
    if (!ProbeOpenGLViewer(nullptr, m_strProbe)) {
        AfxMessageBox(kNoOpenGLMessage, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    m_pDoc = view ? view->GetDocument() : nullptr;
    m_pDwg = m_pDoc ? dynamic_cast<CTDwg*>(m_pDoc->m_pDwg) : nullptr;
    if (!m_pDwg) return FALSE;
    // Dropped in a step of its own: a plain assignment would build the new state first, and the
    // old one would write its camera only afterwards.
    m_pState.reset();
    m_pState = std::make_unique<CDDViewState>(m_pDwg, TRUE);
    if (!m_pState->m_pHost || !m_pState->m_pView) {
        m_pState.reset();
        ShowError(m_pDwg, "Can't create OpenGL device");
        return FALSE;
    }
    m_bOrbiting = m_bPanning = 0;
    m_bPerspective = m_pState->m_bPerspective;
    m_nRenderMode = m_pState->m_nRenderMode;
    // Any other mode is switched to wireframe, and GetFromView brings the change into the state.
    if (m_nRenderMode != 1 && m_nRenderMode != 2 && m_nRenderMode != 4) {
        m_pState->m_pView->setMode(OdGsView::kWireframe);
        m_pState->GetFromView();
        m_nRenderMode = OdGsView::kWireframe;
    }
    CTool::Begin(view);
    m_bStarted = 1;
    return TRUE;
}

void C3DOrbitTool::End(CQentXPView* view, int*) {
    if (!m_bStarted) return;
    if (!HasDrawing()) {
        m_pState->m_bOwnsOpenGL = FALSE;
        m_pState.reset();
        m_bStarted = 0;
        return;
    }
    ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
    // (asked first: making the OpenGL device again would make the model current)
    const BOOL model = m_pDwg->GetLayoutIndex(CString()) == 0;
    if (!m_pState->m_bPerspective) {
        // LiveView and not Camera, so that no device is made just for leaving. Without a live view
        // the mode goes straight into the state.
        if (OdGsView* camera = LiveView()) {
            camera->setMode(OdGsView::k2DOptimized);
            m_pState->GetFromView();
        } else {
            m_pState->m_nRenderMode = OdGsView::k2DOptimized;
        }
    }
    // The state writes the camera into the drawing as it goes.
    m_pState.reset();
    m_bStarted = 0;
    m_bOrbiting = m_bPanning = 0;
    if (!view) return;
    view->m_nPrevTool = 0;
    if (model) {
        m_pDwg->CreateDevice(0, FALSE);
        // The camera may have changed what the drawing covers, so the visible rectangle is taken
        // afresh from the extent.
        view->m_rcVisible = view->GetDocumentExtent(TRUE);
        view->UpdateScrollBars(FALSE);
        if (view->m_hWnd) view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    } else {
        view->m_mapPageRects.erase(0);
    }
}

void C3DOrbitTool::SetToolCursor() {
    if (m_bPanning) m_panCursor.SetShape(1);
    else m_orbitCursor.SetShape(1);
}

// Unlike Camera this makes no device. The comparison with the state's own view rules out a device
// that has been replaced since.
OdGsView* C3DOrbitTool::LiveView() const {
    if (!m_pState || !HasDrawing()) return nullptr;
    const auto& device = m_pDwg->GetDevice();
    return device && device->isOpenGL() && device->viewAt(0) == m_pState->m_pView ? m_pState->m_pView : nullptr;
}

// May make the device again, so a view pointer fetched earlier must not be used after this call.
// Under a paper layout the result can be null, and callers then change the state alone or do
// nothing.
OdGsView* C3DOrbitTool::Camera() {
    if (!m_pState || !HasDrawing()) return nullptr;
    // The device is made for the model, which would become current: not
    // while a paper layout is.
    if (!LiveView() && m_pDwg->GetLayoutIndex(CString()) == 0) m_pState->Restore(m_pDwg);
    return LiveView();
}

void C3DOrbitTool::SetRenderMode(CQentXPView* view, int mode) {
    if (!m_bStarted || !HasDrawing()) return;
    m_nRenderMode = mode;
    if (OdGsView* camera = Camera()) {
        camera->setMode(static_cast<OdGsView::RenderMode>(mode));
        m_pState->GetFromView();
    } else {
        m_pState->m_nRenderMode = mode;
    }
    Redraw(view);
}

void C3DOrbitTool::TogglePerspective(CQentXPView* view) {
    if (!m_bStarted || !HasDrawing()) return;
    // Made before the change, since it has to see the camera to go back to.
    new CUndo3DOrbit(view, m_pState.get());
    m_bPerspective = m_bPerspective ? 0 : 1;
    if (OdGsView* camera = Camera()) {
        camera->setView(camera->position(), camera->target(), camera->upVector(), camera->fieldWidth(),
                        camera->fieldHeight(), m_bPerspective != 0);
        m_pState->GetFromView();
    } else {
        m_pState->m_bPerspective = m_bPerspective;
    }
    Redraw(view);
}

void C3DOrbitTool::Redraw(CQentXPView* view) {
    if (view && view->m_hWnd) view->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

BOOL C3DOrbitTool::OnLButtonDown(CQentXPView* view, int x, int y, UINT) {
    if (!m_bStarted || !HasDrawing()) return TRUE;
    // One record covers the whole drag; the mouse moves add none.
    new CUndo3DOrbit(view, m_pState.get());
    if (view && view->m_hWnd) view->SetCapture();
    m_bOrbiting = 1;
    // Orbit advances m_ptLast with each move it handles, but m_ptRoll only when it rolls, so turns
    // too small to have a direction add up.
    m_ptLast = m_ptRoll = CPoint(x, y);
    return TRUE;
}

BOOL C3DOrbitTool::OnRButtonDown(CQentXPView* view, int x, int y, UINT) {
    if (!m_bStarted || !HasDrawing()) return TRUE;
    new CUndo3DOrbit(view, m_pState.get());
    if (view && view->m_hWnd) view->SetCapture();
    m_bPanning = 1;
    m_ptLast = CPoint(x, y);
    m_panCursor.SetShape(1);
    return TRUE;
}

BOOL C3DOrbitTool::OnLButtonUp(CQentXPView*, int, int, UINT) {
    ::ReleaseCapture();
    m_bOrbiting = 0;
    return TRUE;
}

BOOL C3DOrbitTool::OnContextMenu(CQentXPView*, int, int, UINT, CMenu*) {
    ::ReleaseCapture();
    // A right-button pan ends here; the left button's release does not touch it.
    m_bPanning = 0;
    m_orbitCursor.SetShape(1);
    return FALSE;
}

BOOL C3DOrbitTool::OnMouseMove(CQentXPView* view, int x, int y, UINT) {
    m_pView = view;
    if (!m_bStarted || !view) return TRUE;
    if (m_bOrbiting) Orbit(view, x, y);
    else if (m_bPanning) Pan(view, x, y);
    return TRUE;
}

void C3DOrbitTool::Orbit(CQentXPView* view, int x, int y) {
    OdGsView* camera = Camera();
    if (!camera) return;
    CRect client;
    view->GetClientRect(&client);
    const CPoint c = client.CenterPoint();
    // A client area of 1000 by 500 gives a radius of 200. At 100 pixels from the centre f is 0.5,
    // so a move of 20 pixels to the right orbits by -20 / 200 * 90 * 0.5 = -4.5 degrees.
    const double r = 0.4 * std::min(client.Width(), client.Height());
    // An empty client area would lead to a division by zero below.
    if (!(r > 0)) return;
    const double dx = m_ptLast.x - x, dy = m_ptLast.y - y;
    const double distance = GetDistance(c, CPoint(x, y));
    if (distance < r) {
        // Full at the centre, nothing at the circle's edge.
        const double f = (r - distance) / r;
        camera->orbit(dy / r * kPi / 2 * f, dx / r * kPi / 2 * f);
        m_pState->GetFromView();
    }
    m_ptLast = CPoint(x, y);
    // The roll grows with the distance from the centre, full from the circle on.
    const double s = std::min(distance / r, 1.0);
    const double a0 = GetAngle(c, m_ptRoll), a1 = GetAngle(c, CPoint(x, y));
    const double turn = GetAngleDiff(a0, a1) * s;
    // A sense of 0 means no turn to either side: nothing is rolled and m_ptRoll stays for the next
    // move.
    const int sense = GetAngleDirection(a0, a1);
    if (sense != 0) {
        const double roll = sense == 1 ? -turn : turn;
        camera->roll(roll);
        m_pState->GetFromView();
        // The twist runs against the roll: a roll of 0.1 lowers it by 0.1.
        m_pState->m_dTwist -= roll;
        m_ptRoll = CPoint(x, y);
    }
    Redraw(view);
}

void C3DOrbitTool::Pan(CQentXPView* view, int x, int y) {
    OdGsView* camera = Camera();
    if (!camera) return;
    CRect client;
    view->GetClientRect(&client);
    const double u = FitField(*m_pState, client, FALSE).m_dScale;
    // The camera moves against the mouse, so the picture follows it. At 0.5 units per pixel, 10
    // pixels to the right move the camera by -5; y is reversed because device y grows downwards.
    camera->dolly((m_ptLast.x - x) * u, (y - m_ptLast.y) * u, 0);
    m_pState->GetFromView();
    m_ptLast = CPoint(x, y);
    Redraw(view);
    m_panCursor.SetShape(1);
}

BOOL C3DOrbitTool::OnMouseWheel(CQentXPView* view, int delta, int screenX, int screenY, UINT) {
    if (!m_bStarted || !view || !HasDrawing()) return TRUE;
    new CUndo3DOrbit(view, m_pState.get());
    CWaitCursor wait;
    OdGsView* camera = Camera();
    if (!camera) return TRUE;
    // The client area on the screen: the picture fills it, not the frame
    // with the scroll bars around it.
    CRect window;
    view->GetClientRect(&window);
    view->ClientToScreen(&window);
    // The world point under the cursor in the field's plane.
    auto underCursor = [&](double& wx, double& wy) {
        // Reads the state on each call, so GetFromView has to run between the zoom and the second
        // call.
        const CExtentsFit fit = FitField(*m_pState, window, TRUE);
        wx = (screenX - fit.m_rcDevice.left) * fit.m_dScale + fit.m_dExtents[0];
        wy = fit.m_dExtents[4] - (screenY - fit.m_rcDevice.top) * fit.m_dScale;
    };
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    underCursor(x0, y0);
    // A delta of -120 may arrive as the unsigned 16-bit value 65416; bit 0x8000 recognises it as
    // negative.
    camera->zoom((delta & 0x8000) || delta < 0 ? 0.9 : 1.1);
    m_pState->GetFromView();
    underCursor(x1, y1);
    // Brings the same world point back under the cursor: if x was 100 there before the zoom and 98
    // after it, the camera moves by 2.
    camera->dolly(x0 - x1, y0 - y1, 0);
    m_pState->GetFromView();
    Redraw(view);
    return TRUE;
}

BOOL C3DOrbitTool::DrawView(CDC* dc, const CRect& rect) {
    if (!m_bStarted || !m_pState || !dc || !HasDrawing()) return FALSE;
    if (dc->IsPrinting() || dc->IsPrintPreview()) {
        RenderOpenGLToDC(m_pDwg, dc->GetSafeHdc(), rect.left, rect.top, rect.right, rect.bottom, m_pState.get());
        m_bPrinted = 1;
        return TRUE;
    }
    // Restored when another state was drawn last or when printing came in between; otherwise the
    // device is used as it stands.
    if (CDDViewState::s_pCurrent != m_pState.get() || m_bPrinted) m_pState->Restore(m_pDwg);
    if (!Camera() || !m_pDwg->Draw3D(dc->GetSafeHdc(), rect.left, rect.top, rect.right, rect.bottom)) {
        ShowError(m_pDwg, "Error during 3D-rendering");
        return FALSE;
    }
    CDDViewState::s_pCurrent = m_pState.get();
    m_bPrinted = 0;
    return TRUE;
}

void C3DOrbitTool::RestoreCamera(const CDDViewState& saved) {
    if (!m_pState) return;
    CopyCamera(saved, *m_pState);
    // The projection and render mode come back with the camera.
    m_bPerspective = m_pState->m_bPerspective;
    m_nRenderMode = m_pState->m_nRenderMode;
    // The state is filled first because Camera may restore the device from it. Without a live view
    // the saved camera waits in the state.
    if (OdGsView* camera = Camera()) m_pState->SetToView(camera);
}
