// The host's window: MDI frame with dock bars, a view per drawing, the
// command line box.
#include "platform/acadhost/acwindow.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "afxcmn.h"
#include "afxext.h"
#include "afxwin.h"
#include "platform/acadhost/acadhost_impl.h"
#include "platform/acadhost/acraster.h"
#include "platform/gdi/dc.h"

namespace {

// Runs a session's windows: an MDI frame with a child per document and a docked command line,
// driven by one message loop. Clicks and typed lines become entries in one queue, m_typed; a
// running command draws from it through Next, and between commands RunPending hands it to the
// session. Next pumps messages while it waits, so handlers run inside a command, and m_waiting and
// CommandActive keep them from starting another. Pointer positions become drawing coordinates
// through the session's view centre, view size and screen size, so the screen size has to follow
// the current view. Script directives send synthetic input to the same windows.
constexpr UINT WM_ACAD_RUNTYPED = WM_APP + 0x1A0;
constexpr UINT kEditId = 0xE900, kHistoryId = 0xE901, kPromptId = 0xE902, kCommandLineId = 0xE903;
constexpr int kHistoryRows = 4, kRowHeight = 17, kEditHeight = 26;
// 4 * 17 + 26 + 6 = 100 pixels; Layout spends the spare 6 on the gaps around the list and the box.
constexpr int kCommandLineHeight = kHistoryRows * kRowHeight + kEditHeight + 6;
// The wheel zooms by this factor a notch.
constexpr double kWheelStep = 1.25;
constexpr size_t kHistoryKept = 2000;

// Text of blanks alone gives an empty string; without that test substr would throw on npos.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Ten significant digits: 1234.56789012 becomes "1234.56789".
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

}  // namespace

// --- the windows ---------------------------------------------------------------------------

class CAcadFrame : public CMDIFrameWnd {
public:
    explicit CAcadFrame(CAcadHostWindow& host) : m_host(&host) {}
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ACAD_RUNTYPED) {
            if (m_host) m_host->RunPending();
            return 0;
        }
        // m_host is cleared before the base class handles the message, so nothing that arrives
        // during the teardown reaches the host. The local copy is kept to tell it at the end.
        if (message == WM_DESTROY && m_host) {
            CAcadHostWindow* host = m_host;
            m_host = nullptr;
            LRESULT r = CMDIFrameWnd::WindowProc(message, wParam, lParam);
            host->FrameGone();
            return r;
        }
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
    CAcadHostWindow* m_host;
};

class CAcadView : public CView {
public:
    CAcadView(CAcadHostWindow& host, AcApDocument* doc) : m_host(host), m_doc(doc) {}
    AcApDocument* Document() const { return m_doc; }
    void OnDraw(CDC* pDC) override {
        CRect r;
        GetClientRect(&r);
        CAcadSession& s = m_host.Session();
        // Only the current document's view is shown; another one paints blank.
        if (s.CurrentDocument() == m_doc) {
            // PaintView draws the session's current document, not m_doc, so without the test above
            // every view would show the same drawing.
            s.PaintView(pDC->GetSafeHdc(), r.Width(), r.Height());
        } else {
            CBrush white(RGB(255, 255, 255));
            pDC->FillRect(&r, &white);
        }
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
        switch (message) {
        case WM_SIZE:
            // The session holds a single screen size, so a hidden document's view must not
            // overwrite it.
            if (m_host.Session().CurrentDocument() == m_doc) m_host.ViewSized(LOWORD(lParam), HIWORD(lParam));
            break;
        // OnDraw fills the whole client area in both of its branches, so erasing first would only
        // add a flash.
        case WM_ERASEBKGND: return TRUE;
        case WM_LBUTTONDOWN:
            m_host.ViewClicked(x, y);
            return 0;
        case WM_MBUTTONDOWN:
            m_panning = true;
            m_panFrom = CPoint(x, y);
            // Capture keeps the moves and the button's release coming here when the pointer leaves
            // the view; otherwise a pan could go on after the button is up.
            SetCapture();
            return 0;
        case WM_MOUSEMOVE:
            if (m_panning) {
                Pan(x, y);
                return 0;
            }
            break;
        case WM_MBUTTONUP:
            if (m_panning) {
                Pan(x, y);
                m_panning = false;
                ReleaseCapture();
            }
            return 0;
        // Capture can be lost without a button-up, and the pan has to end then too.
        case WM_CAPTURECHANGED: m_panning = false; break;
        case WM_MOUSEWHEEL: {
            CPoint p(x, y);  // the wheel's point is on the screen
            ScreenToClient(&p);
            // The delta is signed: without the cast to short, a notch back (-120) would read as
            // 65416.
            Zoom(p.x, p.y, short(HIWORD(wParam)));
            return TRUE;
        }
        default: break;
        }
        return CView::WindowProc(message, wParam, lParam);
    }

private:
    // The point under the pointer stays where it is.
    void Zoom(int x, int y, int delta) {
        CAcadSession& s = m_host.Session();
        if (delta == 0 || s.CurrentDocument() != m_doc) return;
        // 120 is one notch. The clamp holds a single message to ten notches, a factor of about 9.3
        // either way.
        const double notches = std::clamp(double(delta) / 120.0, -10.0, 10.0);
        // Turning forward shrinks the view height: one notch gives 1 / 1.25 = 0.8, which zooms in.
        const double f = std::pow(kWheelStep, -notches);
        const AcGePoint3d c = s.ViewCentre(), p = m_host.PixelToDrawing(x + 0.5, y + 0.5);
        // The centre's distance from the pointer's point shrinks by the same factor as the view.
        // With c.x = 0, p.x = 10 and f = 0.8 the new centre is 2, so the distance goes from 10 to
        // 8 and p keeps its pixel.
        s.SetView({p.x + (c.x - p.x) * f, p.y + (c.y - p.y) * f, c.z}, s.ViewSize() * f);
    }
    // The drawing moves with the pointer.
    void Pan(int x, int y) {
        CAcadSession& s = m_host.Session();
        if (s.CurrentDocument() != m_doc || (x == m_panFrom.x && y == m_panFrom.y)) return;
        // Drawing units per pixel: a view size of 100 on 500 rows gives 0.2, so a drag of 10
        // pixels to the right moves the centre 2 units left. Pixel rows count downwards, hence the
        // opposite sign for y.
        const double unit = s.ViewSize() / std::max(1, s.ScreenHeight());
        const AcGePoint3d c = s.ViewCentre();
        s.SetView({c.x - (x - m_panFrom.x) * unit, c.y + (y - m_panFrom.y) * unit, c.z}, s.ViewSize());
        // Each step is measured from the previous one; without this the distance already panned
        // would be added again.
        m_panFrom = CPoint(x, y);
    }
    CAcadHostWindow& m_host;
    AcApDocument* m_doc;
    bool m_panning = false;
    CPoint m_panFrom;
};

// The box the user types into: Enter hands the line on, Escape cancels.
class CAcadCommandEdit : public CEdit {
public:
    explicit CAcadCommandEdit(CAcadHostWindow& host) : m_host(host) {}
    // Enter and Escape are taken before the edit control sees them. Enter on an empty box still
    // submits an empty line.
    BOOL PreTranslateMessage(MSG* pMsg) override {
        if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd) {
            if (pMsg->wParam == VK_RETURN) {
                CString text;
                GetWindowText(text);
                SetWindowText("");
                m_host.Submit({AcadInput::Line, std::string(text.GetString())});
                return TRUE;
            }
            if (pMsg->wParam == VK_ESCAPE) {
                SetWindowText("");
                m_host.Submit({AcadInput::Cancel, {}});
                return TRUE;
            }
        }
        return CEdit::PreTranslateMessage(pMsg);
    }

private:
    CAcadHostWindow& m_host;
};

// Under the view: the history, then the prompt and the box.
class CAcadCommandLine : public CWnd {
public:
    explicit CAcadCommandLine(CAcadHostWindow& host) : m_edit(host) {}
    // The edit box is created last, which lets Layout take its handle as the sign that all three
    // children exist.
    bool Make(CWnd* parent) {
        if (!CreateEx(0, nullptr, "Command line", WS_CHILD | WS_VISIBLE, CRect(0, 0, 400, kCommandLineHeight), parent,
                      kCommandLineId))
            return false;
        const CRect r(0, 0, 400, kCommandLineHeight);
        if (!m_history.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, r, this, kHistoryId) ||
            !m_prompt.Create("Command:", WS_CHILD | WS_VISIBLE, r, this, kPromptId) ||
            !m_edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r, this, kEditId))
            return false;
        Layout();
        return true;
    }
    // ShowHistory calls this on every idle pass, so an unchanged prompt returns before any window
    // is touched.
    void SetPrompt(const std::string& prompt) {
        std::string shown = trimmed(prompt);
        if (shown == m_shownPrompt) return;
        m_shownPrompt = shown;
        m_prompt.SetWindowText(shown.c_str());
        Layout();
    }
    // Only the list box loses its oldest rows here. m_historyShown counts lines of the session's
    // history, so dropping rows does not disturb it.
    void Add(const std::string& line) {
        m_history.AddString(line.c_str());
        while (size_t(m_history.GetCount()) > kHistoryKept) m_history.DeleteString(0);
    }
    void ShowLast() {
        // Selecting the last line scrolls it into view.
        if (int n = m_history.GetCount(); n > 0) m_history.SetCurSel(n - 1);
    }
    void Layout() {
        // WM_SIZE can arrive while the window is being created, before its children are there.
        if (!m_hWnd || !m_edit.m_hWnd) return;
        CRect r;
        GetClientRect(&r);
        const int histH = kHistoryRows * kRowHeight + 2;
        m_history.MoveWindow(0, 0, r.Width(), histH);
        // The prompt as wide as its text (the dialog font's average width).
        const int promptW = std::min(r.Width() / 2, 8 + 7 * int(m_shownPrompt.size() + 1));
        // "Command:" has 8 characters, so the prompt is 8 + 7 * 9 = 71 pixels wide; in a 400 pixel
        // bar the box then starts at 77 and is 321 wide. A long prompt stops at half the bar.
        m_prompt.MoveWindow(4, histH + 6, promptW, kEditHeight - 6);
        m_edit.MoveWindow(promptW + 6, histH + 2, std::max(20, r.Width() - promptW - 8), kEditHeight);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SIZE) Layout();
        if (message == WM_PAINT) {
            // CPaintDC also validates the area; without it WM_PAINT would keep coming.
            CPaintDC dc(this);
            CRect r;
            GetClientRect(&r);
            CBrush face(::GetSysColor(COLOR_BTNFACE));
            dc.FillRect(&r, &face);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
    CAcadCommandEdit m_edit;
    CListBox m_history;
    CStatic m_prompt;
    std::string m_shownPrompt = "Command:";
};

// The idle work of the display's loop: the bars' states, the history, the
// typed lines and the posted text.
class CAcadHostApp : public CWinApp {
public:
    explicit CAcadHostApp(CAcadHostWindow& host) : CWinApp("acadhost"), m_host(host) {}
    BOOL OnIdle(LONG lCount) override {
        BOOL more = CWinApp::OnIdle(lCount);
        // Only the first round of an idle pass does this work, whatever number of rounds the base
        // class asks for.
        if (lCount == 0) m_host.RunPending();
        return more;
    }
    CAcadHostWindow& m_host;
};

// --- the host window ------------------------------------------------------------------------

CAcadHostWindow::CAcadHostWindow(CAcadSession& session) : m_session(session) {}

CAcadHostWindow::~CAcadHostWindow() { Destroy(); }

// The session is connected only after the windows exist. If the command line cannot be made, the
// frame stays in m_frame and Destroy takes it down.
bool CAcadHostWindow::Create(int viewWidth, int viewHeight) {
    m_viewW = std::max(1, viewWidth);
    m_viewH = std::max(1, viewHeight);
    m_app = std::make_unique<CAcadHostApp>(*this);
    auto* frame = new CAcadFrame(*this);
    if (!frame->Create(nullptr, "acadhost", WS_OVERLAPPEDWINDOW, CRect(40, 40, 40 + m_viewW + 40, 40 + m_viewH + 200))) {
        delete frame;
        return false;
    }
    m_frame = frame;
    m_app->m_pMainWnd = frame;
    frame->EnableDocking(CBRS_ALIGN_ANY);
    m_commandLine = new CAcadCommandLine(*this);
    if (!m_commandLine->Make(frame)) return false;
    // Between the view and the bottom dock bar.
    frame->AddControlBar(m_commandLine, FALSE);
    // The frame as large as the view asked needs.
    frame->RecalcLayout();
    CRect client, pane;
    frame->GetClientRect(&client);
    frame->GetMDIClient()->GetClientRect(&pane);
    CRect outer;
    frame->GetWindowRect(&outer);
    // The frame grows by what the pane lacks: 800 asked and 780 found makes it 20 wider. This is
    // measured after RecalcLayout, when the command line has taken its room.
    frame->MoveWindow(outer.left, outer.top, outer.Width() + m_viewW - pane.Width(), outer.Height() + m_viewH - pane.Height());
    m_session.SetWindows(this);
    m_session.SetInput(this);
    m_session.SetScreenSize(m_viewW, m_viewH);
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    m_commandLine->m_edit.SetFocus();
    ViewChanged();
    return true;
}

// Only pointers are dropped here. It is reached from the frame's WM_DESTROY and again from
// Destroy, so it must stand being called twice.
void CAcadHostWindow::FrameGone() {
    m_frame = nullptr;
    m_commandLine = nullptr;
    m_children.clear();
    if (m_app) m_app->m_pMainWnd = nullptr;
}

bool CAcadHostWindow::Closed() const { return m_frame == nullptr; }

void CAcadHostWindow::Destroy() {
    // Another host may have taken the session over; its connection is left alone.
    if (m_session.Windows() == this) m_session.SetWindows(nullptr);
    if (m_frame && ::IsWindow(m_frame->m_hWnd)) m_frame->DestroyWindow();
    FrameGone();
    // Messages still queued are drained while m_app exists, so it is released last.
    AfxPumpAll();
    m_app.reset();
}

namespace {
// WM_QUIT stays in the queue, so each nested loop (Next, Wait, Run) sees it in turn and ends.
bool quitPending() {
    MSG quit;
    return ::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE);
}
}  // namespace

void CAcadHostWindow::Run() {
    while (!Closed() && !quitPending()) Pump(100);
}

// Handles one message and returns true, or does the idle work, waits and returns false. Callers
// loop and check their own end condition after each call.
bool CAcadHostWindow::Pump(DWORD waitMs) {
    if (AfxPumpMessage()) return true;
    if (quitPending()) return false;
    for (LONG n = 0; m_app && m_app->OnIdle(n); ++n) {
    }
    // The wait ends early for a timer: with 50 asked and a timer due in 10, it lasts 10
    // milliseconds at most.
    if (CWndBackend* backend = AfxGetBackend()) backend->WaitEvents(std::min(waitMs, AfxNextTimerDue()));
    return false;
}

CMDIFrameWnd* CAcadHostWindow::Frame() { return m_frame; }

// Null when no document is current or its window could not be made, so callers have to test the
// result.
CView* CAcadHostWindow::DrawingView() {
    auto it = m_children.find(m_session.CurrentDocument());
    if (it == m_children.end() || !it->second) return nullptr;
    return it->second->GetActiveView();
}

// Brings the child windows into line with the session's documents and may be called at any change.
// Creating, activating and destroying windows sends messages that can lead back here; m_syncing
// turns such a call away.
void CAcadHostWindow::ViewChanged() {
    if (m_syncing || !m_frame) return;
    m_syncing = true;
    // One MDI child per document.
    const auto& docs = m_session.Documents();
    for (auto it = m_children.begin(); it != m_children.end();) {
        bool open = std::any_of(docs.begin(), docs.end(), [&](const auto& d) { return d.get() == it->first; });
        if (open) {
            ++it;
            continue;
        }
        CMDIChildWnd* child = it->second;
        // The entry leaves the map before its window is destroyed, so DrawingView cannot find a
        // dying child. The document itself may be gone already, so its pointer is only compared.
        it = m_children.erase(it);
        if (child && ::IsWindow(child->m_hWnd)) child->DestroyWindow();
    }
    for (const auto& d : docs) {
        if (m_children.count(d.get())) continue;
        auto* child = new CMDIChildWnd;
        child->m_pMDIFrame = m_frame;
        CRect r;
        m_frame->GetMDIClient()->GetClientRect(&r);
        const char* name = d->fileName();
        // "plans/house.dwg" is titled "house.dwg"; a null or empty name gives "Drawing".
        std::string title = name && *name ? std::filesystem::path(name).filename().string() : std::string("Drawing");
        if (!child->CreateEx(0, nullptr, title.c_str(), WS_CHILD | WS_CLIPCHILDREN, r, m_frame->GetMDIClient(), 0)) {
            delete child;
            continue;
        }
        auto* view = new CAcadView(*this, d.get());
        CRect inside;
        child->GetClientRect(&inside);
        if (!view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, inside, child, AFX_IDW_PANE_FIRST)) {
            delete view;
            child->DestroyWindow();
            continue;
        }
        child->SetActiveView(view, FALSE);
        // Recorded only once the view exists, so a document whose window failed is tried again at
        // the next call.
        m_children[d.get()] = child;
        // A drawing shown in a window shows its images: the definitions whose
        // files are found are loaded (the others show their frames).
        AcDbDatabase* db = d->database();
        // Indexes run up from 0 until the database answers with a null id. This happens once, when
        // the document's window is made.
        for (uint32_t i = 0;; ++i) {
            const AcDbObjectId id = db->idAt(i);
            if (id.isNull()) break;
            if (auto* def = dynamic_cast<AcDbRasterImageDef*>(db->peek(id)); def && !def->isErased()) def->load();
        }
    }
    // The current document's child is the active one and the only one shown.
    AcApDocument* current = m_session.CurrentDocument();
    for (auto& [doc, child] : m_children) {
        if (!child || !::IsWindow(child->m_hWnd)) continue;
        if (doc == current) {
            child->ShowWindow(SW_SHOW);
            if (m_frame->MDIGetActive() != child) child->MDIActivate();
        } else {
            child->ShowWindow(SW_HIDE);
        }
    }
    m_frame->RecalcLayout();
    if (CView* v = DrawingView()) {
        CRect r;
        v->GetClientRect(&r);
        // An empty rectangle keeps the last usable size.
        if (r.Width() > 0 && r.Height() > 0) m_session.SetScreenSize(r.Width(), r.Height());
        v->Invalidate();
    }
    // Typing goes to the command line box, whichever view came or went.
    if (m_commandLine && m_frame->IsWindowEnabled()) m_commandLine->m_edit.SetFocus();
    m_syncing = false;
}

void CAcadHostWindow::ViewSized(int width, int height) {
    if (width > 0 && height > 0) m_session.SetScreenSize(width, height);
    Redraw(false);
}

// Invalidate only marks the view; the paint comes from the loop, so several calls in a row cost
// one paint.
void CAcadHostWindow::Redraw(bool) {
    if (CView* v = DrawingView()) v->Invalidate();
}

void CAcadHostWindow::Alert(const std::string& text) {
    // A script's alert stays in the history: nobody would answer the box.
    if (!m_frame || m_scriptRuns) return;
    m_frame->MessageBox(text.c_str(), "acadhost", MB_OK);
}

// The middle of the screen maps to the view centre, and one scale serves both axes. With view size
// 100, a screen of 800 x 500 and centre (0, 0), pixel (500, 150) gives (100 * 0.2, 100 * 0.2) =
// (20, 20).
AcGePoint3d CAcadHostWindow::PixelToDrawing(double x, double y) const {
    const double unit = m_session.ViewSize() / std::max(1, m_session.ScreenHeight());
    const AcGePoint3d c = m_session.ViewCentre();
    return {c.x + (x - m_session.ScreenWidth() / 2.0) * unit, c.y - (y - m_session.ScreenHeight() / 2.0) * unit, 0};
}

void CAcadHostWindow::ViewClicked(int x, int y) {
    if (m_commandLine) m_commandLine->m_edit.SetFocus();
    // A point answers a command that asks; between commands a click does nothing.
    if (!m_session.CommandActive()) return;
    const AcGePoint3d p = PixelToDrawing(x + 0.5, y + 0.5);
    // The point is queued as text, so it takes the same path as a typed one and keeps its place
    // among typed lines. The half pixel added above aims at the pixel's middle.
    m_typed.push_back({AcadInput::Line, number(p.x) + "," + number(p.y)});
}

// While Next waits, queueing is enough: its loop looks at the queue after each Pump.
void CAcadHostWindow::Submit(const AcadInput& in) {
    m_typed.push_back(in);
    // Between commands the line runs from the loop, not from the key's handler.
    if (m_waiting == 0 && !m_session.CommandActive() && m_frame) ::PostMessage(m_frame->m_hWnd, WM_ACAD_RUNTYPED, 0, 0);
}

bool CAcadHostWindow::TakeInput(AcadInput& in) {
    if (m_typed.empty()) return false;
    in = m_typed.front();
    m_typed.pop_front();
    return true;
}

void CAcadHostWindow::RunPending() {
    ShowHistory();
    // While a command runs, the queued entries are its answers; taking one here would steal it and
    // start a second command inside the first.
    if (m_waiting > 0 || m_session.CommandActive() || m_scriptRuns) return;
    while (!m_typed.empty() && !Closed()) {
        AcadInput in = m_typed.front();
        // The entry is removed before it runs, because its command may call Next, which reads the
        // same queue and would get the command's own line as an answer.
        m_typed.pop_front();
        if (in.kind == AcadInput::Cancel) {
            m_session.AddHistory("Command: *Cancel*");
            m_session.Cancel();
        } else if (in.kind == AcadInput::Line) {
            m_session.TypeLine(in.text);
        }
        m_session.RunPosted();
        ShowHistory();
    }
    m_session.RunPosted();
    ShowHistory();
}

void CAcadHostWindow::ShowHistory() {
    if (!m_commandLine) return;
    const auto& h = m_session.History();
    // A history shorter than the count was emptied or cut, so showing starts over from its first
    // line.
    if (m_historyShown > h.size()) m_historyShown = 0;
    bool added = m_historyShown < h.size();
    for (; m_historyShown < h.size(); ++m_historyShown) m_commandLine->Add(h[m_historyShown]);
    // Scrolling only on new lines lets the user read back through older ones between idle passes.
    if (added) m_commandLine->ShowLast();
    m_commandLine->SetPrompt(m_prompt);
}

// Blocks the calling command while the windows stay alive. It returns queued input first, Idle for
// a posted cancel, and End when the window closes or the program quits.
AcadInput CAcadHostWindow::Next(const std::string& prompt) {
    const std::string before = m_prompt;
    m_prompt = prompt;
    // Raised before the first Pump, so that RunPending, called from the idle work, leaves the
    // queue to this loop.
    ++m_waiting;
    ShowHistory();
    AcadInput in{AcadInput::End, {}};
    // A reference, so text posted while Pump runs is seen on the next round.
    auto& posted = m_session.impl().posted;
    while (true) {
        if (TakeInput(in)) break;
        // A posted cancel ends the prompt (the session takes it).
        if (!posted.empty() && acadhost::upperAscii(trimmed(posted.front())) == "CANCELCMD") {
            in = {AcadInput::Idle, {}};
            break;
        }
        if (Closed() || quitPending()) {
            in = {AcadInput::End, {}};
            break;
        }
        Pump(50);
    }
    --m_waiting;
    // A nested prompt gives the outer one its text back; the outermost returns to the idle prompt.
    m_prompt = m_waiting > 0 ? before : "Command: ";
    ShowHistory();
    return in;
}

void CAcadHostWindow::Wait(int milliseconds) {
    const ULONGLONG end = AfxGetTimerClock() + ULONGLONG(std::max(0, milliseconds));
    while (!Closed() && !quitPending() && AfxGetTimerClock() < end) {
        const ULONGLONG now = AfxGetTimerClock();
        Pump(DWORD(std::min<ULONGLONG>(50, end - now)));
    }
    Settle();
}

void CAcadHostWindow::Settle() {
    // What the input started runs to its end: messages, paints and idle work.
    for (int round = 0; round < 20 && !Closed(); ++round) {
        // A round that handles no message ends the loop. The limit of 20 rounds keeps a window
        // that repaints or ticks without end from holding the script.
        int n = AfxPumpAll();
        if (CWndBackend* backend = AfxGetBackend()) backend->WaitEvents(10);
        n += AfxPumpAll();
        if (n == 0) break;
    }
    ShowHistory();
}

namespace {

// Returns 0 for an unknown name. Key names are case-sensitive, but a single letter is not: "a" and
// "A" give the same code.
UINT KeyCode(const std::string& name) {
    static const std::pair<const char*, UINT> keys[] = {
        {"Escape", VK_ESCAPE}, {"Return", VK_RETURN}, {"Enter", VK_RETURN}, {"Tab", VK_TAB},
        {"BackSpace", VK_BACK}, {"Delete", VK_DELETE}, {"Left", VK_LEFT}, {"Right", VK_RIGHT},
        {"Up", VK_UP},         {"Down", VK_DOWN},     {"space", VK_SPACE}, {"Shift", VK_SHIFT},
        {"Control", VK_CONTROL}};
    for (const auto& [n, vk] : keys)
        if (name == n) return vk;
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0])))
        return UINT(std::toupper(static_cast<unsigned char>(name[0])));
    if (name.size() >= 2 && name[0] == 'F' && std::isdigit(static_cast<unsigned char>(name[1]))) {
        int n = std::atoi(name.c_str() + 1);
        // "F5" gives VK_F1 + 4 and "F13" gives 0; a lone "F" was taken above as the letter.
        if (n >= 1 && n <= 12) return UINT(VK_F1 + n - 1);
    }
    return 0;
}

}  // namespace

// The caller must pass enough arguments, as they are indexed unchecked: one for shot and key, two
// for the clicks and move, four for drag.
bool CAcadHostWindow::ScriptDirective(const std::string& name, const std::vector<std::string>& args, std::string& error) {
    CView* view = DrawingView();
    // Handled before the test for a view, because Shot can also paint without one.
    if (name == "shot") return Shot(args[0], error);
    if (!view) {
        error = "!" + name + ": no drawing is open";
        return false;
    }
    auto at = [&](size_t i) { return CPoint(int(std::lround(std::atof(args[i].c_str()))), int(std::lround(std::atof(args[i + 1].c_str())))); };
    if (name == "click" || name == "rclick" || name == "move") {
        const CPoint p = at(0);
        UINT flags = 0;
        for (size_t i = 2; i < args.size(); ++i) flags |= args[i] == "shift" ? MK_SHIFT : MK_CONTROL;
        // The modifier is set both as key state and in the message flags, since a handler may read
        // either. It is released below so that it does not stick for later input.
        if (flags & MK_SHIFT) AfxUserKeyState(VK_SHIFT, true);
        if (flags & MK_CONTROL) AfxUserKeyState(VK_CONTROL, true);
        AfxUserMouse(view, WM_MOUSEMOVE, p, flags);
        if (name == "click") {
            AfxUserMouse(view, WM_LBUTTONDOWN, p, flags);
            AfxUserMouse(view, WM_LBUTTONUP, p, flags);
        } else if (name == "rclick") {
            AfxUserMouse(view, WM_RBUTTONDOWN, p, flags);
            AfxUserMouse(view, WM_RBUTTONUP, p, flags);
        }
        if (flags & MK_SHIFT) AfxUserKeyState(VK_SHIFT, false);
        if (flags & MK_CONTROL) AfxUserKeyState(VK_CONTROL, false);
        Settle();
        return true;
    }
    if (name == "drag") {
        const CPoint a = at(0), b = at(2);
        AfxUserMouse(view, WM_MOUSEMOVE, a);
        AfxUserMouse(view, WM_LBUTTONDOWN, a);
        // Eight moves give tracking code positions in between: from 0 to 80 they fall on 10, 20
        // and so on. Multiplying before dividing makes the last one land exactly on b.
        constexpr int kSteps = 8;
        for (int i = 1; i <= kSteps; ++i)
            AfxUserMouse(view, WM_MOUSEMOVE, CPoint(a.x + (b.x - a.x) * i / kSteps, a.y + (b.y - a.y) * i / kSteps));
        AfxUserMouse(view, WM_LBUTTONUP, b);
        Settle();
        return true;
    }
    if (name == "key") {
        const UINT vk = KeyCode(args[0]);
        if (!vk) {
            error = "!key: no key named " + args[0];
            return false;
        }
        // The key needs the focus on the view; it goes back to the command line afterwards, where
        // typing belongs.
        view->SetFocus();
        AfxUserKeyPress(view, vk);
        if (m_commandLine) m_commandLine->m_edit.SetFocus();
        Settle();
        return true;
    }
    error = "!" + name + " needs an open dialog";
    return false;
}

bool CAcadHostWindow::Shot(const std::string& path, std::string& error) {
    CView* view = DrawingView();
    if (!view) return m_session.SaveViewPng(path, error);
    // Pending work and paints must finish first, or the surface would still hold the older
    // picture.
    Settle();
    view->UpdateWindow();
    CSize size;
    const BYTE* px = AfxGetSurface(view->m_hWnd, &size);
    CBitmap bitmap;
    if (!px || size.cx < 1 || size.cy < 1 || !bitmap.CreateBitmap(size.cx, size.cy, 1, 32, px)) {
        error = "the view has no picture";
        return false;
    }
    if (!WriteBitmapPng(HBITMAP(bitmap), path.c_str())) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}
