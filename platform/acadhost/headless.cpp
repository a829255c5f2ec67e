// The host's frame and application object without a display.
#include "platform/acadhost/acheadless.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "afxext.h"
#include "winapi.h"

namespace {

// Tells its owner when the frame's window is gone (it deletes itself then).
class CHeadlessFrame : public CMDIFrameWnd {
public:
    explicit CHeadlessFrame(CMDIFrameWnd** owner) : m_owner(owner) {}
    void PostNcDestroy() override {
        if (m_owner) *m_owner = nullptr;
        CMDIFrameWnd::PostNcDestroy();
    }
    CMDIFrameWnd** m_owner;
};

}  // namespace

CAcadHeadless::CAcadHeadless(CAcadSession& session) : m_session(session) {}

CAcadHeadless::~CAcadHeadless() { Destroy(); }

bool CAcadHeadless::Create() {
    m_app = std::make_unique<CWinApp>("acadhost");
    auto* frame = new CHeadlessFrame(&m_frame);
    const int w = m_session.ScreenWidth(), h = m_session.ScreenHeight();
    if (!frame->Create(nullptr, "acadhost", WS_OVERLAPPEDWINDOW, CRect(0, 0, w + 40, h + 200))) {
        delete frame;
        m_app.reset();
        return false;
    }
    m_frame = frame;
    m_app->m_pMainWnd = frame;
    frame->EnableDocking(CBRS_ALIGN_ANY);
    // Shown as the window would be, so that what is docked in it counts as visible.
    frame->ShowWindow(SW_SHOW);
    m_session.SetWindows(this);
    return true;
}

void CAcadHeadless::Destroy() {
    if (m_session.Windows() == this) m_session.SetWindows(nullptr);
    // No longer the main window: its end posts no quit into the thread's queue.
    if (m_app) m_app->m_pMainWnd = nullptr;
    if (m_frame && ::IsWindow(m_frame->m_hWnd)) m_frame->DestroyWindow();
    m_frame = nullptr;
    AfxPumpAll();
    m_app.reset();
}

bool CAcadHeadless::ScriptDirective(const std::string& name, const std::vector<std::string>& args,
                                    std::string& error) {
    if (name == "shot" && args.size() == 1) return m_session.SaveViewPng(args[0], error);
    error = "!" + name + " needs the display";
    return false;
}

void CAcadHeadless::Wait(int milliseconds) {
    // Real time: the timers' clock may be a test's and stand still.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(0, milliseconds));
    while (true) {
        AfxPumpAll();
        m_session.RunPosted();
        const Clock::time_point now = Clock::now();
        if (now >= end) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count();
        const long long nap = std::min<long long>({left, (long long)AfxNextTimerDue(), 10});
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max<long long>(nap, 1)));
    }
}
