// The host's window on the display: an MDI frame with its dock bars, one MDI
// child per open drawing holding its view, and the command line box under
// them (the history above the prompt and the box the user types into).
//
// The view paints the current document through CAcadSession::PaintView; the
// wheel zooms at the pointer and a middle-button drag pans (both set the
// session's view centre and size). A left click in the view while a command
// asks answers with the point under the pointer (drawing units). A line typed
// into the box and ended by Enter goes to the command line (Enter on an empty
// line repeats the last command), Escape cancels.
//
// While the window lives it is the session's IAcadHostWindows and, unless a
// script is the input, its input source: a command's prompt then waits in a
// loop of its own that runs the display until the user answers.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/acadhost/acadhost.h"

class CAcadFrame;
class CAcadView;
class CAcadCommandLine;
class CMDIChildWnd;
class CWinApp;

class CAcadHostWindow : public IAcadHostWindows, public IAcadInputSource {
public:
    explicit CAcadHostWindow(CAcadSession& session);
    ~CAcadHostWindow() override;  // Destroy()
    CAcadHostWindow(const CAcadHostWindow&) = delete;
    CAcadHostWindow& operator=(const CAcadHostWindow&) = delete;

    // Shows the frame with a view of viewWidth x viewHeight pixels; joins the
    // session (its windows and input). False when the frame cannot be made.
    bool Create(int viewWidth, int viewHeight);
    // Runs the display until the frame is closed.
    void Run();
    // Leaves the session and destroys the windows.
    void Destroy();
    bool Closed() const;

    // IAcadHostWindows
    CMDIFrameWnd* Frame() override;
    CView* DrawingView() override;
    void ViewChanged() override;
    void Redraw(bool regen) override;
    void Alert(const std::string& text) override;
    bool ScriptDirective(const std::string& name, const std::vector<std::string>& args, std::string& error) override;
    void Wait(int milliseconds) override;

    // IAcadInputSource: waits on the display for the user's answer.
    AcadInput Next(const std::string& prompt) override;
    // What the user gave while no prompt waited for it, taken first by the
    // next prompt (a click in the view during a script's prompt).
    bool TakeInput(AcadInput& in) override;

    // Called by the windows.
    void Submit(const AcadInput& in);   // a line or Escape from the box
    void ViewClicked(int x, int y);     // a left click in the view (client pixels)
    void ViewSized(int width, int height);
    void ShowHistory();
    void FrameGone();
    // While a script is the input, typed lines wait for its prompts and
    // alerts show no box.
    void SetScriptRuns(bool runs) { m_scriptRuns = runs; }
    CAcadSession& Session() { return m_session; }
    // Drawing units of a view pixel and back, for the current view.
    AcGePoint3d PixelToDrawing(double x, double y) const;
    // Runs what is pending: messages, then the session's posted text.
    void RunPending();

private:
    bool Pump(DWORD waitMs);
    // Runs what input started until nothing is left to do.
    void Settle();
    bool Shot(const std::string& path, std::string& error);

    CAcadSession& m_session;
    std::unique_ptr<CWinApp> m_app;
    CAcadFrame* m_frame = nullptr;   // deletes itself when destroyed
    CAcadCommandLine* m_commandLine = nullptr;
    std::map<AcApDocument*, CMDIChildWnd*> m_children;
    std::deque<AcadInput> m_typed;   // from the box and the view, oldest first
    int m_waiting = 0;               // prompts waiting in Next
    bool m_syncing = false;
    bool m_scriptRuns = false;
    size_t m_historyShown = 0;
    std::string m_prompt = "Command: ";
    int m_viewW = 800, m_viewH = 600;
};
