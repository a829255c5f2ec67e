// C3DOrbitTool (43): turns the camera of a DWG drawing's model in 3D. A left
// drag orbits inside the inner circle (0.4 of the client's smaller side) and
// rolls about the centre outside it, a right drag pans, the wheel zooms
// about the cursor; each drag and wheel step leaves one CUndo3DOrbit. While
// the tool is current the view's paint draws the model through OpenGL
// (DrawView) instead of its layers; leaving the tool writes the camera into
// the drawing, so that the 2D picture shows the same view.
//
// Before it starts the tool runs the OpenGL probe: the program Vizorb in the
// main program's own folder, never one found anywhere else.
#pragma once

#include <memory>

#include "afxwin.h"
#include "view/tools/cursors.h"
#include "view/tools/tool.h"

class CDDViewState;
class CQentXPDoc;
class CTDwg;
class OdGsView;

constexpr int kToolOrbit = 43;
constexpr UINT kIconOrbit = 488, kIconOrbitPan = 489;
// Waiting for the probe to say it runs.
constexpr DWORD kProbeTimeout = 5000;

// The message of a failed probe.
extern const char* const kNoOpenGLMessage;

// The probe beside the running program (its folder's "Vizorb").
CString OpenGLProbeProgram();
// Runs the probe program (an absolute path; anything else is refused) with
// a new GUID text g as its one argument and owner-only semaphores g + "1"
// and g + "2", made exclusively and unlinked afterwards. TRUE when it
// signalled "1" within the timeout and then "2" before the rest of the
// timeout ran out or it ended; the program is ended in any case. The time
// taken goes to *elapsed (milliseconds) when asked.
BOOL ProbeOpenGLViewer(DWORD* elapsed = nullptr, const CString& program = OpenGLProbeProgram(),
                       DWORD timeout = kProbeTimeout);

class C3DOrbitTool : public CTool {
    DECLARE_DYNCREATE(C3DOrbitTool)
public:
    // probe: the probe program to run (the one beside the program by default).
    explicit C3DOrbitTool(const CString& probe = OpenGLProbeProgram());
    ~C3DOrbitTool() override;

    // Probe, camera with an OpenGL device, render mode (anything but wire
    // frame, hidden lines and smooth shading becomes wire frame). FALSE with
    // a message when OpenGL or its device cannot be had, or silently when
    // the document has no DWG drawing.
    BOOL Begin(CQentXPView* view) override;
    // Writes the camera back (2D optimised unless in perspective) and, in
    // model space, shows the whole document through the 2D device again.
    void End(CQentXPView* view, int* next) override;
    int GetToolId() override { return kToolOrbit; }
    void SetToolCursor() override;
    BOOL OnLButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    // Right drags pan; the view does not pan itself.
    BOOL OnRButtonDown(CQentXPView* view, int x, int y, UINT flags) override;
    BOOL OnLButtonUp(CQentXPView* view, int x, int y, UINT flags) override;
    // Ends a pan; no menu.
    BOOL OnContextMenu(CQentXPView* view, int x, int y, UINT flags, CMenu* menu) override;
    BOOL OnMouseMove(CQentXPView* view, int x, int y, UINT flags) override;
    // 10 % in (turned away from the user) or out per notch about the world
    // point under the cursor (screen coordinates).
    BOOL OnMouseWheel(CQentXPView* view, int delta, int screenX, int screenY, UINT flags) override;

    // The paint of the view while the tool is current: the model through the
    // camera into rect of dc (in tiles for a printer). FALSE, with the
    // drawing's error shown, when it could not be drawn.
    BOOL DrawView(CDC* dc, const CRect& rect);

    // The camera state (null before Begin and after End).
    CDDViewState* GetViewState() const { return m_pState.get(); }
    // Puts a camera kept by an undo record back into this tool's state and
    // view.
    void RestoreCamera(const CDDViewState& saved);
    // The render mode of the camera (1 wire frame, 2 hidden lines removed,
    // 4 shaded): the camera takes it, is captured again and the view
    // repaints. Nothing before Begin or without the drawing.
    void SetRenderMode(CQentXPView* view, int mode);
    int GetRenderMode() const { return m_nRenderMode; }
    // Perspective or parallel projection in turn, after an undo record of
    // the camera.
    void TogglePerspective(CQentXPView* view);
    BYTE IsPerspective() const { return m_bPerspective; }
    BOOL IsOrbiting() const { return m_bOrbiting; }
    BOOL IsPanning() const { return m_bPanning; }
    BOOL IsStarted() const { return m_bStarted; }

private:
    // The drawing is still the document's (it can be closed under the tool).
    BOOL HasDrawing() const;
    // The camera's view when it is view 0 of the drawing's current OpenGL
    // device, else null.
    OdGsView* LiveView() const;
    // The camera's view on the drawing's current device; the OpenGL device
    // is made again with the stored camera when the device changed since.
    OdGsView* Camera();
    void Redraw(CQentXPView* view);
    void Orbit(CQentXPView* view, int x, int y);
    void Pan(CQentXPView* view, int x, int y);

    CString m_strProbe;
    CColorCursor m_orbitCursor, m_panCursor;
    CQentXPDoc* m_pDoc = nullptr;            // not owned
    CTDwg* m_pDwg = nullptr;                 // not owned
    std::unique_ptr<CDDViewState> m_pState;  // the camera while started
    BYTE m_bOrbiting = 0, m_bPanning = 0;
    BYTE m_bPerspective = 0;                 // as found at the start, then as switched
    int m_nRenderMode = 0;                   // 1, 2 or 4 once started
    CPoint m_ptLast, m_ptRoll;               // device pixels
    BYTE m_bPrinted = 0;
    BYTE m_bStarted = 0;
};
